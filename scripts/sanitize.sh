#!/usr/bin/env bash
# Builds the whole project (developer tools included, so that they keep compiling) under
# AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ (or $SANITIZE_BUILD_DIR)
# and runs the whole test suite there, headless. Any finding fails its test. The only
# suppressions are those in tests/sanitizers/, for faults inside Qt's own libraries. Extra
# arguments go to ctest.
# SANITIZE_COMPILER=clang (what scripts/test.sh uses) builds with clang, instrumented for
# libFuzzer as well (TAMSU_FUZZ=ON), so the same build also holds the fuzz targets for
# scripts/fuzz.sh (FUZZ_BUILD_DIR=<this build> FUZZ_SKIP_BUILD=1); the default, gcc, builds with
# the compiler the program ships with.
#   JOBS=3 bash scripts/sanitize.sh -R studio
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${SANITIZE_BUILD_DIR:-$ROOT/build-sanitize}"
# -O1 with line tables only: the instrumented build is large, and reports need no more.
FLAGS="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
case "${SANITIZE_COMPILER:-gcc}" in
  gcc) COMPILER=(CC=gcc CXX=g++) FUZZ=OFF ;;
  clang) COMPILER=(CC=clang CXX=clang++) FUZZ=ON ;;
  *) echo "!! SANITIZE_COMPILER is gcc or clang" >&2; exit 2 ;;
esac

env "${COMPILER[@]}" cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$FLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$FLAGS" \
  -DTAMSU_TEST_TIMEOUT_SCALE=3 -DTAMSU_TOOLS=ON -DTAMSU_FUZZ="$FUZZ"
cmake --build "$BUILD_DIR" --parallel "${JOBS:-$(nproc)}"

SUPP="$ROOT/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp:${UBSAN_OPTIONS:-}"
# Instrumented code runs several times slower, so each test has three times its usual limit.
exec dbus-run-session -- bash "$ROOT/scripts/ctest-in-session.sh" "$BUILD_DIR" "$@"
