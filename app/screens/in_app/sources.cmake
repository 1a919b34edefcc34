# The in-app browser's logic: downloads, network recovery and the DNS-over-HTTPS proxy.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/in_app_download_saver.h ${CMAKE_CURRENT_LIST_DIR}/in_app_download_saver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/in_app_download_queue.h ${CMAKE_CURRENT_LIST_DIR}/in_app_download_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http1_response.h ${CMAKE_CURRENT_LIST_DIR}/http1_response.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_settings.h ${CMAKE_CURRENT_LIST_DIR}/network_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_lookup.h ${CMAKE_CURRENT_LIST_DIR}/host_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doh_resolver.h ${CMAKE_CURRENT_LIST_DIR}/doh_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doh_request_proxy.h ${CMAKE_CURRENT_LIST_DIR}/doh_request_proxy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/network_recovery.h ${CMAKE_CURRENT_LIST_DIR}/network_recovery.cpp)
