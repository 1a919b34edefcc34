# Logic of the account screens (no widgets).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/splash_controller.h ${CMAKE_CURRENT_LIST_DIR}/splash_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_controller.h ${CMAKE_CURRENT_LIST_DIR}/home_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_screen_timing.h ${CMAKE_CURRENT_LIST_DIR}/account_screen_timing.cpp)

# The account screens.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/content_screen_links.h ${CMAKE_CURRENT_LIST_DIR}/content_screen_links.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_content.h ${CMAKE_CURRENT_LIST_DIR}/home_content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/home_screen.h ${CMAKE_CURRENT_LIST_DIR}/home_screen.cpp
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
  ${CMAKE_CURRENT_LIST_DIR}/notification_list.h ${CMAKE_CURRENT_LIST_DIR}/notification_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notifications_screen.h ${CMAKE_CURRENT_LIST_DIR}/notifications_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/my_profile_screen.h ${CMAKE_CURRENT_LIST_DIR}/my_profile_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/delete_account_screen.h ${CMAKE_CURRENT_LIST_DIR}/delete_account_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_drawer.h ${CMAKE_CURRENT_LIST_DIR}/account_drawer.cpp)

# The library: its logic, and the screen with its grid and preview.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/library_controller.h ${CMAKE_CURRENT_LIST_DIR}/library_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/library_grid.h ${CMAKE_CURRENT_LIST_DIR}/library_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_icons.h ${CMAKE_CURRENT_LIST_DIR}/library_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_preview.h ${CMAKE_CURRENT_LIST_DIR}/library_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_screen.h ${CMAKE_CURRENT_LIST_DIR}/library_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_share.h ${CMAKE_CURRENT_LIST_DIR}/library_share.cpp)

# The in-app browser: its state, page scripts, share bridge and file names (logic), and the
# screen with its layers.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/in_app_file_names.h ${CMAKE_CURRENT_LIST_DIR}/in_app_file_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_page_scripts.h ${CMAKE_CURRENT_LIST_DIR}/in_app_page_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_share_bridge.h ${CMAKE_CURRENT_LIST_DIR}/in_app_share_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_state.h ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_state.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_layers.h ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_layers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_screen.h ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_screen.cpp)
