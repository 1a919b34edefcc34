# The library: its logic (core), and the screen with its grid and preview.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/library_controller.h ${CMAKE_CURRENT_LIST_DIR}/library_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/library_grid.h ${CMAKE_CURRENT_LIST_DIR}/library_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_icons.h ${CMAKE_CURRENT_LIST_DIR}/library_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_preview.h ${CMAKE_CURRENT_LIST_DIR}/library_preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_screen.h ${CMAKE_CURRENT_LIST_DIR}/library_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_share.h ${CMAKE_CURRENT_LIST_DIR}/library_share.cpp)
