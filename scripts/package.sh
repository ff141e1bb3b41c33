#!/usr/bin/env bash
# Builds the Debian package of VESK: a release build of the two programs in
# build-package/ (its own folder; ./build is left alone), installed under
# /usr by CPack with the dependencies dpkg-shlibdeps works out, then checked
# with lintian. The last line printed is the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022

./scripts/setup.sh --packages-only

BUILD_DIR=build-package
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DVESK_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
rm -f "$BUILD_DIR"/vesk_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >&2)

shopt -s nullglob
debs=("$BUILD_DIR"/vesk_*_*.deb)
if ((${#debs[@]} != 1)); then
  echo "package.sh: cpack made no single vesk_*.deb in $BUILD_DIR" >&2
  exit 1
fi
deb="$(realpath "${debs[0]}")"

# Errors fail the build; warnings and notes are shown.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" >&2; then
  echo "package.sh: lintian found errors in $deb" >&2
  exit 1
fi
echo "$deb"
