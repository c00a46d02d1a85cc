#!/usr/bin/env bash
# Times vexil (at its default threads and on one thread) against the floor
# walker (one thread, and its parallel form, output unordered), bfs, GNU find
# and fd (its default threads and one thread) on seeded trees: warm cache,
# and, as root, with the page cache dropped before each run (cold); in
# interleaved rounds of hyperfine, medians. Prints the times as ratios to the
# floor, to the parallel floor and to fd, the peak resident memory on the
# medium and wide trees, sweeps the thread count of vexil and of the parallel
# floor (plotted to docs/perf-threads.png), and plots the time per entry
# against tree size to docs/perf-per-entry.png. Installs what it needs from
# Debian.
#
# With arguments it measures only the goals named, each alone, in a few
# minutes (bench/goals.sh has them; --goals runs every one):
#   --medium  warm medium tree: vexil (*.TXT and *.*) against the parallel
#             floor at 8 threads, quiet and with 6 processors busy;
#             VEXIL_THREADS=1 against BASELINE
#   --procs   1 and 2 processors (taskset): default threads against
#             VEXIL_THREADS=1, warm; --cold adds the cold runs (root), and
#             the parallel floor on the same 2 processors
#   --slow    the trees of SLOW served by bench/slowfs with a delay per
#             request: vexil against the parallel floor at its best thread
#             count and against fd
#   --chain   the 20,000-level chains (chain-20000, one line of listing,
#             and chainlist-20000, a line every 100 levels): vexil (default
#             and one thread) and bfs
#   --depth   both kinds of chain at 5,000, 10,000, 20,000 and 40,000
#             levels: the time a level, and vexil against bfs
#   --sweep   the thread count: VEXIL_THREADS=N and the parallel floor at N
#             on 2, 4, 8 and all processors (taskset), warm medium tree;
#             --cold adds the cold runs
#   --rss     peak resident memory (bench/peakrss) on every bench tree and
#             on a FUSE tree of 64 folders of 30,000 names of 240 bytes
#
# Environment (all optional):
#   BUILD      build folder for vexil and the bench tools (default: build)
#   BENCH_DIR  where the trees live (default: ${TMPDIR:-/tmp}/vexil-bench);
#              made once per seed and kept for later runs
#   SEED       tree seed (default 1)
#   ROUNDS     interleaved warm rounds (default 5); RUNS: runs per round
#              (default 3)
#   BASELINE   a git revision: vexil built at it (Release, in a temporary
#              worktree) is timed beside today's as vexil-base (default: none)
#   COLD=0     skips the cold rows (they need root and a writable
#              /proc/sys/vm/drop_caches); COLD_ROUNDS (default 3) rounds of
#              COLD_RUNS (default 1) runs each
#   THREADS_SWEEP=0  skips the thread sweep on the medium tree
#   THREADS_PLOT     where its plot goes (default: docs/perf-threads.png)
#   PLOT       where the per-entry plot goes (default: docs/perf-per-entry.png)
#   SERIES=0   skips the small and large trees (no per-entry plot)
#   JOBS       parallel jobs of the builds (default 8)
#   SLOW       --slow's trees and delays in ms (default "medium:0.2 small:2");
#              SLOW_ROUNDS (default 3) rounds of SLOW_RUNS (default 1) runs
set -euo pipefail
modes=() with_cold=0
for arg in "$@"; do
    case $arg in
    --medium | --procs | --slow | --chain | --depth | --rss | --sweep) modes+=("${arg#--}") ;;
    --goals) modes+=(medium procs slow chain depth rss) ;;
    --cold) with_cold=1 ;;
    *) echo "usage: compare.sh [--medium] [--procs [--cold]] [--slow] [--chain] [--depth] [--rss] [--sweep [--cold]] [--goals]" >&2
       exit 2 ;;
    esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bench=${BENCH_DIR:-${TMPDIR:-/tmp}/vexil-bench}
