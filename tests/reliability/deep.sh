# A chain of 3,000 nested directories whose full path passes the host's limit
# of 4,096 bytes, walked with few descriptors and a small stack: every file
# in it is found, as find finds them, deepest first.
source "$(dirname "$0")/lib.sh" "$@"

depth=3000
mkdir "$T/o" "$T/c"
"$TREETOOL" chain "$T/c" $depth d f.txt
cd "$T"

# find reports the files top down; the walk lists a directory's own files
# after everything below it, so the deepest comes first.
find c -name f.txt >o/found
[ "$(wc -l <o/found)" -eq $((depth + 1)) ] || fail "find found $(wc -l <o/found) files"
longest=$(tail -n 1 o/found | wc -c)
[ "$longest" -gt 4096 ] && pass "deepest path is $longest bytes" || fail "deepest path only $longest bytes"
tac o/found | sed 's|f\.txt$||; s|/|\\|g; s|^|       f.txt        0    A  1/01/2020 12:00 |; s|$|\r|' \
    >o/expected

# Under sanitizers every call of the walk takes several times the stack.
stack_kib=1024
[ "$SANITIZED" = 1 ] && stack_kib=8192
status=0
( ulimit -n 64; ulimit -s $stack_kib; exec setsid "$VEXIL" 'c\f.txt' >o/out 2>o/err ) || status=$?
[ $status -eq 0 ] && pass "depth $depth under ulimit -n 64, ulimit -s $stack_kib: status 0" \
    || fail "deep chain: status $status: $(tail -c 300 o/err | cat -A)"
check_same "deep chain: every file, deepest first" o/expected o/out
ends_with_summary o/err $((depth + 1)) && pass "summary counts $((depth + 1))" \
    || fail "deep chain summary: $(tail -c 40 o/err | cat -A)"

finish
