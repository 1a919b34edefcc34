list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/file_names.h ${CMAKE_CURRENT_LIST_DIR}/file_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/partial_file.h ${CMAKE_CURRENT_LIST_DIR}/partial_file.cpp)
