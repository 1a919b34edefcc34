list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/studio_scripts.h ${CMAKE_CURRENT_LIST_DIR}/studio_scripts.cpp)
