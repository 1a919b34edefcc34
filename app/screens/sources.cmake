# The screens that other screens and the navigation open.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/content_screen_links.h ${CMAKE_CURRENT_LIST_DIR}/content_screen_links.cpp)
