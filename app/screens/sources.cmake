# Logic of the account screens (no widgets).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/splash_controller.h ${CMAKE_CURRENT_LIST_DIR}/splash_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_screen_timing.h ${CMAKE_CURRENT_LIST_DIR}/account_screen_timing.cpp)

# The account screens.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/home_route.h
  ${CMAKE_CURRENT_LIST_DIR}/signed_in_page.h ${CMAKE_CURRENT_LIST_DIR}/signed_in_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/splash_screen.h ${CMAKE_CURRENT_LIST_DIR}/splash_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_widgets.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_steps.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_screen.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_screen.cpp)

# Logic of the content screens and the account drawer (no widgets).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/notifications_controller.h ${CMAKE_CURRENT_LIST_DIR}/notifications_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_controller.h ${CMAKE_CURRENT_LIST_DIR}/profile_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delete_account_controller.h ${CMAKE_CURRENT_LIST_DIR}/delete_account_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_drawer_controller.h ${CMAKE_CURRENT_LIST_DIR}/account_drawer_controller.cpp)

# The content screens and the account drawer.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/notifications_screen.h ${CMAKE_CURRENT_LIST_DIR}/notifications_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/my_profile_screen.h ${CMAKE_CURRENT_LIST_DIR}/my_profile_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delete_account_screen.h ${CMAKE_CURRENT_LIST_DIR}/delete_account_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_drawer.h ${CMAKE_CURRENT_LIST_DIR}/account_drawer.cpp)
