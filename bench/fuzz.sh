#!/usr/bin/env bash
# libFuzzer runs over the parsers of outside input (tests/fuzz/*_fuzz.cpp).
#
#   bench/fuzz.sh [SECONDS] [TARGET...]   fuzz each target for SECONDS (default 60)
#   bench/fuzz.sh --regress [TARGET...]   run each target once over its seed corpus
#
#   TARGET   nfo search settings nforewrite resultpage mediareport statistics
#            folderwalker (default: all, one after the other)
#   --build DIR   build folder (default build-fuzz at the top of the project)
#
# Builds with clang (-fsanitize=fuzzer,address,undefined) in build-fuzz/. The
# seed corpora in tests/fuzz/corpus/ are only read: what a run finds goes to
# build-fuzz/corpus/TARGET/ (kept for the next run), crashing inputs to
# build-fuzz/artifacts/TARGET/ and the fuzzer's output to build-fuzz/logs/.
# Every target runs with VESK_HOME set to a temporary folder that is removed
# at the end. Exit status 1 when any target crashed, hung, leaked or broke a
# check.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
BUILD="$ROOT/build-fuzz"
ALL=(nfo search settings nforewrite resultpage mediareport statistics folderwalker)
SECONDS_EACH=60
REGRESS=0
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --regress) REGRESS=1; shift ;;
        --build) BUILD="$(realpath -m "$2")"; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
        *[!0-9]*) targets+=("$1"); shift ;;
        *) SECONDS_EACH="$1"; shift ;;
    esac
done
[ ${#targets[@]} -eq 0 ] && targets=("${ALL[@]}")
for t in "${targets[@]}"; do
    [ -d "$ROOT/tests/fuzz/corpus/$t" ] || { echo "fuzz.sh: unknown target $t" >&2; exit 2; }
done

if [ ! -f "$BUILD/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DVESK_FUZZ=ON \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target vesk_fuzz --parallel "$(nproc)"

# A memory file system where there is one: the targets write files each run.
scratch_root=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
HOME_DIR="$(mktemp -d "$scratch_root/vesk-fuzz-home.XXXXXX")"
trap 'rm -rf "$HOME_DIR"' EXIT
export VESK_HOME="$HOME_DIR"
# Leaks count as findings; a report names the line.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Longer inputs where a parser meets whole files or pages.
max_len() {
    case "$1" in
        nfo|nforewrite|resultpage|mediareport|settings) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

failed=0
if [ "$REGRESS" = 1 ]; then
    for t in "${targets[@]}"; do
        seeds=("$ROOT/tests/fuzz/corpus/$t"/*)
        if "$BUILD/tests/fuzz/${t}_fuzz" "${seeds[@]}" >"$HOME_DIR/$t.log" 2>&1; then
            printf '%-13s %3d inputs  ok\n' "$t" "${#seeds[@]}"
        else
            printf '%-13s %3d inputs  FAILED\n' "$t" "${#seeds[@]}"
            tail -n 40 "$HOME_DIR/$t.log"
            failed=1
        fi
    done
    exit "$failed"
fi

rows=()
for t in "${targets[@]}"; do
    corpus="$BUILD/corpus/$t"
    artifacts="$BUILD/artifacts/$t/"
    mkdir -p "$corpus" "$artifacts"
    dict=()
    [ -f "$ROOT/tests/fuzz/dict/$t.dict" ] && dict=(-dict="$ROOT/tests/fuzz/dict/$t.dict")
    mkdir -p "$BUILD/logs"
    log="$BUILD/logs/$t.log"
    echo "fuzzing $t for ${SECONDS_EACH}s ..." >&2
    status=0
    nice -n 10 "$BUILD/tests/fuzz/${t}_fuzz" -max_total_time="$SECONDS_EACH" -timeout=10 \
        -rss_limit_mb=2048 -max_len="$(max_len "$t")" -print_final_stats=1 \
        -artifact_prefix="$artifacts" "${dict[@]}" "$corpus" "$ROOT/tests/fuzz/corpus/$t" \
        >"$log" 2>&1 || status=$?
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
    added="$(sed -n 's/^stat::new_units_added: *//p' "$log" | tail -n1)"
    cov0="$(grep -m1 'INITED' "$log" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')"
    cov1="$(grep -E '^#[0-9]+' "$log" | tail -n1 | sed -n 's/.*cov: \([0-9]*\).*/\1/p')"
    files="$(find "$corpus" -type f | wc -l)"
    crashes=0
    if [ "$status" -ne 0 ]; then
        crashes=1
        failed=1
        grep -E 'ERROR:|fuzz check failed|SUMMARY|Test unit written' "$log" >&2 || tail -n 20 "$log" >&2
    fi
    rows+=("$(printf '%-13s %8s %10s %9s %11s %8s %8s' "$t" "$SECONDS_EACH" "${execs:-?}" \
        "${added:-?}" "${cov0:-?}→${cov1:-?}" "$files" "$crashes")")
done

printf '%-13s %8s %10s %9s %9s %8s %8s\n' target seconds execs new-units coverage corpus crashes
printf '%s\n' "${rows[@]}"
exit "$failed"