seed=${SEED:-1}
rounds=${ROUNDS:-5}
runs=${RUNS:-3}
plot=${PLOT:-$root/docs/perf-per-entry.png}
series=${SERIES:-1}
baseline=${BASELINE:-}
cold=${COLD:-1}
cold_rounds=${COLD_ROUNDS:-3}
cold_runs=${COLD_RUNS:-1}
sweep=${THREADS_SWEEP:-1}
threads_plot=${THREADS_PLOT:-$root/docs/perf-threads.png}
jobs=${JOBS:-8}
# A run of goals is cold only when asked.
[ ${#modes[@]} -gt 0 ] && cold=$with_cold
counts=(1 2 4 8 12 16 24 32)
drop='sync; echo 3 > /proc/sys/vm/drop_caches'
# The row `vexil` is vexil at its default thread count, whatever the caller set.
unset VEXIL_THREADS
started=$(date +%s)

# --- what it needs -----------------------------------------------------------
"$root/scripts/deps.sh" bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXIL_CHECKS=OFF >/dev/null
cmake --build "$build" --target vexil gentree floor pfloor ptyrun peakrss -j"$jobs" >/dev/null
case " ${modes[*]} " in *" slow "*) cmake --build "$build" --target slowfs -j"$jobs" >/dev/null ;; esac
vexil=$build/vexil
floor=$build/bench/floor
pfloor=$build/bench/pfloor
ptyrun=$build/bench/ptyrun
peakrss=$build/bench/peakrss
gentree=$build/bench/gentree
# The commit measured, for the report; a tree that is no git checkout says so.
if commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null); then
    git -C "$root" diff --quiet HEAD -- || commit+=" (with changes not committed)"
else
    commit="unknown (not a git checkout)"
fi

