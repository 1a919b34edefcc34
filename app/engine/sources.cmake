list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/encodable_value.h ${CMAKE_CURRENT_LIST_DIR}/encodable_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/binary_messenger.h ${CMAKE_CURRENT_LIST_DIR}/binary_messenger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_bus.h ${CMAKE_CURRENT_LIST_DIR}/message_bus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standard_codec.h ${CMAKE_CURRENT_LIST_DIR}/standard_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/method_channel.h ${CMAKE_CURRENT_LIST_DIR}/method_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_registry.h ${CMAKE_CURRENT_LIST_DIR}/plugin_registry.cpp)
