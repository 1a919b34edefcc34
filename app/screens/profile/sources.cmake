# My Profile: its logic (core) and the screen.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile_controller.h ${CMAKE_CURRENT_LIST_DIR}/profile_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/my_profile_screen.h ${CMAKE_CURRENT_LIST_DIR}/my_profile_screen.cpp)