tmp=$(mktemp -d)
cleanup() {
    if [ -d "$tmp/base" ]; then
        git -C "$root" worktree remove --force "$tmp/base" || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# The baseline's vexil, built in a worktree of its own that goes as soon as
# the program is out of it.
base_rev=
if [ -n "$baseline" ]; then
    base_rev=$(git -C "$root" rev-parse --short "$baseline^{commit}")
    echo "building vexil at $base_rev (BASELINE=$baseline)" >&2
    git -C "$root" worktree add -q --detach "$tmp/base" "$base_rev"
    cmake -S "$tmp/base" -B "$tmp/base-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$tmp/base-build" --target vexil -j"$jobs" >/dev/null
    cp "$tmp/base-build/vexil" "$tmp/vexil-base"
    git -C "$root" worktree remove --force "$tmp/base"
    rm -rf "$tmp/base-build"
fi

# Cold runs drop the page cache, which only root may do, and not in every
# container: tried once here.
cold_ok=0 cold_why=
if [ ${#modes[@]} -gt 0 ] && [ "$with_cold" = 0 ]; then
    cold_why="--cold was not given"
elif [ "$cold" = 0 ]; then
    cold_why="COLD=0 was given"
elif [ "$(id -u)" -ne 0 ]; then
    cold_why="dropping the page cache needs root"
elif ! sh -c "$drop" 2>/dev/null; then
    cold_why="/proc/sys/vm/drop_caches cannot be written here"
else
    cold_ok=1
fi

# --- trees -------------------------------------------------------------------
mkdir -p "$bench"
cd "$bench"
declare -A entries
# Makes tree `t` (a preset of gentree, or empty) unless it is there for this
# seed already, and takes its count of entries.
make_tree() {  # t
    local t=$1
    if [ "$t" = empty ]; then
        mkdir -p empty
        entries[$t]=0
        return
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
}

# --- the work, one command per tool --------------------------------------------
# Every tool lists the *.txt entries of the tree into out/TOOL.txt. vexil runs
# with no controlling terminal (its console is standard error, sent to
# /dev/null), and once more with a pseudo-terminal as its console, status line
# and key test live. vexil-N and pfloor-N run on N threads. fd prints names
# only; the others print size and date as well.
fmt='%f %s %TY-%Tm-%Td %TH:%TM %h\n'
tools=(floor pfloor-8 floor-two-passes vexil vexil-1)
[ -n "$baseline" ] && tools+=(vexil-base)
tools+=(vexil-pty bfs find fd fd-1)
cold_tools=(floor pfloor-8 pfloor-32 vexil vexil-1)
[ -n "$baseline" ] && cold_tools+=(vexil-base)
cold_tools+=(bfs find fd)
command_for() {  # tool tree
    local tool=$1 t=$2 out=$bench/out/$1.txt
    case $tool in
    # cpuN:TOOL: TOOL on the first N processors only.
    cpu[0-9]*:*) local n=${tool%%:*}
        echo "taskset -c 0-$(( ${n#cpu} - 1 )) $(command_for "${tool#*:}" "$t")" ;;
    floor) echo "$floor $t > $out" ;;
    pfloor-[0-9]*) echo "$pfloor -j ${tool#pfloor-} $t > $out" ;;
    floor-two-passes) echo "$floor --two-passes $t > $out" ;;
    vexil) echo "setsid -w $vexil '$t\\*.TXT' > $out 2>/dev/null" ;;
    # vexil-all, vexil-all-N: every name (*.*), at the default threads or N.
    vexil-all) echo "setsid -w $vexil '$t\\*.*' > $out 2>/dev/null" ;;
    vexil-all-[0-9]*) echo "env VEXIL_THREADS=${tool#vexil-all-} setsid -w $vexil '$t\\*.*' > $out 2>/dev/null" ;;
    vexil-base) echo "setsid -w $tmp/vexil-base '$t\\*.TXT' > $out 2>/dev/null" ;;
    vexil-base-1) echo "env VEXIL_THREADS=1 setsid -w $tmp/vexil-base '$t\\*.TXT' > $out 2>/dev/null" ;;
    vexil-pty) echo "$ptyrun $vexil '$t\\*.TXT' > $out 2>/dev/null" ;;
    vexil-[0-9]*) echo "env VEXIL_THREADS=${tool#vexil-} setsid -w $vexil '$t\\*.TXT' > $out 2>/dev/null" ;;
    bfs) echo "bfs $t -iname '*.txt' -printf '$fmt' > $out" ;;
    find) echo "find $t -iname '*.txt' -printf '$fmt' > $out" ;;
    fd) echo "fdfind -u --color never -e txt . $t > $out" ;;
    fd-1) echo "fdfind -j1 -u --color never -e txt . $t > $out" ;;
    esac
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ms() { awk -v a="$1" 'BEGIN {printf "%.0f", a * 1000}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%+.1f", (a / b - 1) * 100}'; }

# hyperfine arguments naming and running each tool on a tree.
args_for() {  # tree tool...
    local t=$1 tool
    shift
    args=()
    for tool in "$@"; do
        args+=(-n "$tool" "$(command_for "$tool" "$t")")
    done
}

