#!/usr/bin/env bash
# Times vexil against the floor walker (one thread, and its parallel form on
# 8 threads, output unordered), bfs, GNU find and fd on seeded trees
# (warm cache, interleaved rounds of hyperfine, medians), prints the times as
# ratios to the floor, the peak resident memory on the medium and wide trees,
# and plots the time per entry against tree size to docs/perf-per-entry.png.
# Installs what it needs from Debian.
#
# Environment (all optional):
#   BUILD      build folder for vexil and the bench tools (default: build)
#   BENCH_DIR  where the trees live (default: ${TMPDIR:-/tmp}/vexil-bench);
#              made once per seed and kept for later runs
#   SEED       tree seed (default 1)
#   ROUNDS     interleaved rounds (default 5); RUNS: runs per round (default 3)
#   PLOT       where the plot goes (default: docs/perf-per-entry.png)
#   SERIES=0   skips the small and large trees (no plot)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bench=${BENCH_DIR:-${TMPDIR:-/tmp}/vexil-bench}
seed=${SEED:-1}
rounds=${ROUNDS:-5}
runs=${RUNS:-3}
plot=${PLOT:-$root/docs/perf-per-entry.png}
series=${SERIES:-1}

# --- what it needs -----------------------------------------------------------
"$root/scripts/deps.sh" bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vexil gentree floor pfloor ptyrun -j"$(nproc)" >/dev/null
vexil=$build/vexil
floor=$build/bench/floor
pfloor=$build/bench/pfloor
ptyrun=$build/bench/ptyrun
gentree=$build/bench/gentree

# --- trees -------------------------------------------------------------------
trees=(medium wide)
# The empty tree times each tool's start-up, taken off the per-entry figures.
[ "$series" = 1 ] && trees=(empty small medium large wide)
mkdir -p "$bench"
cd "$bench"
declare -A entries
for t in "${trees[@]}"; do
    if [ "$t" = empty ]; then
        mkdir -p empty
        entries[$t]=0
        continue
    fi
    if [ "$(cat "$t.info" 2>/dev/null | cut -d: -f1)" != "$t seed $seed" ]; then
        echo "making the $t tree (seed $seed) in $bench" >&2
        rm -rf "$t" "$t.info"
        "$gentree" "$t" "$t" "$seed" > "$t.info.new"
        mv "$t.info.new" "$t.info"
    fi
    # "medium seed 1: 300191 entries (...)"
    entries[$t]=$(sed 's/.*: \([0-9]*\) entries.*/\1/' "$t.info")
    cat "$t.info" >&2
done

