# A tree of 100,000 entries walked while a second process keeps deleting and
# re-creating files and a directory in every folder of it: no crash, no
# message, and every entry that exists for the whole run listed exactly once.
source "$(dirname "$0")/lib.sh" "$@"

dirs=100 stable=500 churned=500
mkdir "$T/o"
start_churn "$T/t" $dirs $stable $churned
# Counted while it churns: a folder may go while find is in it.
entries=$({ find "$T/t" 2>/dev/null || true; } | wc -l)
pass "tree of $entries entries, churning"
cd "$T"

runs=3
for run in $(seq $runs); do
    run_vexil 't\*.*' >o/out 2>o/err
    [ $status -eq 0 ] || fail "run $run: status $status"
    # Each stable file and each folder, with its . and .., exactly once.
    awk -v dirs=$dirs -v stable=$stable '
        { sub(/\r$/, ""); key = $NF " " $1 }
        $1 ~ /^s[0-9][0-9][0-9]_[0-9]+$/ { files[key]++ }
        $2 == "Directory" && $NF ~ /^t\\([0-9][0-9][0-9]\\)?$/ &&
            ($1 ~ /^[0-9][0-9][0-9]$/ || $1 == "." || $1 == "..") { folders[key]++ }
        END {
            bad = 0
            for (k in files) if (files[k] != 1) { print "listed " files[k] " times: " k; bad++ }
            for (k in folders) if (folders[k] != 1) { print "listed " folders[k] " times: " k; bad++ }
            n = 0; for (k in files) n++
            m = 0; for (k in folders) m++
            if (n != dirs * stable) { print n " stable files listed, not " dirs * stable; bad++ }
            if (m != dirs * 3 + 2) { print m " stable folders listed, not " dirs * 3 + 2; bad++ }
            exit bad > 0
        }' o/out >o/problems || fail "run $run: $(head -n 5 o/problems)"
    lines=$(wc -l <o/out)
    # Without a terminal: the opening line and the summary, nothing else.
    printf '\r\n\r\n%s file(s) found\r\n' "$lines" | cmp -s - o/err \
        || fail "run $run: console holds more than the opening line and the summary: $(head -c 300 o/err | cat -A)"
done
kill $churner_PID
[ $failures -eq 0 ] && pass "$runs walks during the churn: each stable entry once, no message"

finish