# The median of every run of `tool` in the files times/SET-ROUND.json, in
# seconds: the round a number, so that the set "medium" leaves out the set
# "medium-busy" (and "procs", "procs-cold").
median() {  # tool set
    jq -r --arg c "$1" '.results[] | select(.command == $c) | .times[]' times/"$2"-[0-9]*.json |
        sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
mkdir -p out times
rm -f out/*.txt times/*.json

if [ ${#modes[@]} -gt 0 ]; then
    source "$root/bench/goals.sh"
    for mode in "${modes[@]}"; do
        "goal_$mode"
    done
    goals_footer
    exit 0
fi

trees=(medium wide)
# The empty tree times each tool's start-up, taken off the per-entry figures.
[ "$series" = 1 ] && trees=(empty small medium large wide)
for t in "${trees[@]}"; do
    make_tree "$t"
done

# Each tool must find the same matches, or the figures compare nothing; and
# vexil must write the same bytes on every thread count (and as the baseline).
check_tools=("${tools[@]}" pfloor-32)
for n in "${counts[@]}"; do
    [ "$n" = 1 ] || check_tools+=("vexil-$n")
done
for t in medium wide; do
    for tool in "${check_tools[@]}"; do
        sh -c "$(command_for "$tool" "$t")"
    done
    n=$(wc -l < out/floor.txt)
    # vexil matches 8.3 keys: also a name whose extension after its first dot
    # begins with txt (a.txt.gz), which the others' *.txt leaves out.
    base_same=$base_rev
    n83=$(find "$t" \( -iregex '.*\.txt[^./]*' -o -iregex '.*/[^./]*\.txt[^/]*' \) | wc -l)
    for tool in "${check_tools[@]}"; do
        m=$(wc -l < "out/$tool.txt") want=$n
        case $tool in vexil*) want=$n83 ;; esac
        if [ "$m" != "$want" ]; then
            echo "compare.sh: $tool lists $m lines on $t, $want expected" >&2
            exit 1
        fi
        cmp -s out/vexil-1.txt "out/$tool.txt" && continue
        case $tool in
        vexil-base) # may predate a change of the listing: said, not fatal
            echo "compare.sh: note: vexil-base does not write what vexil-1 writes on $t" >&2
            base_same= ;;
        vexil*)
            echo "compare.sh: $tool does not write what vexil-1 writes on $t" >&2
            exit 1 ;;
        esac
    done
    echo "$t: every tool lists $n matches (vexil $n83 by its 8.3 keys)," \
         "vexil the same bytes at ${counts[*]} threads and by default${base_same:+, and as at $base_same}" >&2
done

# --- timing --------------------------------------------------------------------
for r in $(seq 1 "$rounds"); do
    for t in "${trees[@]}"; do
        args_for "$t" "${tools[@]}"
        echo "round $r/$rounds: $t" >&2
        hyperfine --style none -w 1 -r "$runs" --export-json "times/warm-$t-$r.json" "${args[@]}" >/dev/null
    done
done
if [ "$cold_ok" = 1 ]; then
    for r in $(seq 1 "$cold_rounds"); do
        for t in medium wide; do
            args_for "$t" "${cold_tools[@]}"
            echo "cold round $r/$cold_rounds: $t" >&2
            hyperfine --style none -w 0 -r "$cold_runs" --prepare "$drop" \
                --export-json "times/cold-$t-$r.json" "${args[@]}" >/dev/null
        done
    done
fi
sweep_tools=()
for n in "${counts[@]}"; do sweep_tools+=("vexil-$n" "pfloor-$n"); done
if [ "$sweep" = 1 ]; then
    args_for medium "${sweep_tools[@]}"
    for r in $(seq 1 "$rounds"); do
        echo "thread sweep, round $r/$rounds: medium" >&2
        hyperfine --style none -w 1 -r "$runs" --export-json "times/sweep-warm-medium-$r.json" "${args[@]}" >/dev/null
    done
    if [ "$cold_ok" = 1 ]; then
        for r in $(seq 1 "$cold_rounds"); do
            echo "thread sweep, cold round $r/$cold_rounds: medium" >&2
            hyperfine --style none -w 0 -r "$cold_runs" --prepare "$drop" \
                --export-json "times/sweep-cold-medium-$r.json" "${args[@]}" >/dev/null
        done
    fi
fi

declare -A med cmed smed
for t in "${trees[@]}"; do
    for tool in "${tools[@]}"; do
        med[$tool,$t]=$(median "$tool" "warm-$t")
    done
done
if [ "$cold_ok" = 1 ]; then
    for t in medium wide; do
        for tool in "${cold_tools[@]}"; do
            cmed[$tool,$t]=$(median "$tool" "cold-$t")
        done
    done
fi
if [ "$sweep" = 1 ]; then
    for tool in "${sweep_tools[@]}"; do
        smed[$tool,warm]=$(median "$tool" sweep-warm-medium)
        if [ "$cold_ok" = 1 ]; then
            smed[$tool,cold]=$(median "$tool" sweep-cold-medium)
        fi
    done
fi

