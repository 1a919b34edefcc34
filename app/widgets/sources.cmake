# Shared UI elements of the account and content screens.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app_bottom_nav.h ${CMAKE_CURRENT_LIST_DIR}/app_bottom_nav.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_nav_frame.h ${CMAKE_CURRENT_LIST_DIR}/app_nav_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mounted.h ${CMAKE_CURRENT_LIST_DIR}/mounted.cpp
  ${CMAKE_CURRENT_LIST_DIR}/showcase_card_faces.h ${CMAKE_CURRENT_LIST_DIR}/showcase_card_faces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/showcase_card_stack.h ${CMAKE_CURRENT_LIST_DIR}/showcase_card_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/showcase_deck.h ${CMAKE_CURRENT_LIST_DIR}/showcase_deck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spinner.h ${CMAKE_CURRENT_LIST_DIR}/spinner.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/outline_icons.h ${CMAKE_CURRENT_LIST_DIR}/outline_icons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/content_widgets.h ${CMAKE_CURRENT_LIST_DIR}/content_widgets.cpp)
