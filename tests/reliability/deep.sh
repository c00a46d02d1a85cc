# A chain of 3,000 nested directories whose full path passes the host's limit
# of 4,096 bytes, walked with few descriptors and a small stack: every file
# in it is found, as find finds them, deepest first. And a folder that gave
# up its descriptor, changed while the walk is below it, is listed on the
# way back up as it now is.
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

# ---- the way back up: a chain of 40 folders, the walk (one thread) held at
# the bottom, whose 3,000 names fill the pipe of its listing. Meanwhile a
# file is added to the fifth folder, which gave up its descriptor on the way
# down: on the way back up the walk must list it as it now is, as a run
# made afterwards lists it.
mkdir "$T/u"
"$TREETOOL" chain "$T/u" 40 d f.txt
bottom=$T/u$(printf '/d%.0s' $(seq 40))
"$TREETOOL" fill "$bottom" 3000 held_
rm -f o/held
mkfifo o/held
VEXIL_THREADS=1 setsid -w "$VEXIL" 'u\*.*' >o/held 2>o/held.err &
held_pid=$!
exec 3<o/held
# Once it holds the bottom's descriptor, it has come down past the fifth.
held=0 want=$(realpath "$bottom")
for _ in $(seq 400); do
    for fd in /proc/"$(run_pid "$held_pid")"/fd/*; do
        [ "$(readlink "$fd" 2>/dev/null)" = "$want" ] && held=1
    done
    [ $held -eq 1 ] && break
    sleep 0.025
done
[ $held -eq 1 ] && pass "the walk held at the bottom of 40 folders" \
    || fail "the walk never held the bottom folder"
touch -d @1577880000 "$T/u/d/d/d/d/d/new.txt"
cat <&3 >o/held.out
exec 3<&-
status=0
wait "$held_pid" || status=$?
VEXIL_THREADS=1 setsid -w "$VEXIL" 'u\*.*' >o/after.out 2>/dev/null
[ $status -eq 0 ] && [ "$(grep -c 'new\.txt' o/held.out)" -eq 1 ] \
    && pass "the way back up: a file added above while the walk was below it is listed" \
    || fail "the way back up: status $status, new.txt listed $(grep -c 'new\.txt' o/held.out) times"
check_same "the way back up: the listing of the tree as it now is" o/after.out o/held.out

finish
