# The in-app browser: its state, page scripts, share bridge, file names, downloads, network
# recovery and the DNS-over-HTTPS request proxy (core), and the screen with its layers.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/in_app_file_names.h ${CMAKE_CURRENT_LIST_DIR}/in_app_file_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_page_scripts.h ${CMAKE_CURRENT_LIST_DIR}/in_app_page_scripts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_share_bridge.h ${CMAKE_CURRENT_LIST_DIR}/in_app_share_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_state.h ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_download_saver.h ${CMAKE_CURRENT_LIST_DIR}/in_app_download_saver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_download_queue.h ${CMAKE_CURRENT_LIST_DIR}/in_app_download_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_settings.h ${CMAKE_CURRENT_LIST_DIR}/network_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proxied_response.h ${CMAKE_CURRENT_LIST_DIR}/proxied_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doh_request_proxy.h ${CMAKE_CURRENT_LIST_DIR}/doh_request_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_recovery.h ${CMAKE_CURRENT_LIST_DIR}/network_recovery.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_layers.h ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_layers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_screen.h ${CMAKE_CURRENT_LIST_DIR}/in_app_webview_screen.cpp)
