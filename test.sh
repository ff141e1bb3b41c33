#!/usr/bin/env bash
# Sets up, builds and runs every test. Arguments go to ctest, except
# --sanitize: then the suite is built into build-sanitize with AddressSanitizer
# and UndefinedBehaviorSanitizer and run there, and any report fails the run.
set -euo pipefail
cd "$(dirname "$0")"
sanitize=0
args=()
for a in "$@"; do
  if [ "$a" = "--sanitize" ]; then sanitize=1; else args+=("$a"); fi
done
export QT_QPA_PLATFORM=offscreen
if ((sanitize == 0)); then
  ./scripts/setup.sh
  cd build
  exec ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${args[@]}"
fi

# Every instrumented process (the tests, the veskctl and vesk they start, the
# test discovery during the build) writes its report to a file here, so a
# report from a child process fails the run even when its exit status is
# taken as an expected failure or never looked at.
reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:log_path=$reports/asan:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
status=0
./scripts/setup.sh --sanitize || status=$?
if ((status == 0)); then
  (cd build-sanitize && ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${args[@]}") ||
    status=$?
fi
shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for f in "${found[@]}"; do
    echo "==== $f"
    cat "$f"
  done
  echo "Sanitizer reports: ${#found[@]} (above)" >&2
  status=1
fi
exit "$status"
