#!/usr/bin/env bash
# Times frostwend-convert against the literal line rules (frostwend-convert-literal: the same program, the
# same reading and writing, only ConvertLine differs) and against cat copying the same file, on generated
# missions, and prints the figures and ratios of one run.
#
#   bash bench/compare.sh [--build DIR] [--runs N] [--literal-lines N] [--map-pairs N] [--keep DIR]
#
# --runs N           rounds of timings, each command keeping its best (default 5)
# --map-pairs N      pairs in maps.lst (default 32767, as many as objects.lst holds)
# --literal-lines N  time the literal rules on the first N lines of the mission and scale to the whole
#                    (default 2000); 0 times them on the whole mission, which takes many minutes
# --keep DIR         generate into DIR and leave the files there (default: a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
runs=5
literal_lines=2000
map_pairs=""
work=""
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --literal-lines) literal_lines=$2; shift 2 ;;
    --map-pairs) map_pairs=$2; shift 2 ;;
    --keep) work=$2; shift 2 ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

convert=$build/frostwend-convert
literal=$build/frostwend-convert-literal
generate=$build/frostwend-genmission
for tool in "$convert" "$literal" "$generate"; do
    if [ ! -x "$tool" ]; then
        echo "compare.sh: $tool is missing; build the project first (bash scripts/build.sh)" >&2
        exit 2
    fi
done
if [ ! -x /usr/bin/time ]; then
    echo "compare.sh: /usr/bin/time is missing (Debian package 'time')" >&2
    exit 2
fi

if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"

pairs=32767
map_pairs=${map_pairs:-$pairs}
few=100
lines=200000
million=1000000
memory_lines=1560000 # about 100 MB of placed-object lines

# Every set from the same seed, so that a shorter mission is the start of a longer one.
make_set() { # name pairs lines
    mkdir -p "$work/$1"
    local maps=$map_pairs
    if ((maps > $2)); then maps=$2; fi
    "$generate" --pairs "$2" --map-pairs "$maps" --lines "$3" --to summer --seed 1 "$work/$1"
}
echo "Generating missions and tables in $work ..."
make_set big $pairs $lines
make_set few $few $lines
make_set million $pairs $million
make_set fixed $pairs 5
make_set empty $pairs 0
make_set memory $pairs $memory_lines
if ((literal_lines > 0)); then
    make_set sample $pairs "$literal_lines"
else
    cp -r "$work/big" "$work/sample"
fi

now() { date +%s%N; }
# Wall time of one command, in nanoseconds.
time_ns() {
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    echo $((end - start))
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
run_convert() { "$1" --tables "$work/$2" -f -o "$work/$2/out.mis" "$work/$2/mission.mis"; }
run_cat() { cat "$work/$1/mission.mis" >"$work/$1/cat.out"; }
run_cat_sync() { cat "$work/$1/mission.mis" >"$work/$1/cat.out" && sync -d "$work/$1/cat.out"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v op="$2" -v t="$3" 'BEGIN { ok = (op == "<" ? v < t : v >= t); print ok ? "met" : "NOT met" }'; }
megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }

# The rows must not differ: the literal rules' output is the reference.
run_convert "$convert" sample >/dev/null
cp "$work/sample/out.mis" "$work/sample/engine.mis"
run_convert "$literal" sample >/dev/null
if ! cmp -s "$work/sample/out.mis" "$work/sample/engine.mis"; then
    echo "compare.sh: frostwend-convert and the literal rules wrote different missions" >&2
    exit 1
fi

echo "Timing (best of $runs rounds) ..."
# Each round runs every command once, so that a slow spell of the machine weighs on all of them alike;
# each command keeps its best time.
declare -A best_ns
commands=(cat cat_sync big few fixed empty million literal_fixed cat_replace big_replace)
run_named() {
    case "$1" in
    cat | cat_sync | cat_replace) run_"${1%_replace}" big ;;
    big_replace) run_convert "$convert" big ;;
    literal_fixed) run_convert "$literal" fixed ;;
    *) run_convert "$convert" "$1" ;;
    esac
}
# Untimed, before each command: every command writes a new file, as copying to a new name does. Left in
# place, an old output would cost its writer the freeing of its blocks, which on some disks is slow
# (ext4 mounted with `discard` discards them before the call returns), and only if it had reached the
# disk: frostwend-convert's always has, cat's copy of the round before would not yet have. The _replace
# commands time that case on purpose, each over a file of its own that is on the disk.
prepare() {
    case "$1" in
    cat | cat_sync) rm -f "$work/big/cat.out" ;;
    cat_replace) run_cat big && sync -d "$work/big/cat.out" ;;
    big_replace) run_convert "$convert" big >/dev/null ;;
    literal_fixed) rm -f "$work/fixed/out.mis" ;;
    *) rm -f "$work/$1/out.mis" ;;
    esac
}
for ((r = 0; r < runs; r++)); do
    for c in "${commands[@]}"; do
        prepare "$c"
        t=$(time_ns run_named "$c")
        if [ -z "${best_ns[$c]:-}" ] || ((t < best_ns[$c])); then best_ns[$c]=$t; fi
    done
