#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test headless.
# The suite runs on the sanitizer build (scripts/sanitize.sh with clang: AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-sanitize/), so one build and one run show both that the
# tests pass and that they pass clean: any finding fails its test. That build is instrumented for
# libFuzzer as well and so also holds the fuzz targets (scripts/fuzz.sh with
# FUZZ_BUILD_DIR=build-sanitize FUZZ_SKIP_BUILD=1).
# TEST_SANITIZERS=0 runs the suite on the plain GCC build in build/ (or $BUILD_DIR) instead.
# SKIP_DEPS=1 skips the package installation on a machine that has it already.
# Extra arguments go to ctest (for example -R studio).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
if [ "${SKIP_DEPS:-0}" != "1" ]; then bash "$ROOT/scripts/install-deps.sh"; fi
if [ "${TEST_SANITIZERS:-1}" != "0" ]; then
  SANITIZE_COMPILER="${SANITIZE_COMPILER:-clang}" exec bash "$ROOT/scripts/sanitize.sh" "$@"
fi
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/build.sh"
# The secure store's tests talk to a real Secret Service: gnome-keyring in a private D-Bus session.
exec dbus-run-session -- bash "$ROOT/scripts/ctest-in-session.sh" "$BUILD_DIR" "$@"
