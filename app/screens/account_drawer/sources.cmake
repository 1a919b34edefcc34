# The account drawer: its logic (core) and the panel.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_drawer_controller.h ${CMAKE_CURRENT_LIST_DIR}/account_drawer_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/account_drawer.h ${CMAKE_CURRENT_LIST_DIR}/account_drawer.cpp)
