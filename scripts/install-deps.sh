#!/usr/bin/env bash
# Installs every Debian package that building, testing, packaging and running Tamsu Studio
# needs, the fuzzing tools (clang with libFuzzer; GCC brings the sanitizers) and the compiler
# cache.
# Safe to run more than once.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  build-essential cmake ninja-build pkg-config git clang-format clang-tidy ccache file \
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev \
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev \
  qt6-httpserver-dev qt6-websockets-dev qt6-svg-dev libqt6svg6 \
  qt6-qpa-plugins qt6-image-formats-plugins libqt6sql6-sqlite \
  qcoro-qt6-dev nlohmann-json3-dev libqrencode-dev qtkeychain-qt6-dev \
  libcanberra-dev libasound2-dev sound-theme-freedesktop \
  libgl-dev libvulkan-dev libxkbcommon-dev \
  gnome-keyring libsecret-1-0 libsecret-tools dbus dbus-x11 xvfb xauth openbox x11-utils wmctrl xdotool \
  fonts-dejavu-core fonts-noto-core fonts-noto-color-emoji \
  ca-certificates openssl zbar-tools desktop-file-utils appstream nginx-light \
  clang-14 clang libclang-rt-14-dev
