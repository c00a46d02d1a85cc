#!/usr/bin/env bash
# Times vexil with its console on a terminal against the same run without
# one, side by side in interleaved rounds, and prints medians and ratios:
#   none      no controlling terminal (bench/ptyrun --no-terminal: the same
#             launch), listing to a file
#   console   the console on a pseudo-terminal (bench/ptyrun, whose reader
#             drains as fast as it can), listing to a file
#   all       console and listing on the pseudo-terminal
#   cat       cat of the same listing bytes to such a terminal: the least
#             that putting the listing on a terminal costs
#   lines     the same bytes written a line at a time (grep --line-buffered)
#             as the listing on a terminal once was: what that alone costs
# at the default threads and on one thread (VEXIL_THREADS=1), on the medium
# tree (build/bench/gentree medium, seed 1) with *.TXT and with *.* (the
# listing outweighs the walk), and on /usr with *.H. The goals: console /
# none at most 1.10; all at most 1.10 x the larger of none and cat (the walk
# and the terminal overlapped). With TMUX_ROWS=1
# the same rows once more inside a detached tmux session (80x24), timed from
# within it (none there: setsid in the same shell).
#
# Environment (all optional):
#   BUILD      build folder for vexil and the bench tools (default: build)
#   BASE       a second vexil to time beside it (e.g. one built at an older
#              commit): its rows are named base-...
#   BENCH_DIR  where the medium tree lives (default: ${TMPDIR:-/tmp}/vexil-bench)
#   ROUNDS     interleaved rounds, the median taken (default 11)
#   CPUS       a taskset CPU list for every run (default: none)
#   TREES      "medium medium-all usr" by default
#   TMUX_ROWS  1: also the tmux rows (default 0)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bench=${BENCH_DIR:-${TMPDIR:-/tmp}/vexil-bench}
rounds=${ROUNDS:-11}
trees=${TREES:-medium medium-all usr}
base=${BASE:-}
tmux_rows=${TMUX_ROWS:-0}
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXIL_CHECKS=OFF >/dev/null
cmake --build "$build" --target vexil gentree ptyrun -j6 >/dev/null
vexil=$build/vexil
ptyrun=$build/bench/ptyrun
gentree=$build/bench/gentree
work=$(mktemp -d)
# A server of its own: another run of this script may be timing beside it.
# It is kept up by an idle session: a server whose last session ended exits,
# and a wait for a run's end would then find none.
tmux_socket=vexil-bench-$$
[ "$tmux_rows" = 1 ] && tmux -L "$tmux_socket" -f /dev/null new-session -d -s idle
trap 'tmux -L "$tmux_socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$bench"
if [[ " $trees " == *" medium"* ]] && [ "$(cut -d: -f1 "$bench/medium.info" 2>/dev/null)" != "medium seed 1" ]; then
    echo "making the medium tree in $bench" >&2
    rm -rf "$bench/medium" "$bench/medium.info"
    "$gentree" medium "$bench/medium" 1 >"$bench/medium.info.new"
    mv "$bench/medium.info.new" "$bench/medium.info"
fi

# One run of ROW with PROGRAM on ARG, its time in seconds on standard output.
run_once() { # ROW PROGRAM ARG
    local row=$1 program=$2 arg=$3 start end
    start=$EPOCHREALTIME
    case $row in
    none) "${pin[@]}" "$ptyrun" --no-terminal --stdout "$work/list" -- "$program" "$arg" 2>/dev/null ;;
    console) "${pin[@]}" "$ptyrun" --stdout "$work/list" -- "$program" "$arg" ;;
    all) "${pin[@]}" "$ptyrun" --terminal-stdio -- "$program" "$arg" ;;
    cat) "${pin[@]}" "$ptyrun" --terminal-stdio -- cat "$work/listing" ;;
    lines) "${pin[@]}" "$ptyrun" --terminal-stdio -- grep --line-buffered '' "$work/listing" ;;
    esac
    end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}

