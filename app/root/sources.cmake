# The application root: the frame whose home is the launch screen.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/studio_app.h ${CMAKE_CURRENT_LIST_DIR}/studio_app.cpp)
