# The screens' icons and images, compiled in as resources under :/assets/.
list(APPEND TAMSU_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/icons.qrc)
