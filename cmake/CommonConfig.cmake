# Compile settings shared by every target of the project.
add_library(tamsu_common INTERFACE)
target_compile_features(tamsu_common INTERFACE cxx_std_20)
target_compile_definitions(tamsu_common INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_KEYWORDS
  QT_USE_QSTRINGBUILDER)
target_compile_options(tamsu_common INTERFACE -Wall -Wextra -pedantic)
target_include_directories(tamsu_common INTERFACE
  ${CMAKE_SOURCE_DIR}/app
  ${CMAKE_BINARY_DIR}/generated)
