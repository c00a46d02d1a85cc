# The terminal going away mid-run, and a break while waiting for room on a
# non-blocking standard output.
# - Under nohup (hang-ups ignored from the start) the run has asked to outlive
#   its terminal: the console is dropped as if there had never been one (its
#   own texts go to standard error, which nohup sends to standard output),
#   and the listing is finished. Without nohup the hang-up ends the run.
# - Ctrl-C (SIGINT) while every write finds the pipe full (O_NONBLOCK, nobody
#   reading): the wait for room ends with the break, ^C and status 255.
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$T/o" "$T/t" "$T/t/a" "$T/t/b"
"$TREETOOL" fill "$T/t/a" 3000 alpha
"$TREETOOL" fill "$T/t/b" 3000 beta
pin_stamps "$T/t"
cd "$T"
expect_all t 't\' >o/expected
entries=$(( $(wc -l <o/expected) ))

# A reader that opens the pipe at once but reads only once the terminal has
# gone, so that the run is held mid-listing when it goes.
hold_reader() { # FIFO OUT
    ( exec <"$1"; while [ ! -e o/go ]; do sleep 0.01; done; cat >"$2" ) &
    reader_pid=$!
    cleanup_pids+=($reader_pid)
}

rm -f o/go; mkfifo o/fifo
hold_reader o/fifo o/nohup.out
pty_run --wait 't\' --raw --hangup --mark o/go --stdout o/fifo --timeout 60 \
    -- nohup "$VEXIL" 't\*.*' >o/nohup.report 2>&1 || true
wait $reader_pid || true
grep -qx 'status exit 0' o/nohup.report && pass "nohup, terminal gone mid-run: status 0" \
    || fail "nohup, terminal gone mid-run: $(head -n 2 o/nohup.report | tr '\n' ' ')"
# The listing whole, then the summary that nohup's standard error received.
{ cat o/expected; printf '\r\n%s file(s) found\r\n' "$entries"; } >o/nohup.expected
check_same "nohup, terminal gone mid-run: the whole listing, then the summary" o/nohup.expected o/nohup.out

rm -f o/go o/fifo; mkfifo o/fifo
hold_reader o/fifo o/hup.out
pty_run --wait 't\' --raw --hangup --mark o/go --stdout o/fifo --timeout 60 \
    -- "$VEXIL" 't\*.*' >o/hup.report 2>&1 || true
wait $reader_pid || true
grep -qx "status signal $(kill -l HUP)" o/hup.report && pass "without nohup, terminal gone: ended by SIGHUP" \
    || fail "without nohup, terminal gone: $(head -n 2 o/hup.report | tr '\n' ' ')"

# Non-blocking output that nobody reads: the run waits for room in poll.
rm -f o/fifo; mkfifo o/fifo
exec 8<>o/fifo
setsid "$TOOLS/nonblock" "$VEXIL" 't\*.*' >o/fifo 2>o/nonblock.err &
vexil_pid=$!
cleanup_pids+=($vexil_pid)
# Seen in poll, not running, it waits for room: it polls for nothing else
# without a terminal, and nobody reads, so it stays there. Looked for as
# long as it runs (the test's own time limit ends a run that never waits).
waiting=0
while read -r call _ <"/proc/$(run_pid $vexil_pid)/syscall" 2>/dev/null; do
    [ "$call" = 7 ] && { waiting=1; break; }  # poll
    sleep 0.01
done
[ $waiting -eq 1 ] || fail "non-blocking output: the run never waited for room"
kill -INT $vexil_pid
status=0
wait $vexil_pid || status=$?
[ "$status" -eq 255 ] && pass "Ctrl-C while waiting for room: 255" \
    || fail "Ctrl-C while waiting for room: status $status"
printf '\r\n^C\r\n' | cmp -s - o/nonblock.err && pass "Ctrl-C while waiting for room: ^C on the console" \
    || fail "Ctrl-C while waiting for room: console $(cat -A o/nonblock.err)"
exec 8>&-

finish
