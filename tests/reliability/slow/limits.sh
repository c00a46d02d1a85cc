# The 3,000-deep chain walked under ever smaller limits (not run in CI):
# the fewest descriptors and the smallest stack limit under which every file
# is still found, and the peak resident memory of the walk.
#
#   bash tests/reliability/slow/limits.sh BUILD_DIR [DEPTH]
set -euo pipefail
build=$(realpath "$1")
depth=${2:-3000}
vexil=$build/vexil
tools=$build/tests/reliability/tools
export TZ=UTC LC_ALL=C
T=$(mktemp -d /tmp/vexil-limits.XXXXXX)
trap 'rm -rf "$T"' EXIT
mkdir "$T/c"
"$tools/treetool" chain "$T/c" "$depth" d f.txt
cd "$T"
want=$((depth + 1))

found() { # ULIMIT_N ULIMIT_S: files found, or "failed STATUS"
    local status=0 lines
    lines=$( (ulimit -n "$1"; ulimit -s "$2"; exec setsid "$vexil" 'c\f.txt' 2>/dev/null) | wc -l) || status=$?
    [ $status -eq 0 ] && echo "$lines" || echo "failed $status"
}
n=64
while [ $n -gt 3 ] && [ "$(found $((n - 1)) 8192)" = $want ]; do n=$((n - 1)); done
echo "depth $depth, path $(find c -name f.txt | tail -n 1 | wc -c) bytes: every file found down to ulimit -n $n; at $((n - 1)): $(found $((n - 1)) 8192)"
s=1024
while [ $s -gt 16 ] && [ "$(found 64 $((s / 2)))" = $want ]; do s=$((s / 2)); done
echo "every file found down to ulimit -s $s KiB; at $((s / 2)) KiB: $(found 64 $((s / 2)))"
setsid "$build/bench/peakrss" "$vexil" 'c\f.txt' 2>&1 >/dev/null | grep -ao 'peak-rss-kib [0-9]*' | sed 's/^/deep walk: /'
