list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/api_results.h
  ${CMAKE_CURRENT_LIST_DIR}/api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/api_endpoint.h ${CMAKE_CURRENT_LIST_DIR}/api_endpoint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_session_store.h ${CMAKE_CURRENT_LIST_DIR}/api_session_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/account_api_calls.h ${CMAKE_CURRENT_LIST_DIR}/account_api_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_api_calls.h ${CMAKE_CURRENT_LIST_DIR}/settings_api_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/api_service.h ${CMAKE_CURRENT_LIST_DIR}/api_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_http.h ${CMAKE_CURRENT_LIST_DIR}/backend_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/multipart_form.h ${CMAKE_CURRENT_LIST_DIR}/multipart_form.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_api_client.h ${CMAKE_CURRENT_LIST_DIR}/http_api_client.cpp)
