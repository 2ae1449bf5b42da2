#!/usr/bin/env bash
# Times frostwend-convert on generated missions, as whole processes, and prints one table: at real size
# against cat followed by sync of the same file, at the synthetic extreme (32,767 pairs in each table), and
# as batches of 400 and 4,000 small missions in one call, per mission.
# With --baseline, another build's frostwend-convert is timed beside it, run for run.
#
#   bash bench/compare.sh [--build DIR] [--baseline DIR] [--runs N] [--cpu N] [--keep DIR]
#
# --build DIR     the build to time (default build)
# --baseline DIR  a second build to time beside it, such as one of an earlier commit
# --runs N        rounds; each command keeps its best (default 7)
# --cpu N         run everything on processor N alone (taskset), where threads cannot help
# --keep DIR      generate into DIR and leave the files there (default: a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
baseline=""
runs=7
cpu=""
work=""
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cpu) cpu=$2; shift 2 ;;
    --keep) work=$2; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
for tool in "$build/frostwend-convert" "$build/frostwend-genmission" \
    ${baseline:+"$baseline/frostwend-convert"}; do
    [ -x "$tool" ] || { echo "compare.sh: $tool is missing; build first (bash scripts/build.sh)" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is missing (Debian package 'time')" >&2; exit 2; }
if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

# name pairs lines: tables and a winter mission of that size, all from one seed.
make_set() {
    mkdir -p "$work/$1"
    "$build/frostwend-genmission" --pairs "$2" --lines "$3" --to summer --seed 1 "$work/$1"
}
echo "Generating missions and tables in $work ..."
make_set real 300 6700 # about 450 KB, as large missions are
make_set big 32767 200000
make_set fixed 32767 5
make_set million 32767 1000000
make_set small 300 5
make_batch() { # count: count copies of the small mission, in a folder of their own
    mkdir -p "$work/batch$1"
    for ((i = 0; i < $1; i++)); do cp "$work/small/mission.mis" "$work/batch$1/m$i.mis"; done
}
make_batch 400
make_batch 4000

convert() { "${pin[@]}" "$1/frostwend-convert" --tables "$work/$2" -f -o "$work/$2/out.mis" "$work/$2/mission.mis"; }
convert_batch() { "${pin[@]}" "$1/frostwend-convert" --tables "$work/small" "$work/batch$2"/m*.mis; }
cat_sync() { "${pin[@]}" cat "$work/real/mission.mis" >"$work/real/cat.out" && sync -d "$work/real/cat.out"; }
best_ms() { # command...: the best wall time of $runs runs, in ms
    local best="" start end t
    for ((r = 0; r < runs; r++)); do
        rm -f "$work"/*/out.mis "$work/real/cat.out" "$work"/batch*/*-CNV.mis
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        t=$(((end - start) / 1000))
        if [ -z "$best" ] || ((t < best)); then best=$t; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}
peak_mb() { /usr/bin/time -f %M "${pin[@]}" "$1/frostwend-convert" --tables "$work/million" -f -o "$work/million/out.mis" \
    "$work/million/mission.mis" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.1f", $1 / 1024 }'; }

echo "Timing, best of $runs${cpu:+, on processor $cpu alone} ..."
builds=("$build")
[ -n "$baseline" ] && builds+=("$baseline")
declare -A t
t[cat_sync]=$(best_ms cat_sync)
for b in "${builds[@]}"; do
    for set in real big fixed; do t[$b,$set]=$(best_ms convert "$b" "$set"); done
    t[$b,peak]=$(peak_mb "$b")
    for n in 400 4000; do
        t[$b,batch$n]=$(best_ms convert_batch "$b" "$n")
        t[$b,each$n]=$(awk -v ms="${t[$b,batch$n]}" -v n="$n" 'BEGIN { printf "%.3f", ms / n }')
    done
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo
printf '| %-58s | %10s |' "run (wall ms; peak MB)" "$build"
[ -n "$baseline" ] && printf ' %10s | %7s |' "$baseline" "ratio"
echo
printf '|%s|%s|' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..11}):"
[ -n "$baseline" ] && printf '%s:|%s:|' "$(printf -- '-%.0s' {1..11})" "$(printf -- '-%.0s' {1..8})"
echo
row() { # label key
    printf '| %-58s | %10s |' "$1" "${t[$build,$2]}"
    [ -n "$baseline" ] && printf ' %10s | %7s |' "${t[$baseline,$2]}" "$(ratio "${t[$build,$2]}" "${t[$baseline,$2]}")"
    echo
}
row "real size: 6,700 lines (about 450 KB), 300 pairs" real
printf '| %-58s | %10s |\n' "cat of the same mission, then sync of the copy" "${t[cat_sync]}"
printf '| %-58s | %10s |\n' "real size / (cat + sync)" "$(ratio "${t[$build,real]}" "${t[cat_sync]}")"
row "32,767 pairs, 200,000 lines (13 MB)" big
row "32,767 pairs, 5 lines (start-up, tables, index)" fixed
row "32,767 pairs, 1,000,000 lines: peak memory" peak
row "a batch of 400 missions of 5 lines, 300 pairs" batch400
row "a batch of 4,000 missions of 5 lines, 300 pairs" batch4000
row "  per mission, in the batch of 400" each400
row "  per mission, in the batch of 4,000" each4000
