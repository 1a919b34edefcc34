# The notifications inbox: its logic (core) and the screen with its list.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/notifications_controller.h ${CMAKE_CURRENT_LIST_DIR}/notifications_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/notification_list.h ${CMAKE_CURRENT_LIST_DIR}/notification_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications_screen.h ${CMAKE_CURRENT_LIST_DIR}/notifications_screen.cpp)
