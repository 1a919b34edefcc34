# The web view layer: core holds the plain types and the cookie copy, ui the Qt WebEngine parts.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cookie_mirror.h ${CMAKE_CURRENT_LIST_DIR}/cookie_mirror.cpp
  ${CMAKE_CURRENT_LIST_DIR}/js_value.h ${CMAKE_CURRENT_LIST_DIR}/js_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_agent.h
  ${CMAKE_CURRENT_LIST_DIR}/web_view_events.h ${CMAKE_CURRENT_LIST_DIR}/web_view_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view_settings.h)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pending_windows.h ${CMAKE_CURRENT_LIST_DIR}/pending_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_prompt.h ${CMAKE_CURRENT_LIST_DIR}/permission_prompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer_watchdog.h ${CMAKE_CURRENT_LIST_DIR}/renderer_watchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_interception.h ${CMAKE_CURRENT_LIST_DIR}/request_interception.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_bridge.h ${CMAKE_CURRENT_LIST_DIR}/web_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_bridge.js ${CMAKE_CURRENT_LIST_DIR}/web.qrc
  ${CMAKE_CURRENT_LIST_DIR}/web_graphics.h ${CMAKE_CURRENT_LIST_DIR}/web_graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_view_controller.h ${CMAKE_CURRENT_LIST_DIR}/web_engine_view_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_page.h ${CMAKE_CURRENT_LIST_DIR}/web_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_profile.h ${CMAKE_CURRENT_LIST_DIR}/web_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view.h ${CMAKE_CURRENT_LIST_DIR}/web_view.cpp)
