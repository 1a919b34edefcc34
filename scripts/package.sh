#!/usr/bin/env bash
# Installs the dependencies, builds, and makes the Debian package build/tamsu-studio_<version>_<arch>.deb
# (install it with: sudo apt-get install ./build/tamsu-studio_*.deb).
# SKIP_DEPS=1 skips the package installation on a machine that has it already.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
if [ "${SKIP_DEPS:-0}" != "1" ]; then bash "$ROOT/scripts/install-deps.sh"; fi
# Only what ships (target program): all that the package holds.
BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/build.sh" --target program
cd "$BUILD_DIR"
cpack -G DEB
