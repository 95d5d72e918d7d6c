#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need.
# Idempotent: when everything is present it changes nothing and returns at once;
# `apt-get update` runs only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config clang-14 libclang-rt-14-dev
  # Qt 6 libraries and tools
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
  qt6-declarative-dev qt6-declarative-dev-tools qt6-websockets-dev
  # Qt Qml's private parser headers (the script reference analysis)
  qt6-declarative-private-dev
  qt6-httpserver-dev qt6-serialbus-dev qt6-multimedia-dev qt6-5compat-dev
  qt6-quick3d-dev qt6-quick3d-dev-tools qt6-l10n-tools qt6-tools-dev
  qt6-tools-dev-tools qt6-shadertools-dev
  # QML modules the UI imports
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qt-labs-settings qml6-module-qtcore
  qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  qml6-module-quick3d qml6-module-quick3d-helpers qml6-module-quick3d-assetutils
  # Qt Quick's own file dialog (where the desktop offers none) lists folders with it
  qml6-module-qt-labs-folderlistmodel
  # Qt's own translations (the texts of its dialogs in the UI's language)
  qt6-translations-l10n
  # Qt's further image readers (WEBP scheme pictures)
  qt6-image-formats-plugins
  # the program's window: SVG icons, and the X server, OpenGL on Mesa's software
  # rasteriser for the real-window runs of the tests
  libqt6svg6 xvfb xauth libgl1-mesa-dri
  # a fallback font for the symbols of the texts that DejaVu lacks (the help
  # button's mark "ⓘ" in the help texts)
  fonts-symbola
  # a reparenting window manager for the look checks of the secondary windows
  openbox
  # numerics and benchmarks
  libfftw3-dev libzita-resampler-dev libbenchmark-dev
  # SQLite's C interface (the result store's BLOB reads, the database benchmarks' floors)
  libsqlite3-dev
  # OpenSSL's libcrypto (SHA-256 of the result store's payloads)
  libssl-dev
  # zip archive reading (the DOCX archive check)
  libzip-dev
  # independent Modbus TCP peer of the Modbus tests and benchmark
  libmodbus-dev
  # external programs; PulseAudio's null devices stand in for a sound card in the tests
  zip pulseaudio
  # independent DOCX readers for the tests
  libreoffice-writer-nogui python3-docx
  # scripts that make the tests' reference vectors
  python3-numpy python3-scipy
  # an independent writer of float WAV recordings for the diagnostic runner's tests
  sox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
