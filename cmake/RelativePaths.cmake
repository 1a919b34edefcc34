# Paths that a test or benchmark needs (built programs and libraries, source data), handed to its
# code relative to its executable's folder: a compile line without absolute paths lets the
# compiler cache serve a clone at any path. tests/support/built_path.h turns them back.
#
#   tamsu_relative_paths(<target> <MACRO> <absolute path or $<TARGET_FILE:...>> ...)
function(tamsu_relative_paths target)
  set(pairs ${ARGN})
  set(definitions)
  while(pairs)
    list(POP_FRONT pairs name path)
    list(APPEND definitions "${name}=\"$<PATH:RELATIVE_PATH,${path},${CMAKE_CURRENT_BINARY_DIR}>\"")
  endwhile()
  target_compile_definitions(${target} PRIVATE ${definitions})
endfunction()
