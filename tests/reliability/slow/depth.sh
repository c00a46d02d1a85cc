# A chain far deeper than any test in CI (not run there: it takes a while):
# every file found, and the peak resident memory of the walk.
#
#   bash tests/reliability/slow/depth.sh BUILD_DIR [DEPTH]
set -euo pipefail
build=$(realpath "$1")
depth=${2:-100000}
vexil=$build/vexil
tools=$build/tests/reliability/tools
export TZ=UTC LC_ALL=C
T=$(mktemp -d /tmp/vexil-depth.XXXXXX)
trap 'rm -rf "$T"' EXIT
mkdir "$T/c"
"$tools/treetool" chain "$T/c" "$depth" d f.txt
cd "$T"
status=0
lines=$( { (ulimit -n 64; exec setsid "$build/bench/peakrss" "$vexil" 'c\f.txt' 2>"$T/err") || status=$?; } | wc -l)
echo "depth $depth (path $((depth * 2 + 7)) bytes): status $status, $lines of $((depth + 1)) files found," \
    "$(grep -ao 'peak-rss-kib [0-9]*' "$T/err")"
