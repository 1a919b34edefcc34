# Launch and sign-in: the splash screen, the sign-in steps, and their logic (core) and screens.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/splash_controller.h ${CMAKE_CURRENT_LIST_DIR}/splash_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_screen_timing.h ${CMAKE_CURRENT_LIST_DIR}/account_screen_timing.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/splash_screen.h ${CMAKE_CURRENT_LIST_DIR}/splash_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_widgets.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_steps.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_screen.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_screen.cpp)
