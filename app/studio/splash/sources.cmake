list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/splash_painter.h ${CMAKE_CURRENT_LIST_DIR}/splash_painter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/splash_surface.h ${CMAKE_CURRENT_LIST_DIR}/splash_surface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/splash_view.h ${CMAKE_CURRENT_LIST_DIR}/splash_view.cpp)