done
t_cat=$(ms "${best_ns[cat]}")
t_cat_sync=$(ms "${best_ns[cat_sync]}")
t_cat_replace=$(ms "${best_ns[cat_replace]}")
t_big_replace=$(ms "${best_ns[big_replace]}")
t_big=$(ms "${best_ns[big]}")
t_few=$(ms "${best_ns[few]}")
t_fixed=$(ms "${best_ns[fixed]}")
t_empty=$(ms "${best_ns[empty]}")
t_index=$(awk -v a="$t_fixed" -v b="$t_empty" 'BEGIN { printf "%.1f", a - b }')
t_million=$(ms "${best_ns[million]}")
t_literal_fixed=$(ms "${best_ns[literal_fixed]}")
t_sample=$(ms "$(time_ns run_convert "$literal" sample)")
if ((literal_lines > 0)); then
    # The literal rules cost the same for every placed-object line, so their time scales with the lines.
    t_literal=$(awk -v s="$t_sample" -v f="$t_literal_fixed" -v n="$lines" -v m="$literal_lines" \
        'BEGIN { printf "%.1f", f + (s - f) * n / m }')
    literal_note="measured on the first $literal_lines lines, scaled to $lines"
else
    t_literal=$t_sample
    literal_note="measured on the whole mission"
fi
rss_kb=$(/usr/bin/time -f %M "$convert" --tables "$work/memory" -f -o "$work/memory/out.mis" \
    "$work/memory/mission.mis" 2>&1 >/dev/null | tail -1)
memory_mb=$(megabytes "$work/memory/mission.mis")

speedup=$(ratio "$t_literal" "$t_big")
vs_cat=$(ratio "$t_big" "$t_cat")
vs_cat_sync=$(ratio "$t_big" "$t_cat_sync")
vs_cat_replace=$(ratio "$t_big_replace" "$t_cat_replace")
vs_few=$(ratio "$t_big" "$t_few")
growth=$(ratio "$t_million" "$t_big")
growth_lines=$(awk -v a="$t_million" -v b="$t_big" -v f="$t_fixed" 'BEGIN { printf "%.2f", (a - f) / (b - f) }')
rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }')
rss_ratio=$(ratio "$rss_mb" "$memory_mb")

cat <<EOF

Mission: $lines placed-object lines ($(megabytes "$work/big/mission.mis") MB), a third of them naming an object
of the tables; objects.lst of $pairs pairs, maps.lst of $map_pairs; winter to summer, objects and map.

Each command writes a new file, except the two that replace one already on the disk.

| run                                         | time (ms) |
|---------------------------------------------|----------:|
| cat copying the mission                     | $t_cat |
| cat, then fdatasync of the copy             | $t_cat_sync |
| cat, replacing a copy on the disk           | $t_cat_replace |
| frostwend-convert, $pairs pairs, replacing its output on the disk | $t_big_replace |
| frostwend-convert, $pairs pairs             | $t_big |
| frostwend-convert, $few pairs               | $t_few |
| frostwend-convert, $pairs pairs, $million lines | $t_million |
| frostwend-convert, $pairs pairs, 5 lines (start-up, tables, index) | $t_fixed |
| frostwend-convert, $pairs pairs, empty mission (start-up, tables) | $t_empty |
| index build (the 5-line run less the empty one)                   | $t_index |
| literal rules, $pairs pairs ($literal_note) | $t_literal |

| target                                                     | measured | |
|------------------------------------------------------------|---------:|---|
| literal rules / frostwend-convert >= 1000                  | $speedup | $(verdict "$speedup" ">=" 1000) |
| frostwend-convert / cat <= 5                               | $vs_cat | $(verdict "$vs_cat" "<" 5.0001) |
| frostwend-convert / (cat + fdatasync), for comparison      | $vs_cat_sync | |
| frostwend-convert / cat, both replacing a file on the disk, for comparison | $vs_cat_replace | |
| $pairs pairs / $few pairs < 1.5                            | $vs_few | $(verdict "$vs_few" "<" 1.5) |
| $million lines / $lines lines, about 5                     | $growth | |
| the same, less the 5-line run's fixed cost                 | $growth_lines | |
| peak memory / mission size < 3 ($memory_mb MB mission, $rss_mb MB peak) | $rss_ratio | $(verdict "$rss_ratio" "<" 3) |
EOF
