list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/page_message_joiner.h ${CMAKE_CURRENT_LIST_DIR}/page_message_joiner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_messages.h ${CMAKE_CURRENT_LIST_DIR}/page_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/studio_controller.h ${CMAKE_CURRENT_LIST_DIR}/studio_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/studio_shell.h ${CMAKE_CURRENT_LIST_DIR}/studio_shell.cpp)
