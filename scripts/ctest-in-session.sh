#!/usr/bin/env bash
# Runs inside a private D-Bus session: starts an unlocked gnome-keyring with its own
# throw-away home, then runs ctest headless.
set -euo pipefail
BUILD_DIR="$1"; shift
KEYRING_HOME="$(mktemp -d)"
trap 'rm -rf "$KEYRING_HOME"' EXIT
export XDG_DATA_HOME="$KEYRING_HOME/data" XDG_CONFIG_HOME="$KEYRING_HOME/config" XDG_RUNTIME_DIR="$KEYRING_HOME/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The login keyring is only created unlocked for a non-empty password (an empty one makes the
# daemon ask a graphical prompter, which a headless session cannot show).
eval "$(printf 'throwaway-%s' "$$" | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
cd "$BUILD_DIR"
# A test that fails is run once more before the run fails: LeakSanitizer's own tracer has been
# seen to crash at a test program's exit (after every test function passed) on a loaded machine.
# The first failure stays in the output.
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" --repeat until-pass:2 "$@"
