list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/painted_text.h ${CMAKE_CURRENT_LIST_DIR}/painted_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tamsu_wordmark.h ${CMAKE_CURRENT_LIST_DIR}/tamsu_wordmark.cpp)
