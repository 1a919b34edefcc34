# The toolkit layer: page stack, dialog routes, snack bar, drawer, bottom sheet, tooltips,
# transitions, theme and the shared layout helpers.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/alert_dialog.h ${CMAKE_CURRENT_LIST_DIR}/alert_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_colors.h ${CMAKE_CURRENT_LIST_DIR}/app_colors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/back_action.h ${CMAKE_CURRENT_LIST_DIR}/back_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/back_guard.h ${CMAKE_CURRENT_LIST_DIR}/back_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bottom_sheet_frame.h ${CMAKE_CURRENT_LIST_DIR}/bottom_sheet_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curves.h ${CMAKE_CURRENT_LIST_DIR}/curves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/box_shadow.h ${CMAKE_CURRENT_LIST_DIR}/box_shadow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/centered_max_width.h ${CMAKE_CURRENT_LIST_DIR}/centered_max_width.cpp
  ${CMAKE_CURRENT_LIST_DIR}/end_drawer.h ${CMAKE_CURRENT_LIST_DIR}/end_drawer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/file_picker.h ${CMAKE_CURRENT_LIST_DIR}/file_picker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modal_layer.h ${CMAKE_CURRENT_LIST_DIR}/modal_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_stack.h ${CMAKE_CURRENT_LIST_DIR}/page_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_stack_transitions.h ${CMAKE_CURRENT_LIST_DIR}/page_stack_transitions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_transition.h ${CMAKE_CURRENT_LIST_DIR}/page_transition.cpp
  ${CMAKE_CURRENT_LIST_DIR}/responsive.h ${CMAKE_CURRENT_LIST_DIR}/responsive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/route.h ${CMAKE_CURRENT_LIST_DIR}/route.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scroll_anchor.h ${CMAKE_CURRENT_LIST_DIR}/scroll_anchor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snack_bar.h ${CMAKE_CURRENT_LIST_DIR}/snack_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/svg_icon.h ${CMAKE_CURRENT_LIST_DIR}/svg_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/theme.h ${CMAKE_CURRENT_LIST_DIR}/theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tooltip.h ${CMAKE_CURRENT_LIST_DIR}/tooltip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transition_overlay.h ${CMAKE_CURRENT_LIST_DIR}/transition_overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_sizes.h ${CMAKE_CURRENT_LIST_DIR}/widget_sizes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/widget_snapshot.h ${CMAKE_CURRENT_LIST_DIR}/widget_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_size_watcher.h ${CMAKE_CURRENT_LIST_DIR}/window_size_watcher.cpp)
