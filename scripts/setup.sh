#!/usr/bin/env bash
# Installs the Debian 12 packages VESK needs (only the missing ones), then
# configures and builds into ./build. Shared by run.sh and test.sh.
# With --sanitize it builds into ./build-sanitize with AddressSanitizer and
# UndefinedBehaviorSanitizer and without the benchmarks; with --packages-only
# it installs the packages and stops (scripts/package.sh builds on its own).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libmpv-dev libmediainfo-dev libsqlite3-dev libcurl4-gnutls-dev nettle-dev
  libxcb1-dev libx11-dev nlohmann-json3-dev libgtest-dev
  ffmpeg xvfb xauth imagemagick libvips-tools fonts-noto-cjk ccache
  clang libclang-rt-14-dev
  dbus-daemon desktop-file-utils appstream playerctl qt6-wayland weston
  dpkg-dev file lintian
  qt6-translations-l10n qt6-gtk-platformtheme
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

if [ "${1:-}" = "--packages-only" ]; then
  exit 0
fi

BUILD_DIR=build
CMAKE_ARGS=()
if [ "${1:-}" = "--sanitize" ]; then
  BUILD_DIR=build-sanitize
  CMAKE_ARGS=(-DVESK_SANITIZE=ON -DVESK_BENCH=OFF)
fi
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${CMAKE_ARGS[@]}"
fi
# CMake 3.25's moc step under Ninja misses a header with Q_OBJECT that came
# in since the last build (the link then lacks its meta-object code): when a
# build fails, run the moc step afresh once and build again.
if ! cmake --build "$BUILD_DIR" --parallel "$(nproc)"; then
  echo "Build failed; running moc afresh and building again"
  find "$BUILD_DIR" -path '*_autogen/timestamp' -delete
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
fi
