list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/studio_surface.h ${CMAKE_CURRENT_LIST_DIR}/studio_surface.cpp)
