list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/image_folder.h ${CMAKE_CURRENT_LIST_DIR}/image_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image_decoding.h ${CMAKE_CURRENT_LIST_DIR}/image_decoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/thumbnail_loader.h ${CMAKE_CURRENT_LIST_DIR}/thumbnail_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/with_timeout.h ${CMAKE_CURRENT_LIST_DIR}/off_thread.h)
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/network_image.h ${CMAKE_CURRENT_LIST_DIR}/network_image.cpp)
