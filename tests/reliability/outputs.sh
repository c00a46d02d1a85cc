# Standard output that fails or misbehaves: a full device, closed, a reader
# that leaves (quietly), a slow reader interrupted by signals, a file-size
# limit, and a console that cannot be written. Each ends with the right
# status, never with the summary after a failure, and with the listing
# before the failure exactly a beginning of the complete one.
source "$(dirname "$0")/lib.sh" "$@"

# A long listing (well past the listing buffer) and a short one.
mkdir "$T/o" "$T/t" "$T/t/a" "$T/t/b" "$T/s"
"$TREETOOL" fill "$T/t/a" 2500 alpha
"$TREETOOL" fill "$T/t/b" 2500 beta
: >"$T/s/only.txt"
pin_stamps "$T/t"; pin_stamps "$T/s"; touch -d @1577880000 "$T"
cd "$T"
expect_all t 't\' >o/long.expected
entries=$(( $(wc -l <o/long.expected) ))

no_summary() { ! grep -q 'file(s) found' "$1"; }

run_vexil 't\*.*' >o/long.out 2>o/long.err
[ $status -eq 0 ] && ends_with_summary o/long.err $entries \
    && pass "complete long listing to a file" || fail "long listing: status $status"
check_same "long listing bytes" o/long.expected o/long.out

for case in "long t" "short s"; do
    read -r size dir <<<"$case"
    run_vexil "$dir\\*.*" >/dev/full 2>o/full.err
    [ $status -eq 101 ] && no_summary o/full.err \
        && pass "$size listing on /dev/full: 101, no summary" \
        || fail "$size listing on /dev/full: status $status, console: $(tail -c 80 o/full.err | cat -A)"
done

run_vexil 't\*.*' >&- 2>o/closed.err
[ $status -eq 103 ] && no_summary o/closed.err && pass "standard output closed: 103, no summary" \
    || fail "standard output closed: status $status"

# Nothing listed means nothing written: a closed output is never noticed.
run_vexil 't\NOTHING.XYZ' >&- 2>o/closed-none.err
[ $status -eq 0 ] && ends_with_summary o/closed-none.err 0 \
    && pass "closed output, nothing listed: 0 and the summary" \
    || fail "closed output, nothing listed: status $status"

# A reader that takes one line and leaves.
set +o pipefail
setsid -w "$VEXIL" 't\*.*' 2>o/head.err | head -n 1 >o/head.out
status=${PIPESTATUS[0]}
set -o pipefail
[ $status -eq 101 ] && no_summary o/head.err && pass "reader leaving after one line: 101, no summary" \
    || fail "reader leaving: status $status"
# The person chose to stop reading: the run ends quietly.
printf '\r\n' | cmp -s - o/head.err && pass "reader leaving: no report on the console" \
    || fail "reader leaving: the console holds $(cat -A o/head.err)"
head -n 1 o/long.expected | cmp -s - o/head.out && pass "the one line read is the first line" \
    || fail "reader leaving: first line differs"

# The same on a terminal, in a real pipeline that shares it: head takes its
# lines and leaves, and vexil ends quietly with 101, no report on the screen.
pty_run --out o/head.screen -- bash -c \
    "'$VEXIL' 't\\*.*' | head -n 3; echo \"vexil ended \${PIPESTATUS[0]}\"" >o/head.report || true
grep -q 'vexil ended 101' o/head.screen && ! grep -q 'Runtime error' o/head.screen \
    && pass "| head -n 3 on a terminal: 101, no report on the screen" \
    || fail "| head -n 3 on a terminal: $(tr -d '\r' <o/head.screen | grep -a 'Runtime\|ended' | head -n 2)"

# A file-size limit that falls inside a buffer: the part that fits is
# written, then the refused write ends the run.
limit_kib=100
status=0
( ulimit -f $limit_kib; exec setsid "$VEXIL" 't\*.*' >o/limit.out 2>o/limit.err ) || status=$?
size=$(stat -c %s o/limit.out)
[ $status -eq 101 ] && no_summary o/limit.err && pass "file-size limit: 101, no summary" \
    || fail "file-size limit: status $status"
[ "$size" -eq $((limit_kib * 1024)) ] && cmp -s -n "$size" o/limit.out o/long.expected \
    && pass "file-size limit: the first $size bytes exactly" \
    || fail "file-size limit: $size bytes, not the beginning of the listing"

# A slow reader, a byte at a time, while signals keep interrupting the
# writes: every byte arrives once, in order.
mkfifo o/pipe
setsid "$VEXIL" 't\*.*' >o/pipe 2>o/slow.err &
vexil_pid=$!
cleanup_pids+=($vexil_pid)
while IFS= read -r -n 1 -d '' byte; do printf '%s' "${byte:-$'\n'}"; done <o/pipe >o/slow.out &
reader_pid=$!
signals=0
while read -r stat <"/proc/$vexil_pid/stat" 2>/dev/null && [[ $stat != *") Z "* ]]; do
    kill -WINCH $vexil_pid 2>/dev/null || break
    signals=$((signals + 1))
done
status=0; wait $vexil_pid || status=$?
wait $reader_pid || true
[ $status -eq 0 ] && ends_with_summary o/slow.err $entries \
    && pass "slow reader under $signals signals: 0 and the summary" || fail "slow reader: status $status"
check_same "slow reader: every byte once, in order" o/long.expected o/slow.out

# Standard output left non-blocking by someone else, a slow reader: the
# writes that find the pipe full wait for room instead of failing.
status=0
setsid "$TOOLS/nonblock" "$VEXIL" 't\*.*' 2>o/nonblock.err \
    | while IFS= read -r -n 1 -d '' byte; do printf '%s' "${byte:-$'\n'}"; done >o/nonblock.out \
    || status=$?
[ $status -eq 0 ] && ends_with_summary o/nonblock.err $entries \
    && pass "non-blocking output, slow reader: 0 and the summary" \
    || fail "non-blocking output: status $status: $(tail -c 100 o/nonblock.err | cat -A)"
check_same "non-blocking output: every byte once, in order" o/long.expected o/nonblock.out

# The console itself refused: the report names the console, after the
# listing so far (here none: the first console write fails).
run_vexil 't\*.*' >o/console.out 2>/dev/full
printf 'Runtime error 101 at 0002:0001.\r\n' >o/console.expected
[ $status -eq 101 ] && pass "console on /dev/full: 101" || fail "console on /dev/full: status $status"
check_same "console on /dev/full: the report on standard output" o/console.expected o/console.out

finish
