#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Tamsu Studio.
# SKIP_DEPS=1 skips the package installation on a machine that has it already.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
if [ "${SKIP_DEPS:-0}" != "1" ]; then bash "$ROOT/scripts/install-deps.sh"; fi
# Only what ships (target program); scripts/test.sh builds the tests and the developer tools.
BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/build.sh" --target program
# Chromium refuses its sandbox when run as root; the web engine needs to be told.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec "$BUILD_DIR/host/TAMSU_Studio" "$@"
