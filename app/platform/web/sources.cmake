# The web view layer. Core holds the plain types, the cookie copy and the profile's storage; ui
# the widgets' way to the web engine (loading its module) and the graphics it needs. The Qt
# WebEngine parts form the module libAppWeb.so of their own (TAMSU_WEB_ENGINE_SOURCES).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cookie_mirror.h ${CMAKE_CURRENT_LIST_DIR}/cookie_mirror.cpp
  ${CMAKE_CURRENT_LIST_DIR}/js_value.h ${CMAKE_CURRENT_LIST_DIR}/js_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/user_agent.h
  ${CMAKE_CURRENT_LIST_DIR}/web_download.h
  ${CMAKE_CURRENT_LIST_DIR}/web_profile.h ${CMAKE_CURRENT_LIST_DIR}/web_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view_events.h ${CMAKE_CURRENT_LIST_DIR}/web_view_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view_options.h
  ${CMAKE_CURRENT_LIST_DIR}/web_view_settings.h)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/idle_steps.h ${CMAKE_CURRENT_LIST_DIR}/idle_steps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/permission_prompt.h ${CMAKE_CURRENT_LIST_DIR}/permission_prompt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_layer.h ${CMAKE_CURRENT_LIST_DIR}/web_engine_layer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_warm_up.h ${CMAKE_CURRENT_LIST_DIR}/web_engine_warm_up.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_graphics.h ${CMAKE_CURRENT_LIST_DIR}/web_graphics.cpp)
list(APPEND TAMSU_WEB_ENGINE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/engine_download.h ${CMAKE_CURRENT_LIST_DIR}/engine_download.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pending_windows.h ${CMAKE_CURRENT_LIST_DIR}/pending_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer_watchdog.h ${CMAKE_CURRENT_LIST_DIR}/renderer_watchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_interception.h ${CMAKE_CURRENT_LIST_DIR}/request_interception.cpp
  ${CMAKE_CURRENT_LIST_DIR}/spare_page.h ${CMAKE_CURRENT_LIST_DIR}/spare_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_bridge.h ${CMAKE_CURRENT_LIST_DIR}/web_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_bridge.js ${CMAKE_CURRENT_LIST_DIR}/web.qrc
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_profile.h ${CMAKE_CURRENT_LIST_DIR}/web_engine_profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_engine_view_controller.h ${CMAKE_CURRENT_LIST_DIR}/web_engine_view_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_page.h ${CMAKE_CURRENT_LIST_DIR}/web_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_view.h ${CMAKE_CURRENT_LIST_DIR}/web_view.cpp)
