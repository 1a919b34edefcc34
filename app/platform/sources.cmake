list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/debug_log.h ${CMAKE_CURRENT_LIST_DIR}/debug_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web/web_view_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/web/cookie_source.h)
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/folders.h ${CMAKE_CURRENT_LIST_DIR}/folders.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/url_opener.h ${CMAKE_CURRENT_LIST_DIR}/url_opener.cpp)
