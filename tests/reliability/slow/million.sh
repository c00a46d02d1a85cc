# One directory of 1,000,000 entries (not run in CI: it takes a minute and
# a large tree). Lists it completely and shows the peak resident memory for
# listing every entry, none of them, and a directory a tenth the size: what
# the walk holds grows with the largest directory's names, never with the
# number of entries listed.
#
#   bash tests/reliability/slow/million.sh BUILD_DIR [ENTRIES]
set -euo pipefail
build=$(realpath "$1")
entries=${2:-1000000}
vexil=$build/vexil
tools=$build/tests/reliability/tools
export TZ=UTC LC_ALL=C
T=$(mktemp -d /tmp/vexil-million.XXXXXX)
trap 'rm -rf "$T"' EXIT
mkdir "$T/m" "$T/small"
"$tools/treetool" fill "$T/m" "$entries" entry
"$tools/treetool" fill "$T/small" $((entries / 10)) entry
cd "$T"

measure() { # LABEL ARG: lines listed and peak memory
    local lines rss status=0
    lines=$( { setsid -w "$build/bench/peakrss" "$vexil" "$2" 2>"$T/err" || status=$?; } | wc -l)
    rss=$(grep -o 'peak-rss-kib [0-9]*' "$T/err" | cut -d' ' -f2)
    summary=$(tr '\r' '\n' <"$T/err" | grep -a 'file(s) found' || true)
    printf '%-34s status %s, %8s lines listed, summary "%s", peak RSS %s KiB\n' "$1" $status "$lines" "$summary" "$rss"
}
measure "$entries entries, all listed" 'm\*.*'
measure "$entries entries, none listed" 'm\NOTHING.XYZ'
measure "$((entries / 10)) entries, all listed" 'small\*.*'
measure "$((entries / 10)) entries, none listed" 'small\NOTHING.XYZ'
