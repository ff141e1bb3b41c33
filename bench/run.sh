#!/usr/bin/env bash
# Speed benchmarks of the refresh. Each figure is printed with its ratio to a
# floor measured in the same run, on the same machine, over the same files.
#
#   bench/run.sh [IMPORT_TITLES [RECHECK_TITLES]] [--runs N] [--build DIR] [--data DIR]
#   bench/run.sh --clean [--data DIR]
#
#   IMPORT_TITLES   titles with pictures for the import case (default 2000)
#   RECHECK_TITLES  titles without pictures for the re-check case (default 100000)
#   --runs N        runs of each measurement, the best one counts (default 2)
#   --build DIR     build folder (default build-bench at the top of the project)
#   --data DIR      where the synthetic libraries are kept and reused between runs
#                   (default $VESK_BENCH_DATA or /tmp/vesk-bench-data)
#   --clean         delete the kept libraries and stop
#
# The catalogue and caches live in temporary VESK_HOME folders that are removed
# at the end; the real home folder is never touched.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
BUILD="$ROOT/build-bench"
DATA="${VESK_BENCH_DATA:-/tmp/vesk-bench-data}"
IMPORT_N=2000
RECHECK_N=100000
RUNS=2
CLEAN=0
positional=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) BUILD="$(realpath -m "$2")"; shift 2 ;;
        --data) DATA="$(realpath -m "$2")"; shift 2 ;;
        --runs) RUNS="$2"; shift 2 ;;
        --clean) CLEAN=1; shift ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
        *) positional+=("$1"); shift ;;
    esac
