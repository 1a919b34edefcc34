list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/debug_log.h ${CMAKE_CURRENT_LIST_DIR}/debug_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/phase_marks.h ${CMAKE_CURRENT_LIST_DIR}/phase_marks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web/web_view_controller.h
  ${CMAKE_CURRENT_LIST_DIR}/web/cookie_source.h)

# Preference store (QSettings) and secure store (QtKeychain).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/preference_store.h ${CMAKE_CURRENT_LIST_DIR}/preference_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_preference_store.h
  ${CMAKE_CURRENT_LIST_DIR}/secure_store.h ${CMAKE_CURRENT_LIST_DIR}/secure_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keychain_secure_store.h)

# Window control (the desktop half over the host's window), package information and the
# system UI settings that a desktop does not have.
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/window_control.h ${CMAKE_CURRENT_LIST_DIR}/window_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_info.h ${CMAKE_CURRENT_LIST_DIR}/package_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_chrome.h ${CMAKE_CURRENT_LIST_DIR}/system_chrome.cpp)
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/desktop_window_control.h ${CMAKE_CURRENT_LIST_DIR}/desktop_window_control.cpp)

# Platform folders (QStandardPaths) and URL opening (QDesktopServices, part of Qt Gui, which
# the core links for such services; the studio controller hands addresses to it).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/folders.h ${CMAKE_CURRENT_LIST_DIR}/folders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_opener.h ${CMAKE_CURRENT_LIST_DIR}/url_opener.cpp)

# The image picker: an image file dialog for the photo library; no camera on this platform.
list(APPEND TAMSU_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/image_picker.h ${CMAKE_CURRENT_LIST_DIR}/image_picker.cpp)

# The photo library's albums (folders of the Pictures folder here) and the storage permission
# (always granted on a desktop).
list(APPEND TAMSU_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/photo_library.h ${CMAKE_CURRENT_LIST_DIR}/photo_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storage_permission.h ${CMAKE_CURRENT_LIST_DIR}/storage_permission.cpp)
# The share sheet of this platform: a dialog of ours (the request types are plain data).
list(APPEND TAMSU_CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/share_types.h)
list(APPEND TAMSU_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/share_sheet.h ${CMAKE_CURRENT_LIST_DIR}/share_sheet.cpp)
