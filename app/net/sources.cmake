# The network layer: HTTP/1.1 answers and exchanges, DNS-over-HTTPS and host lookup, WebSocket frames,
# connection and handshake.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/http_answer_reader.h ${CMAKE_CURRENT_LIST_DIR}/http_answer_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_numbers.h ${CMAKE_CURRENT_LIST_DIR}/http_numbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_exchange.h ${CMAKE_CURRENT_LIST_DIR}/http_exchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_lookup.h ${CMAKE_CURRENT_LIST_DIR}/host_lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doh_resolver.h ${CMAKE_CURRENT_LIST_DIR}/doh_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_socket_frames.h ${CMAKE_CURRENT_LIST_DIR}/web_socket_frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/socket_wait.h ${CMAKE_CURRENT_LIST_DIR}/socket_wait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_socket_connection.h ${CMAKE_CURRENT_LIST_DIR}/web_socket_connection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_socket_handshake.h ${CMAKE_CURRENT_LIST_DIR}/web_socket_handshake.cpp)
