# The in-app browser's page scripts, compiled in as resources under :/assets/in_app/.
list(APPEND TAMSU_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/in_app_scripts.qrc)
