list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/config.h ${CMAKE_CURRENT_LIST_DIR}/config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/diagnostics.h ${CMAKE_CURRENT_LIST_DIR}/app/diagnostics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/diagnostics.qrc
  ${CMAKE_CURRENT_LIST_DIR}/web/data_url.h ${CMAKE_CURRENT_LIST_DIR}/web/data_url.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web/upload_request_reader.h ${CMAKE_CURRENT_LIST_DIR}/web/upload_request_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web/page_upload_server.h ${CMAKE_CURRENT_LIST_DIR}/web/page_upload_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web/download_saver.h ${CMAKE_CURRENT_LIST_DIR}/web/download_saver.cpp)