# --- the work, one command per tool --------------------------------------------
# Every tool lists the *.txt entries of the tree into a file. vexil runs with
# no controlling terminal (its console is standard error, sent to /dev/null),
# and once more with a pseudo-terminal as its console, status line and key
# test live. fd prints names only; the others print size and date as well.
fmt='%f %s %TY-%Tm-%Td %TH:%TM %h\n'
tools=(floor pfloor-8 floor-two-passes vexil vexil-pty bfs find fd)
command_for() {  # tool tree
    local tool=$1 t=$2 out=$bench/out
    case $tool in
    floor) echo "$floor $t > $out/floor.txt" ;;
    pfloor-8) echo "$pfloor -j 8 $t > $out/pfloor.txt" ;;
    floor-two-passes) echo "$floor --two-passes $t > $out/floor2.txt" ;;
    vexil) echo "setsid -w $vexil '$t\\*.TXT' > $out/vexil.txt 2>/dev/null" ;;
    vexil-pty) echo "$ptyrun $vexil '$t\\*.TXT' > $out/vexil-pty.txt 2>/dev/null" ;;
    bfs) echo "bfs $t -iname '*.txt' -printf '$fmt' > $out/bfs.txt" ;;
    find) echo "find $t -iname '*.txt' -printf '$fmt' > $out/find.txt" ;;
    fd) echo "fdfind -j1 -u --color never -e txt . $t > $out/fd.txt" ;;
    esac
}
mkdir -p out times
rm -f times/*.json

# Each tool must find the same matches, or the figures compare nothing.
for t in medium wide; do
    for tool in "${tools[@]}"; do
        sh -c "$(command_for "$tool" "$t")"
    done
    n=$(wc -l < out/floor.txt)
    for f in pfloor floor2 vexil vexil-pty bfs find fd; do
        m=$(wc -l < "out/$f.txt")
        if [ "$m" != "$n" ]; then
            echo "compare.sh: $f lists $m lines on $t, the floor $n" >&2
            exit 1
        fi
    done
    echo "$t: every tool lists $n matches" >&2
done

# --- timing --------------------------------------------------------------------
for r in $(seq 1 "$rounds"); do
    for t in "${trees[@]}"; do
        args=()
        for tool in "${tools[@]}"; do
            args+=(-n "$tool" "$(command_for "$tool" "$t")")
        done
        echo "round $r/$rounds: $t" >&2
        hyperfine --style none -w 1 -r "$runs" --export-json "times/$t-$r.json" "${args[@]}" >/dev/null
    done
done

# The median of every run of `tool` on tree `t`, in seconds.
median() {
    jq -r --arg c "$1" '.results[] | select(.command == $c) | .times[]' times/"$2"-*.json |
        sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
declare -A med
for t in "${trees[@]}"; do
    for tool in "${tools[@]}"; do
        med[$tool,$t]=$(median "$tool" "$t")
    done
done

# --- memory --------------------------------------------------------------------
declare -A rss
for t in medium wide; do
    for tool in "${tools[@]}"; do
        cmd=$(command_for "$tool" "$t")
        if [ "$tool" = vexil-pty ]; then
            rss[$tool,$t]=$("$ptyrun" -m "$vexil" "$t\\*.TXT" 2>&1 >/dev/null | tail -1)
        else
            rss[$tool,$t]=$( { /usr/bin/time -f '%M' sh -c "exec $cmd" ; } 2>&1 >/dev/null | tail -1)
        fi
    done
done

# --- report ----------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ms() { awk -v a="$1" 'BEGIN {printf "%.0f", a * 1000}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
{
    echo "| work | medium, ms | medium, x floor | wide, ms | wide, x floor | peak RSS medium, MiB | peak RSS wide, MiB |"
    echo "|---|---|---|---|---|---|---|"
    for tool in "${tools[@]}"; do
        echo "| $tool | $(ms "${med[$tool,medium]}") | $(ratio "${med[$tool,medium]}" "${med[floor,medium]}")" \
             "| $(ms "${med[$tool,wide]}") | $(ratio "${med[$tool,wide]}" "${med[floor,wide]}")" \
             "| $(mib "${rss[$tool,medium]}") | $(mib "${rss[$tool,wide]}") |"
    done
    echo
    for t in medium wide; do
        echo "vexil on $t: $(ratio "${med[vexil,$t]}" "${med[bfs,$t]}") x bfs," \
             "$(ratio "${med[vexil,$t]}" "${med[find,$t]}") x GNU find," \
             "$(ratio "${med[vexil,$t]}" "${med[fd,$t]}") x fd;" \
             "the console on a terminal adds" \
             "$(awk -v a="${med[vexil-pty,$t]}" -v b="${med[vexil,$t]}" 'BEGIN {printf "%.0f", (a / b - 1) * 100}') %"
    done
    if [ "$series" = 1 ]; then
        echo
        echo "start-up (an empty directory), ms: $(for tool in "${tools[@]}"; do printf '%s %s; ' "$tool" "$(ms "${med[$tool,empty]}")"; done)"
    fi
    echo
    echo "$(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
         "$(uname -r), $(df -T "$bench" | awk 'NR == 2 {print $2}') file system;" \
         "$rounds rounds of $runs runs, medians; seed $seed"
} | tee "$bench/results.md"

if [ "$series" = 1 ]; then
    # Nanoseconds per entry walked, for each tool, against the tree's size;
    # the tool's start-up (its time on an empty directory) taken off first.
    {
        echo "entries ${tools[*]}"
        for t in small medium large; do
            line=${entries[$t]}
            for tool in "${tools[@]}"; do
                line+=" $(awk -v s="${med[$tool,$t]}" -v e="${med[$tool,empty]}" -v n="${entries[$t]}" \
                    'BEGIN {printf "%.1f", (s - e) * 1e9 / n}')"
            done
            echo "$line"
        done
    } > per-entry.dat
    echo
    echo "time per entry, ns (start-up taken off):"
    cat per-entry.dat
    mkdir -p "$(dirname "$plot")"
    gnuplot <<EOF
set terminal pngcairo size 900,560 font ",11"
set output "$plot"
set title "Time per entry walked, listing *.txt (warm cache, medians, start-up taken off)"
set xlabel "entries in the tree"
set ylabel "ns per entry"
set logscale x
set xrange [6e3:1.6e6]
set xtics ("10k" 1e4, "30k" 3e4, "100k" 1e5, "300k" 3e5, "1M" 1e6)
set yrange [0:*]
set key outside right
set grid
plot for [i=2:$(( ${#tools[@]} + 1 ))] "per-entry.dat" using 1:i with linespoints lw 2 title columnhead(i)
EOF
    echo "plot: $plot"
fi
