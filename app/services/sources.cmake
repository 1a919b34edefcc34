list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/api_results.h
  ${CMAKE_CURRENT_LIST_DIR}/api_client.h
  ${CMAKE_CURRENT_LIST_DIR}/api_service.h ${CMAKE_CURRENT_LIST_DIR}/api_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_http.h ${CMAKE_CURRENT_LIST_DIR}/backend_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_api_client.h ${CMAKE_CURRENT_LIST_DIR}/http_api_client.cpp)
