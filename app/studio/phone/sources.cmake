list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/web_socket_frames.h ${CMAKE_CURRENT_LIST_DIR}/web_socket_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_wait.h ${CMAKE_CURRENT_LIST_DIR}/socket_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_socket_connection.h ${CMAKE_CURRENT_LIST_DIR}/web_socket_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relay.h ${CMAKE_CURRENT_LIST_DIR}/relay.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/send_to_phone_dialog.h ${CMAKE_CURRENT_LIST_DIR}/send_to_phone_dialog.cpp)