median() { # FILE
    sort -g "$1" | awk '{v[NR] = $1} END {printf "%.4f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# The rows inside tmux: the run is started in the session's window and
# times itself there.
tmux_once() { # ROW PROGRAM ARG THREADS
    local row=$1 program=$2 arg=$3 threads=$4 cmd pinned=
    [ -n "${CPUS:-}" ] && pinned="taskset -c $CPUS "
    case $row in
    none) cmd="${pinned}setsid -w '$program' '$arg' >'$work/list' 2>/dev/null </dev/null" ;;
    console) cmd="${pinned}'$program' '$arg' >'$work/list'" ;;
    all) cmd="${pinned}'$program' '$arg'" ;;
    cat) cmd="${pinned}cat '$work/listing'" ;;
    esac
    rm -f "$work/tmux.time"
    tmux -L "$tmux_socket" new-session -d -x 80 -y 24 -- bash -c \
        "${threads:+export VEXIL_THREADS=$threads;} s=\$EPOCHREALTIME; $cmd; e=\$EPOCHREALTIME;
         awk -v a=\$s -v b=\$e 'BEGIN {printf \"%.4f\\n\", b - a}' >'$work/tmux.time.new';
         mv '$work/tmux.time.new' '$work/tmux.time'; tmux -L '$tmux_socket' wait-for -S done"
    tmux -L "$tmux_socket" wait-for done
    cat "$work/tmux.time"
}

# The all row against cat and against the larger of none and cat (the goal).
all_ratio() { # ALL CAT NONE
    awk -v a="$1" -v c="$2" -v n="$3" 'BEGIN {m = c > n ? c : n; printf "%.2f x cat, %.2f x max(none, cat)", a / c, a / m}'
}

printf '| tree | threads | row | %s median, s | ratio |\n|---|---|---|---|---|\n' "vexil"
for tree in $trees; do
    case $tree in
    medium) cwd=$bench; arg='medium\*.TXT' ;;
    medium-all) cwd=$bench; arg='medium\*.*' ;;
    usr) cwd=/; arg='\usr\*.H' ;;
    esac
    cd "$cwd"
    setsid -w "$vexil" "$arg" >"$work/listing" 2>/dev/null </dev/null
    programs=(vexil)
    [ -n "$base" ] && programs+=(base)
    for threads in default 1; do
        if [ "$threads" = 1 ]; then export VEXIL_THREADS=1; else unset VEXIL_THREADS; fi
        rm -f "$work"/t.*
        for _ in $(seq "$rounds"); do
            for p in "${programs[@]}"; do
                program=$vexil
                [ "$p" = base ] && program=$base
                for row in none console all; do
                    run_once $row "$program" "$arg" >>"$work/t.$p.$row"
                done
            done
            run_once cat "$vexil" "$arg" >>"$work/t.cat"
            run_once lines "$vexil" "$arg" >>"$work/t.lines"
        done
        cat_time=$(median "$work/t.cat")
        for p in "${programs[@]}"; do
            none=$(median "$work/t.$p.none")
            for row in none console all; do
                t=$(median "$work/t.$p.$row")
                case $row in
                all) ratio=$(all_ratio "$t" "$cat_time" "$none") ;;
                *) ratio=$(awk -v a="$t" -v b="$none" 'BEGIN {printf "%.2f x none", a / b}') ;;
                esac
                printf '| %s | %s | %s %s | %s | %s |\n' "$tree" "$threads" "$p" "$row" "$t" "$ratio"
            done
        done
        printf '| %s | %s | cat of the listing | %s | 1.00 |\n' "$tree" "$threads" "$cat_time"
        lines_time=$(median "$work/t.lines")
        printf '| %s | %s | the listing a line at a time | %s | %s |\n' "$tree" "$threads" "$lines_time" \
            "$(awk -v a="$lines_time" -v b="$cat_time" 'BEGIN {printf "%.2f x cat", a / b}')"
        if [ "$tmux_rows" = 1 ]; then
            rm -f "$work"/m.*
            tthreads=${VEXIL_THREADS:-}
            for _ in $(seq "$rounds"); do
                for p in "${programs[@]}"; do
                    program=$vexil
                    [ "$p" = base ] && program=$base
                    for row in none console all; do
                        tmux_once $row "$program" "$arg" "$tthreads" >>"$work/m.$p.$row"
                    done
                done
                tmux_once cat "$vexil" "$arg" "$tthreads" >>"$work/m.cat"
            done
            tcat=$(median "$work/m.cat")
            for p in "${programs[@]}"; do
                none=$(median "$work/m.$p.none")
                for row in none console all; do
                    t=$(median "$work/m.$p.$row")
                    case $row in
                    all) ratio=$(all_ratio "$t" "$tcat" "$none") ;;
                    *) ratio=$(awk -v a="$t" -v b="$none" 'BEGIN {printf "%.2f x none", a / b}') ;;
                    esac
                    printf '| %s | %s | tmux %s %s | %s | %s |\n' "$tree" "$threads" "$p" "$row" "$t" "$ratio"
                done
            done
            printf '| %s | %s | tmux cat of the listing | %s | 1.00 |\n' "$tree" "$threads" "$tcat"
        fi
    done
done
