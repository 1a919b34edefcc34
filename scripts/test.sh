#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test headless.
# SKIP_DEPS=1 skips the package installation on a machine that has it already.
# Extra arguments go to ctest (for example -R studio).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
if [ "${SKIP_DEPS:-0}" != "1" ]; then bash "$ROOT/scripts/install-deps.sh"; fi
BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/build.sh"
# The secure store's tests talk to a real Secret Service: gnome-keyring in a private D-Bus session.
exec dbus-run-session -- bash "$ROOT/scripts/ctest-in-session.sh" "$BUILD_DIR" "$@"
