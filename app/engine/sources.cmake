list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/encodable_value.h ${CMAKE_CURRENT_LIST_DIR}/encodable_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binary_messenger.h ${CMAKE_CURRENT_LIST_DIR}/binary_messenger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_bus.h ${CMAKE_CURRENT_LIST_DIR}/message_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_codec.h ${CMAKE_CURRENT_LIST_DIR}/standard_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/method_channel.h ${CMAKE_CURRENT_LIST_DIR}/method_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_registry.h ${CMAKE_CURRENT_LIST_DIR}/plugin_registry.cpp)

# The parts of the engine that are widgets: its root view, and the engine object that
# hands the view to the host.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/root_view.h ${CMAKE_CURRENT_LIST_DIR}/root_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine.h ${CMAKE_CURRENT_LIST_DIR}/engine.cpp)
