# Compile settings of a fuzzing build (TAMSU_FUZZ): every object carries libFuzzer's coverage
# hooks and AddressSanitizer + UndefinedBehaviorSanitizer; each finding stops the run. Programs
# linked without libFuzzer (the tests of a sanitizer build) take the hooks from the sanitizer
# runtime, where they do nothing.
# UBSan's `function` check is off: clang 14 cannot compile our coroutines with it.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TAMSU_FUZZ needs clang (libFuzzer); configure with CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
  -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
