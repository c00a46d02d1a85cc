#!/usr/bin/env bash
# Times the walk down chains of 5,000, 10,000 and 20,000 nested folders with
# the console on a terminal (bench/ptyrun, 80 columns: every status line
# shortened to fit) and without one (setsid, console on /dev/null), and
# prints the medians and their ratio. A status line's cost must not grow
# with the depth, or the terminal run grows with its square.
#
# Environment (all optional):
#   BUILD      build folder for vexil and ptyrun (default: build)
#   BENCH_DIR  where the chains live (default: ${TMPDIR:-/tmp}/vexil-bench);
#              made once and kept for later runs
#   DEPTHS     the chains' depths (default: "5000 10000 20000")
#   RUNS       runs of each, the median taken (default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bench=${BENCH_DIR:-${TMPDIR:-/tmp}/vexil-bench}
depths=${DEPTHS:-5000 10000 20000}
runs=${RUNS:-5}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXIL_CHECKS=OFF >/dev/null
cmake --build "$build" --target vexil ptyrun -j8 >/dev/null
vexil=$build/vexil
ptyrun=$build/bench/ptyrun

# A chain of DEPTH folders `d`, made 500 levels at a
# time (a path of 1,000 bytes) to stay below the host's limit on one path.
make_chain() { # DIR DEPTH
    local dir=$1 depth=$2 step=500 made=0 part
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (
        cd "$dir.tmp"
        while [ $made -lt "$depth" ]; do
            n=$(( depth - made < step ? depth - made : step ))
            part=$(printf 'd/%.0s' $(seq "$n"))
            mkdir -p "$part"
            cd "$part"
            made=$((made + n))
        done
    )
    mv "$dir.tmp" "$dir"
}

# The median of RUNS runs of the shell command CMD, in seconds.
median_time() { # CMD
    local i start times=()
    for i in $(seq "$runs"); do
        start=$EPOCHREALTIME
        sh -c "$1"
        times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4f", b - a}')")
    done
    printf '%s\n' "${times[@]}" | sort -g |
        awk '{v[NR] = $1} END {printf "%.2f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

mkdir -p "$bench"
cd "$bench"
echo "| depth | no terminal, s | terminal, s | terminal / none |"
echo "|---|---|---|---|"
for depth in $depths; do
    chain=chain-$depth
    [ -d "$chain" ] || make_chain "$chain" "$depth"
    none=$(median_time "setsid -w '$vexil' '$chain\\*.TXT' >/dev/null 2>&1")
    term=$(median_time "'$ptyrun' '$vexil' '$chain\\*.TXT' >/dev/null 2>&1")
    echo "| $depth | $none | $term | $(awk -v a="$term" -v b="$none" 'BEGIN {printf "%.2f", a / b}') |"
done
echo
echo "$(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
     "$(uname -r), $(df -T "$bench" | awk 'NR == 2 {print $2}') file system; medians of $runs runs"
