list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/send_to_phone_dialog.h ${CMAKE_CURRENT_LIST_DIR}/send_to_phone_dialog.cpp)