# --- memory --------------------------------------------------------------------
declare -A rss
for t in medium wide; do
    for tool in "${tools[@]}" vexil-32; do
        cmd=$(command_for "$tool" "$t")
        if [ "$tool" = vexil-pty ]; then
            rss[$tool,$t]=$("$ptyrun" "$peakrss" "$vexil" "$t\\*.TXT" 2>&1 >/dev/null |
                sed -n 's/^peak-rss-kib //p')
        else
            rss[$tool,$t]=$( { /usr/bin/time -f '%M' sh -c "exec $cmd" ; } 2>&1 >/dev/null | tail -1)
        fi
    done
done

# --- report ----------------------------------------------------------------------
{
    echo "warm cache, console not a terminal (vexil-pty: on a pseudo-terminal):"
    echo
    echo "| work | medium, ms | medium, x floor | medium, x pfloor-8 | wide, ms | wide, x floor | wide, x pfloor-8 | peak RSS medium, MiB | peak RSS wide, MiB |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for tool in "${tools[@]}"; do
        line="| $tool"
        for t in medium wide; do
            line+=" | $(ms "${med[$tool,$t]}") | $(ratio "${med[$tool,$t]}" "${med[floor,$t]}")"
            line+=" | $(ratio "${med[$tool,$t]}" "${med[pfloor-8,$t]}")"
        done
        echo "$line | $(mib "${rss[$tool,medium]}") | $(mib "${rss[$tool,wide]}") |"
    done
    echo
    for t in medium wide; do
        echo "vexil on $t: $(ratio "${med[vexil,$t]}" "${med[pfloor-8,$t]}") x pfloor-8, the parallel floor" \
             "at 8 threads (goal at most 1.5);" \
             "$(ratio "${med[vexil,$t]}" "${med[fd,$t]}") x fd at its default threads," \
             "$(ratio "${med[vexil,$t]}" "${med[fd-1,$t]}") x fd-1," \
             "$(ratio "${med[vexil,$t]}" "${med[bfs,$t]}") x bfs," \
             "$(ratio "${med[vexil,$t]}" "${med[find,$t]}") x GNU find;" \
             "the console on a terminal adds $(percent "${med[vexil-pty,$t]}" "${med[vexil,$t]}") %"
    done
    for t in medium wide; do
        if [ -n "$baseline" ]; then
            echo "vexil-1 on $t: $(percent "${med[vexil-1,$t]}" "${med[vexil-base,$t]}") % against vexil-base" \
                 "(vexil at $base_rev) (goal within 3 %); $(ratio "${med[vexil-1,$t]}" "${med[floor,$t]}") x floor"
        else
            echo "vexil-1 on $t: $(ratio "${med[vexil-1,$t]}" "${med[floor,$t]}") x floor" \
                 "(BASELINE=<rev> times the single-thread build at rev beside it)"
        fi
    done
    echo "peak RSS of vexil: $(mib "${rss[vexil,medium]}") MiB on medium, $(mib "${rss[vexil,wide]}") MiB on wide" \
         "(goal at most 32 MiB); at VEXIL_THREADS=32: $(mib "${rss[vexil-32,medium]}") and" \
         "$(mib "${rss[vexil-32,wide]}") MiB"
    if [ "$series" = 1 ]; then
        echo
        echo "start-up (an empty directory), ms: $(for tool in "${tools[@]}"; do printf '%s %s; ' "$tool" "$(ms "${med[$tool,empty]}")"; done)"
    fi
    echo
    if [ "$cold_ok" = 1 ]; then
        echo "cold: page cache dropped before each run ($cold_rounds rounds of $cold_runs runs, medians):"
        echo
        echo "| work | medium cold, ms | medium, x fd | wide cold, ms | wide, x fd |"
        echo "|---|---|---|---|---|"
        for tool in "${cold_tools[@]}"; do
            echo "| $tool | $(ms "${cmed[$tool,medium]}") | $(ratio "${cmed[$tool,medium]}" "${cmed[fd,medium]}")" \
                 "| $(ms "${cmed[$tool,wide]}") | $(ratio "${cmed[$tool,wide]}" "${cmed[fd,wide]}") |"
        done
        echo
        echo "vexil on a cold tree: $(ratio "${cmed[vexil,medium]}" "${cmed[fd,medium]}") x fd on medium," \
             "$(ratio "${cmed[vexil,wide]}" "${cmed[fd,wide]}") x fd on wide (goal at most 0.75)"
    else
        echo "cold rows skipped: $cold_why"
    fi
    echo
    echo "$(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
         "$(uname -r), $(df -T "$bench" | awk 'NR == 2 {print $2}') file system;" \
         "warm: $rounds rounds of $runs runs, medians; seed $seed; commit $commit;" \
         "load average at the end $(cut -d' ' -f1-3 /proc/loadavg); $(( ($(date +%s) - started + 30) / 60 )) min"
} | tee "$bench/results.md"

