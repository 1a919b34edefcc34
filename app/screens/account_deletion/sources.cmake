# Account deletion: its logic (core) and the screen.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/delete_account_controller.h ${CMAKE_CURRENT_LIST_DIR}/delete_account_controller.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/delete_account_screen.h ${CMAKE_CURRENT_LIST_DIR}/delete_account_screen.cpp)
