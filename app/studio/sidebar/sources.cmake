list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sidebar_controls.h ${CMAKE_CURRENT_LIST_DIR}/sidebar_controls.cpp)
