#!/usr/bin/env bash
# The add refresh of an unchanged library (the re-check that lists only the
# folders whose time changed) against `find` over the same tree, at 20,000 and
# 100,000 titles, and the folder watcher's time from the end of a copy to the
# title's row.
#
#   bench/recheck.sh [--runs N] [--build DIR] [--data DIR] [TITLES...]
#
#   TITLES      library sizes (default 20000 100000)
#   --runs N    runs of each measurement, the best counts (default 3)
#   --build DIR build folder (default build-bench at the top of the project)
#   --data DIR  where the synthetic libraries are kept (default $VESK_BENCH_DATA
#               or /tmp/vesk-bench-data; the same trees as run.sh's re-check)
#
# Goals: the re-check of 20,000 titles at most 0.5 x `find DIR -name '*.mp4'`;
# 100,000 titles in at most 0.5 s; the watcher's row within 5 s of the copy.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
BUILD="$ROOT/build-bench"
DATA="${VESK_BENCH_DATA:-/tmp/vesk-bench-data}"
RUNS=3
sizes=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) BUILD="$(realpath -m "$2")"; shift 2 ;;
        --data) DATA="$(realpath -m "$2")"; shift 2 ;;
        --runs) RUNS="$2"; shift 2 ;;
        -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "recheck.sh: unknown option $1" >&2; exit 2 ;;
        *) sizes+=("$1"); shift ;;
    esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)

WORK="$(mktemp -d /tmp/vesk-recheck-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
export VESK_HOME="$WORK/default-home"
say() { printf '%s\n' "$*" >&2; }

if ! { [ -f "$BUILD/CMakeCache.txt" ] ||
       cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; } \
       >"$WORK/build.log" 2>&1 ||
   ! cmake --build "$BUILD" --target veskctl bench_watch >>"$WORK/build.log" 2>&1; then
    tail -n 20 "$WORK/build.log" >&2
    say "recheck.sh: the build failed"
    exit 1
fi
VESKCTL="$BUILD/src/veskctl"

measure() {
    python3 "$HERE/measure.py" --err "$WORK/err" -- "$@" >"$WORK/measure" ||
        { say "recheck.sh: failed: $*"; tail -n 5 "$WORK/err" >&2; exit 1; }
    read -r M_S M_RSS M_CPU <"$WORK/measure"
}
calc() { python3 -c "import sys; a = [float(x) for x in sys.argv[2:]]; print($1)" "$@"; }
best() { calc 'min(a)' "$@"; }
ratio() { calc 'f"{a[0] / a[1]:.2f}"' "$1" "$2"; }

say "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
rows=()
for n in "${sizes[@]}"; do
    tree="$DATA/recheck-$n"
    if [ ! -f "$tree/.complete" ]; then
        say "generating $n titles without pictures in $tree"
        rm -rf "$tree"
        python3 "$HERE/gen_library.py" "$tree/library" --titles "$n"
        touch "$tree/.complete"
    fi
    lib="$tree/library"
    home="$WORK/home-$n"
    "$VESKCTL" --home "$home" init >/dev/null
    "$VESKCTL" --home "$home" library add bench "$lib" >/dev/null
    say "$n titles: first import"
    measure "$VESKCTL" --home "$home" refresh bench
    say "  $M_S s"
    find "$lib" -name '*.mp4' >/dev/null
    find_s=(); find_c=(); add_s=(); add_c=(); full_s=(); full_c=()
    for rep in $(seq "$RUNS"); do
        measure find "$lib" -name '*.mp4'
        find_s+=("$M_S"); find_c+=("$M_CPU")
        measure "$VESKCTL" --home "$home" refresh bench
        add_s+=("$M_S"); add_c+=("$M_CPU")
        measure "$VESKCTL" --home "$home" refresh bench --full
        full_s+=("$M_S"); full_c+=("$M_CPU")
        say "  run $rep: find ${find_s[-1]} s, re-check ${add_s[-1]} s, --full ${full_s[-1]} s (cpu ${find_c[-1]} / ${add_c[-1]} / ${full_c[-1]} s)"
    done
    count="$("$VESKCTL" --home "$home" titles bench | wc -l)"
    [ "$count" = "$n" ] || { say "recheck.sh: $count rows, expected $n"; exit 1; }
    f="$(best "${find_s[@]}")"; fc="$(best "${find_c[@]}")"
    a="$(best "${add_s[@]}")"; ac="$(best "${add_c[@]}")"
    u="$(best "${full_s[@]}")"; uc="$(best "${full_c[@]}")"
    rows+=("$(printf '%-8s %8s %8s %10s %8s %10s %8s %9s' "$n" "$f" "$a" "$(ratio "$a" "$f")x" \
        "$u" "$(ratio "$u" "$f")x" "$(ratio "$ac" "$fc")x" "$(ratio "$uc" "$fc")x")")
done
"$VESKCTL" --home "$WORK/empty" init >/dev/null
measure "$VESKCTL" --home "$WORK/empty" library list
startup="$M_S"

echo
echo "Unchanged re-check, best of $RUNS (seconds, wall); load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %8s %8s %10s %8s %10s %8s %9s\n' titles find recheck ratio full ratio "cpu r" "cpu full"
printf '%s\n' "${rows[@]}"
echo "veskctl's own start and end (library list on an empty home): $startup s"
echo
"$BUILD/bench/bench_watch" --runs "$RUNS"
