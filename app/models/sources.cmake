list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/json_value.h ${CMAKE_CURRENT_LIST_DIR}/json_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user.h ${CMAKE_CURRENT_LIST_DIR}/user.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_snapshot.h ${CMAKE_CURRENT_LIST_DIR}/profile_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_state.h ${CMAKE_CURRENT_LIST_DIR}/profile_state.cpp)
