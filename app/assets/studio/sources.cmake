# The studio's page scripts, compiled in as resources under :/assets/studio/.
list(APPEND TAMSU_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/studio_scripts.qrc)