done
[ ${#positional[@]} -ge 1 ] && IMPORT_N="${positional[0]}"
[ ${#positional[@]} -ge 2 ] && RECHECK_N="${positional[1]}"
[ ${#positional[@]} -le 2 ] || { echo "run.sh: too many arguments" >&2; exit 2; }
[[ "$IMPORT_N" =~ ^[1-9][0-9]*$ && "$RECHECK_N" =~ ^[1-9][0-9]*$ && "$RUNS" =~ ^[1-9][0-9]*$ ]] ||
    { echo "run.sh: title and run counts are positive whole numbers" >&2; exit 2; }

if [ "$CLEAN" = 1 ]; then
    rm -rf "$DATA"
    echo "removed $DATA"
    exit 0
fi

CORES="$(nproc)"
WORK="$(mktemp -d /tmp/vesk-bench-home.XXXXXX)"
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT
# Anything that reads VESK_HOME from here on sees a temporary folder.
export VESK_HOME="$WORK/default-home"

say() { printf '%s\n' "$*" >&2; }

# --- build -------------------------------------------------------------------
if ! { [ -f "$BUILD/CMakeCache.txt" ] ||
       cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; } \
       >"$WORK/build.log" 2>&1 ||
   ! cmake --build "$BUILD" --target veskctl bench_picture_floor >>"$WORK/build.log" 2>&1; then
    tail -n 20 "$WORK/build.log" >&2
    say "run.sh: the build failed"
    exit 1
fi
VESKCTL="$BUILD/src/veskctl"
FLOOR="$BUILD/bench/bench_picture_floor"

# measure OUT ERR COMMAND... sets M_S (wall seconds), M_RSS (peak KB) and M_CPU
# (user + system seconds); a failing command ends the run.
measure() {
    local out="$1" err="$2"
    shift 2
    if ! python3 "$HERE/measure.py" --out "$out" --err "$err" -- "$@" >"$WORK/measure"; then
        say "run.sh: failed: $*"
        [ "$err" = /dev/null ] || tail -n 5 "$err" >&2
        exit 1
    fi
    read -r M_S M_RSS M_CPU <"$WORK/measure"
}

calc() { python3 -c "import sys; a = [float(x) for x in sys.argv[2:]]; print($1)" "$@"; }
best() { calc 'min(a)' "$@"; }
ratio() { calc 'f"{a[0] / a[1]:.2f}"' "$1" "$2"; }
mb() { calc 'f"{a[0] / 1024:.0f}"' "$1"; }
verdict() { calc '"ok" if a[0] <= a[1] else "MISSED"' "$1" "$2"; }
loadavg() { cut -d' ' -f1 /proc/loadavg; }

# A fresh home with one library over FOLDER: new_home NAME FOLDER -> prints the home
new_home() {
    local home="$WORK/$1"
    rm -rf "$home"
    "$VESKCTL" --home "$home" init >/dev/null
    "$VESKCTL" --home "$home" library add bench "$2" >/dev/null
    printf '%s\n' "$home"
}

# Other work on the machine skews the wall times; say so rather than hide it.
LOAD_BEFORE="$(loadavg)"
if [ "$(calc 'int(a[0] > 0.5 * a[1])' "$LOAD_BEFORE" "$CORES")" = 1 ]; then
    say "warning: load average $LOAD_BEFORE on $CORES cores before the run; wall times will be noisy"
fi

# --- synthetic libraries (kept under $DATA and reused) ------------------------
mkdir -p "$DATA"
IMPORT_TREE="$DATA/import-$IMPORT_N"
RECHECK_TREE="$DATA/recheck-$RECHECK_N"
if [ ! -f "$IMPORT_TREE/.complete" ]; then
    say "generating $IMPORT_N titles with pictures in $IMPORT_TREE"
    rm -rf "$IMPORT_TREE"
    python3 "$HERE/gen_library.py" "$IMPORT_TREE/library" --titles "$IMPORT_N" --pictures \
        --sources "$DATA/picture-sources" --list "$IMPORT_TREE/pictures.txt"
    touch "$IMPORT_TREE/.complete"
fi
if [ ! -f "$RECHECK_TREE/.complete" ]; then
    say "generating $RECHECK_N titles without pictures in $RECHECK_TREE"
    rm -rf "$RECHECK_TREE"
    python3 "$HERE/gen_library.py" "$RECHECK_TREE/library" --titles "$RECHECK_N"
    touch "$RECHECK_TREE/.complete"
fi
PICTURES="$IMPORT_TREE/pictures.txt"
PICTURE_COUNT="$(wc -l <"$PICTURES")"

# --- import: add-new refresh of new titles with pictures vs the picture floor --
say "import: $IMPORT_N titles, $PICTURE_COUNT pictures (warming the page cache first)"
find "$IMPORT_TREE/library" -type f -print0 | xargs -0 cat >/dev/null

floor_s=(); floor_cpu=(); import_s=(); import_cpu=()
for rep in $(seq "$RUNS"); do
    measure "$WORK/floor.out" /dev/null "$FLOOR" --list "$PICTURES"
    floor_s+=("$M_S"); floor_cpu+=("$M_CPU")
    say "  run $rep: floor  $M_S s wall, $M_CPU s cpu  ($(cat "$WORK/floor.out"))"

    home="$(new_home "import-$rep" "$IMPORT_TREE/library")"
    measure /dev/null "$WORK/import.err" "$VESKCTL" --home "$home" refresh bench
    import_s+=("$M_S"); import_cpu+=("$M_CPU")
    say "  run $rep: import $M_S s wall, $M_CPU s cpu  ($(tail -n 1 "$WORK/import.err"))"
    rows="$("$VESKCTL" --home "$home" titles bench | wc -l)"
    cached="$(find "$home" -name '*.jpg' | wc -l)"
    if [ "$rows" != "$IMPORT_N" ] || [ "$cached" != "$PICTURE_COUNT" ]; then
        say "run.sh: the import made $rows rows and $cached cache pictures," \
            "expected $IMPORT_N and $PICTURE_COUNT"
        exit 1
    fi
    rm -rf "$home"
done
FLOOR_BEST="$(best "${floor_s[@]}")"; FLOOR_CPU="$(best "${floor_cpu[@]}")"
IMPORT_BEST="$(best "${import_s[@]}")"; IMPORT_CPU="$(best "${import_cpu[@]}")"

# --- the picture step vs vipsthumbnail ---------------------------------------
VIPS_BEST=""
if command -v vipsthumbnail >/dev/null; then
    # Batches of pictures, one vipsthumbnail per core, each with vips' own
    # threads (a little faster here than VIPS_CONCURRENCY=1). Same sizes and
    # quality as the import.
    cat >"$WORK/vips-batch.sh" <<'EOF'
#!/usr/bin/env bash
out="$1"; shift
fanart=(); poster=()
for f in "$@"; do
    case "${f##*/}" in *poster*) poster+=("$f") ;; *) fanart+=("$f") ;; esac
done
[ ${#fanart[@]} -eq 0 ] || vipsthumbnail -s 800x -o "$out/%s.jpg[Q=75]" "${fanart[@]}"
[ ${#poster[@]} -eq 0 ] || vipsthumbnail -s 380x -o "$out/%s.jpg[Q=75]" "${poster[@]}"
EOF
    chmod +x "$WORK/vips-batch.sh"
    vips_s=(); vips_cpu=()
    for rep in $(seq "$RUNS"); do
        rm -rf "$WORK/vips-out"
        mkdir -p "$WORK/vips-out"
        measure /dev/null "$WORK/vips.err" \
            xargs -a "$PICTURES" -d '\n' -n 50 -P "$CORES" "$WORK/vips-batch.sh" "$WORK/vips-out"
        vips_s+=("$M_S"); vips_cpu+=("$M_CPU")
        made="$(find "$WORK/vips-out" -name '*.jpg' | wc -l)"
        say "  run $rep: vips   $M_S s wall, $M_CPU s cpu  ($made pictures)"
        if [ "$made" != "$PICTURE_COUNT" ]; then
            say "run.sh: vipsthumbnail made $made of $PICTURE_COUNT pictures"
            exit 1
        fi
    done
    rm -rf "$WORK/vips-out"
    VIPS_BEST="$(best "${vips_s[@]}")"; VIPS_CPU="$(best "${vips_cpu[@]}")"
else
    say "vipsthumbnail is missing (Debian package libvips-tools); skipping that case"
fi

# --- re-check: titles already present vs find ----------------------------------
RLIB="$RECHECK_TREE/library"
home="$(new_home recheck "$RLIB")"
say "re-check: first import of $RECHECK_N titles (no pictures)"
measure /dev/null "$WORK/first.err" "$VESKCTL" --home "$home" refresh bench
FIRST_S="$M_S"; FIRST_RSS="$M_RSS"
say "  first import $M_S s wall, $M_CPU s cpu, $(mb "$M_RSS") MB peak  ($(tail -n 1 "$WORK/first.err"))"
rows="$("$VESKCTL" --home "$home" titles bench | wc -l)"
if [ "$rows" != "$RECHECK_N" ]; then
    say "run.sh: the first import made $rows rows, expected $RECHECK_N"
    exit 1
fi

# Warm the page cache for both sides: the tree's folders and the catalogue.
find "$RLIB" -name '*.mp4' >/dev/null
find "$home" -name VESK.db -exec cat {} + >/dev/null

find_s=(); find_cpu=(); add_s=(); add_cpu=(); prune_s=(); prune_cpu=(); RECHECK_RSS=0
for rep in $(seq "$RUNS"); do
    measure /dev/null /dev/null find "$RLIB" -name '*.mp4'
    find_s+=("$M_S"); find_cpu+=("$M_CPU")
    say "  run $rep: find    $M_S s wall, $M_CPU s cpu"
    measure /dev/null "$WORK/add.err" "$VESKCTL" --home "$home" refresh bench
    add_s+=("$M_S"); add_cpu+=("$M_CPU")
    [ "$M_RSS" -gt "$RECHECK_RSS" ] && RECHECK_RSS="$M_RSS"
    say "  run $rep: add-new $M_S s wall, $M_CPU s cpu, $(mb "$M_RSS") MB peak  ($(tail -n 1 "$WORK/add.err"))"
    measure /dev/null "$WORK/prune.err" "$VESKCTL" --home "$home" refresh bench --mode prune
    prune_s+=("$M_S"); prune_cpu+=("$M_CPU")
    [ "$M_RSS" -gt "$RECHECK_RSS" ] && RECHECK_RSS="$M_RSS"
    say "  run $rep: prune   $M_S s wall, $M_CPU s cpu, $(mb "$M_RSS") MB peak  ($(tail -n 1 "$WORK/prune.err"))"
done
rows="$("$VESKCTL" --home "$home" titles bench | wc -l)"
if [ "$rows" != "$RECHECK_N" ]; then
    say "run.sh: the re-checks left $rows rows, expected $RECHECK_N"
    exit 1
fi
FIND_BEST="$(best "${find_s[@]}")"; FIND_CPU="$(best "${find_cpu[@]}")"
ADD_BEST="$(best "${add_s[@]}")"; ADD_CPU="$(best "${add_cpu[@]}")"
PRUNE_BEST="$(best "${prune_s[@]}")"; PRUNE_CPU="$(best "${prune_cpu[@]}")"

# --- table ---------------------------------------------------------------------
row() { printf '%-40s %9s %9s %7s %8s  %-7s %7s\n' "$@"; }
# case FIGURE FLOOR FIGURE_CPU FLOOR_CPU GOAL_RATIO GOAL_TEXT
compared() {
    local r
    r="$(ratio "$2" "$3")"
    row "$1" "${2}s" "${3}s" "${r}x" "$7" "$(verdict "$r" "$6")" "$(ratio "$4" "$5")x"
}
echo
echo "VESK refresh benchmarks: $CORES cores, best of $RUNS runs; load average $LOAD_BEFORE before, $(loadavg) after"
row "case" "figure" "floor" "ratio" "goal" "verdict" "cpu"
compared "import $IMPORT_N titles ($PICTURE_COUNT pictures)" \
    "$IMPORT_BEST" "$FLOOR_BEST" "$IMPORT_CPU" "$FLOOR_CPU" 1.25 "<=1.25x"
if [ -n "$VIPS_BEST" ]; then
    compared "picture floor vs vipsthumbnail" \
        "$FLOOR_BEST" "$VIPS_BEST" "$FLOOR_CPU" "$VIPS_CPU" 1.00 "<=1x"
else
    row "picture floor vs vipsthumbnail" "${FLOOR_BEST}s" "n/a" "n/a" "<=1x" "skipped" "n/a"
fi
compared "re-check add-new, $RECHECK_N present" "$ADD_BEST" "$FIND_BEST" "$ADD_CPU" "$FIND_CPU" 2 "<=2x"
compared "re-check prune, $RECHECK_N present" "$PRUNE_BEST" "$FIND_BEST" "$PRUNE_CPU" "$FIND_CPU" 2 "<=2x"
row "peak RSS, first import of $RECHECK_N" "$(mb "$FIRST_RSS")MB" "-" "-" "<300MB" \
    "$(verdict "$FIRST_RSS" $((300 * 1024 - 1)))" "-"
row "peak RSS, re-checks of $RECHECK_N" "$(mb "$RECHECK_RSS")MB" "-" "-" "<300MB" \
    "$(verdict "$RECHECK_RSS" $((300 * 1024 - 1)))" "-"
row "first import of $RECHECK_N, time" "${FIRST_S}s" "-" "-" "-" "-" "-"
echo "figure and floor are wall times; ratio = figure / floor; cpu = the same ratio of user + system time"
