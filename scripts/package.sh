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
# Debian's hardening flags: stack protector, _FORTIFY_SOURCE, format checks,
# full RELRO and BIND_NOW (and PIE, the compiler's default here).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DVESK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# The programs must carry what the flags promise; lintian reports only some.
for program in vesk veskctl; do
  binary="$BUILD_DIR/src/$program"
  dynamic="$(readelf -d "$binary")"
  headers="$(readelf -lW "$binary")"
  symbols="$(readelf -sW --dyn-syms "$binary")"
  grep -q 'BIND_NOW\|FLAGS_1.*NOW' <<<"$dynamic" || { echo "package.sh: $program lacks BIND_NOW" >&2; exit 1; }
  grep -q 'GNU_RELRO' <<<"$headers" || { echo "package.sh: $program lacks RELRO" >&2; exit 1; }
  grep -q '__stack_chk_fail' <<<"$symbols" || { echo "package.sh: $program lacks the stack protector" >&2; exit 1; }
  grep -q '_chk@' <<<"$symbols" || { echo "package.sh: $program lacks _FORTIFY_SOURCE" >&2; exit 1; }
done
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
