# Logic of the account screens (no widgets).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/splash_controller.h ${CMAKE_CURRENT_LIST_DIR}/splash_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.h ${CMAKE_CURRENT_LIST_DIR}/sign_in_controller.cpp)
