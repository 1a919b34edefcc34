# The home screen: its logic (core), its content and the screen.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/home_controller.h ${CMAKE_CURRENT_LIST_DIR}/home_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_nav_tabs.h ${CMAKE_CURRENT_LIST_DIR}/app_nav_tabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_content.h ${CMAKE_CURRENT_LIST_DIR}/home_content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_screen.h ${CMAKE_CURRENT_LIST_DIR}/home_screen.cpp)
