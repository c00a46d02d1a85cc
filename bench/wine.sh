#!/usr/bin/env bash
# Times vexil.exe under Wine on one thread: on the medium tree against Wine's
# own "cmd /c dir /s /b" and against the Linux build (VEXIL_THREADS=1) on the
# same tree, with Wine's own cost (a program that does nothing) beside them;
# then on flat directories of 1,000 to 30,000 folders (cmd's dir beside it).
# vexil.exe is also held to 1 and 2 processors (taskset; Wine's server is not). Every run lists the
# *.txt entries with no console (standard output and error to /dev/null), in
# interleaved rounds; prints medians and ratios, and the size of vexil.exe.
#
# Environment (all optional):
#   BUILD      build folder with -DVEXIL_WINDOWS=ON (default: build); its
#              windows/ holds vexil.exe and the test programs
#   BENCH_DIR  where the trees live (default: ${TMPDIR:-/tmp}/vexil-bench),
#              shared with compare.sh; the prefix is made there once
#   SEED       tree seed (default 1)
#   ROUNDS     interleaved rounds (default 5)
#   FLAT       the flat directories' sizes (default "1000 3000 10000 30000")
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
bench=${BENCH_DIR:-${TMPDIR:-/tmp}/vexil-bench}
seed=${SEED:-1}
rounds=${ROUNDS:-5}
flat_sizes=${FLAT:-1000 3000 10000 30000}
exe=$build/windows/vexil.exe
nothing=$build/windows/tests/windows/tools/setattr.exe # no arguments: does nothing
for f in "$build/vexil" "$build/bench/gentree" "$exe" "$nothing"; do
    if [ ! -x "$f" ]; then
        echo "wine.sh: $f is missing (cmake -DVEXIL_WINDOWS=ON -DBUILD_TESTING=ON, then build)" >&2
        exit 1
    fi
done
command -v wine >/dev/null || { echo "wine.sh: Wine is missing (scripts/deps.sh test)" >&2; exit 1; }

mkdir -p "$bench"
cd "$bench"
if [ "$(cut -d: -f1 medium.info 2>/dev/null)" != "medium seed $seed" ]; then
    echo "making the medium tree (seed $seed) in $bench" >&2
    rm -rf medium medium.info
    "$build/bench/gentree" medium medium "$seed" >medium.info.new
    mv medium.info.new medium.info
fi
cat medium.info >&2
for n in $flat_sizes; do
    if [ ! -d "flat-$n" ]; then
        mkdir -p "flat-$n.new"
        (cd "flat-$n.new" && seq -f 'd%06g' 1 "$n" | xargs mkdir)
        mv "flat-$n.new" "flat-$n"
    fi
done

# A prefix of its own, booted once, with one server kept for the whole run so
# that no run pays for starting Wine's services; drive D is the bench folder.
export WINEPREFIX=$bench/wine-prefix WINEDEBUG=-all TZ=UTC LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "booting the Wine prefix $WINEPREFIX" >&2
    timeout 300 wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
fi
ln -sfn "$bench" "$WINEPREFIX/dosdevices/d:"
timeout 60 wineserver -p
trap 'timeout 60 wineserver -k || true' EXIT
timeout 120 wineboot -r >/dev/null 2>&1

declare -A times
# Runs command `name` (the rest of the arguments) once and records its time.
run() {  # name command...
    local name=$1 t0 t1
    shift
    t0=$(date +%s%N)
    timeout 600 "$@" >/dev/null 2>&1 </dev/null || true
    t1=$(date +%s%N)
    times[$name]+="$(( (t1 - t0) / 1000 )) "
}
median() {  # name: the median in seconds
    tr ' ' '\n' <<<"${times[$1]}" | grep . | sort -n | awk '{a[NR]=$1} END {printf "%.3f", a[int((NR+1)/2)] / 1e6}'
}

echo "load before: $(uptime)" >&2
for ((r = 1; r <= rounds; r++)); do
    run wine-nothing wine "$nothing"
    run vexil.exe wine "$exe" 'D:\medium\*.TXT'
    run cmd-dir wine cmd /c dir /s /b 'D:\medium\*.txt'
    run linux-vexil env VEXIL_THREADS=1 "$build/vexil" "$bench/medium/*.TXT"
    run vexil.exe-cpu1 taskset -c 0 wine "$exe" 'D:\medium\*.TXT'
    run vexil.exe-cpu2 taskset -c 0,1 wine "$exe" 'D:\medium\*.TXT'
    for n in $flat_sizes; do
        run "vexil.exe-flat-$n" wine "$exe" "D:\\flat-$n\\*.TXT"
        run "cmd-flat-$n" wine cmd /c dir /s /b "D:\\flat-$n\\*.txt"
        run "linux-flat-$n" env VEXIL_THREADS=1 "$build/vexil" "$bench/flat-$n/*.TXT"
    done
done
echo "load after: $(uptime)" >&2

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
exe_s=$(median vexil.exe) dir_s=$(median cmd-dir) lin_s=$(median linux-vexil)
start_s=$(median wine-nothing)
printf '\nmedium tree, one thread, median of %d rounds (seconds)\n' "$rounds"
printf '  %-34s %8s\n' "wine, a program that does nothing" "$start_s"
printf '  %-34s %8s   %s x cmd dir, %s x Linux\n' "vexil.exe under Wine" "$exe_s" \
    "$(ratio "$exe_s" "$dir_s")" "$(ratio "$exe_s" "$lin_s")"
printf '  %-34s %8s\n' "cmd /c dir /s /b under Wine" "$dir_s"
printf '  %-34s %8s\n' "vexil (Linux, VEXIL_THREADS=1)" "$lin_s"
printf '  %-34s %8s\n' "vexil.exe, taskset 1 processor" "$(median vexil.exe-cpu1)"
printf '  %-34s %8s\n' "vexil.exe, taskset 2 processors" "$(median vexil.exe-cpu2)"
printf '\nflat directories of N folders (seconds)\n'
printf '  %8s %12s %12s %12s %8s\n' N vexil.exe "cmd dir" Linux "x Linux"
for n in $flat_sizes; do
    a=$(median "vexil.exe-flat-$n") b=$(median "linux-flat-$n") c=$(median "cmd-flat-$n")
    printf '  %8s %12s %12s %12s %8s\n' "$n" "$a" "$c" "$b" "$(ratio "$a" "$b")"
done
printf '\nvexil.exe: %d bytes\n' "$(stat -c %s "$exe")"