if [ "$sweep" = 1 ]; then
    # Medians in ms against the thread count, on the medium tree.
    {
        echo "threads vexil-warm pfloor-warm vexil-cold pfloor-cold"
        for n in "${counts[@]}"; do
            line="$n $(ms "${smed[vexil-$n,warm]}") $(ms "${smed[pfloor-$n,warm]}")"
            if [ "$cold_ok" = 1 ]; then
                line+=" $(ms "${smed[vexil-$n,cold]}") $(ms "${smed[pfloor-$n,cold]}")"
            else
                line+=" ? ?"
            fi
            echo "$line"
        done
    } > threads.dat
    {
        echo
        echo "thread sweep on medium, medians in ms (VEXIL_THREADS=N, pfloor -j N):"
        cat threads.dat
    } | tee -a "$bench/results.md"
    # fd at its default threads, as a line to read the sweep against; warm
    # and cold side by side when the cold runs were made.
    mkdir -p "$(dirname "$threads_plot")"
    plot_panel() {  # column, fd's median in s, more to plot
        echo "plot \"threads.dat\" using 1:$1 with linespoints lw 2 title \"vexil\"," \
             "\"\" using 1:$(( $1 + 1 )) with linespoints lw 2 title \"pfloor\"," \
             "$(ms "$2") with lines dt 2 lw 2 title \"fd, default threads\"${3:-}"
    }
    {
        echo 'set xlabel "threads (VEXIL_THREADS=N, pfloor -j N)"'
        echo 'set ylabel "ms, median"'
        echo 'set logscale x 2'
        echo 'set xrange [0.8:40]'
        echo 'set xtics (1, 2, 4, 8, 12, 16, 24, 32)'
        echo 'set yrange [0:*]'
        echo 'set grid'
        echo 'set key below'
        if [ "$cold_ok" = 1 ]; then
            echo 'set terminal pngcairo noenhanced size 1200,560 font ",11"'
            echo "set output \"$threads_plot\""
            echo 'set multiplot layout 1,2 title "Listing *.txt on the medium tree against the thread count"'
            echo 'set title "warm cache"'
            plot_panel 2 "${med[fd,medium]}"
            echo 'set title "cold: page cache dropped before each run"'
            plot_panel 4 "${cmed[fd,medium]}" ", $(ms "${cmed[fd,medium]}") * 0.75 with lines dt 3 lw 2 title \"0.75 x fd\""
            echo 'unset multiplot'
        else
            echo 'set terminal pngcairo noenhanced size 700,560 font ",11"'
            echo "set output \"$threads_plot\""
            echo 'set title "Listing *.txt on the medium tree against the thread count (warm cache)"'
            plot_panel 2 "${med[fd,medium]}"
        fi
    } | gnuplot
    echo "plot: $threads_plot"
fi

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
# Eight colours come round again: the later lines dashed.
plot for [i=2:9] "per-entry.dat" using 1:i with linespoints lw 2 title columnhead(i), \
     for [i=10:$(( ${#tools[@]} + 1 ))] "per-entry.dat" using 1:i with linespoints lw 2 dt 2 title columnhead(i)
EOF
    echo "plot: $plot"
fi
