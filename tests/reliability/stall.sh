# A file server that stops answering (the FUSE daemon stopped with SIGSTOP):
# every access to its mount waits in the kernel, where a caught signal
# cannot reach. Ctrl-C typed on the terminal still ends the run as a break
# (^C, status 255), and SIGTERM, SIGHUP and SIGQUIT each as its own signal,
# with the terminal's modes put back; the time from the key or signal to
# the end is printed.
source "$(dirname "$0")/lib.sh" "$@"

FUSEFS=$TOOLS/fusefs
[ -x "$FUSEFS" ] && [ -c /dev/fuse ] || { echo "skip: no fusefs tool or no /dev/fuse"; exit 77; }
mkdir "$T/o" "$T/mnt"
fuse_pid=
unmount() {
    if [ -n "$fuse_pid" ]; then
        kill -CONT "$fuse_pid" 2>/dev/null || true
        kill -TERM "$fuse_pid" 2>/dev/null || true
        wait "$fuse_pid" 2>/dev/null || true
    fi
    fusermount3 -u -z "$T/mnt" 2>/dev/null || umount -l "$T/mnt" 2>/dev/null || true
}
trap 'unmount; cleanup' EXIT
"$FUSEFS" "$T/mnt" d/top d/top/a f/top/a/x.txt f/top/y.txt >"$T/o/fuse.out" 2>&1 &
fuse_pid=$!
# Ready or gone, however long it takes on a busy machine.
until grep -q ready "$T/o/fuse.out"; do kill -0 $fuse_pid 2>/dev/null || break; sleep 0.05; done
grep -q ready "$T/o/fuse.out" || { echo "skip: the FUSE mount failed: $(head -c 200 "$T/o/fuse.out")"; exit 77; }
[ -d "$T/mnt/top/a" ] || { fail "the mount serves no tree"; finish; }
ulimit -c 0
cd "$T"
# The argument as a DOS path from the root.
arg=$(printf '%s' "$T/mnt/top/" | tr / '\\')'*.*'

# Answering, the mount is walked as any tree.
run_vexil "$arg" >o/live.out 2>o/live.err
[ $status -eq 0 ] && ends_with_summary o/live.err 7 && pass "live mount: walked, 7 entries" \
    || fail "live mount: status $status, $(cat -A o/live.err | tail -c 100)"

kill -STOP $fuse_pid
report() { # WHAT REPORT_FILE: the figure for the closing note
    echo "$1: $(grep '^elapsed' "$2" || echo 'no time') s"
}
pty_run --wait '' --raw --stuck --keys $'\x03' --timeout 20 --out o/break.screen --stdout o/break.out \
    -- "$VEXIL" "$arg" >o/break.report || true
grep -qx 'status exit 255' o/break.report && pass "Ctrl-C on a stalled mount: a break, 255" \
    || fail "Ctrl-C on a stalled mount: $(head -n 2 o/break.report | tr '\n' ' ')"
grep -qx 'modes restored' o/break.report && pass "Ctrl-C on a stalled mount: terminal restored" \
    || fail "Ctrl-C on a stalled mount: $(grep modes o/break.report)"
grep -q '\^C' o/break.screen && pass "Ctrl-C on a stalled mount: ^C shown" \
    || fail "Ctrl-C on a stalled mount: no ^C on the screen: $(cat -A o/break.screen | tail -c 100)"
report "Ctrl-C to exit" o/break.report

for signal in TERM HUP QUIT; do
    number=$(kill -l $signal)
    pty_run --wait '' --raw --stuck --signal "$number" --timeout 20 --stdout o/sig.out \
        -- "$VEXIL" "$arg" >o/sig.report || true
    grep -qx "status signal $number" o/sig.report && pass "SIG$signal on a stalled mount: ended by it" \
        || fail "SIG$signal on a stalled mount: $(head -n 2 o/sig.report | tr '\n' ' ')"
    grep -qx 'modes restored' o/sig.report && pass "SIG$signal on a stalled mount: terminal restored" \
        || fail "SIG$signal on a stalled mount: $(grep modes o/sig.report)"
    report "SIG$signal to exit" o/sig.report
done

# A server that took a request and went quiet (it answers 20 s later, or
# when killed): the kernel's wait for that answer cannot be broken, not even
# by SIGKILL, and a process cannot end while one of its threads is in it.
# The shell's prompt comes back all the same, long before the server
# answers, with the terminal's modes as found and the ending's status. Each
# stop comes once the server has taken the request it holds.
unmount
fuse_pid=
held_mount() { # REQUEST ENTRY...: the mount again, REQUEST held
    local request=$1
    shift
    if [ -n "$fuse_pid" ]; then
        kill -KILL "$fuse_pid" 2>/dev/null || true
        wait "$fuse_pid" 2>/dev/null || true
        fusermount3 -u -z "$T/mnt" 2>/dev/null || umount -l "$T/mnt" 2>/dev/null || true
    fi
    : >o/held.log
    rm -f o/held.mark
    FUSEFS_KINDS=1 FUSEFS_LOG=o/held.log FUSEFS_STALLED=$T/o/held.mark FUSEFS_STALL="20 $request" \
        "$FUSEFS" "$T/mnt" "$@" \
        >o/held.out 2>&1 &
    fuse_pid=$!
    until grep -q ready o/held.out; do kill -0 $fuse_pid 2>/dev/null || break; sleep 0.05; done
}
# CASE REPORT STATUS: ended by STATUS while the server held the request.
check_held() {
    local case=$1 report=$2 status=$3
    if ! grep -q '^stalled' o/held.log; then
        fail "$case: the server was never asked for the request it holds"
    elif grep -q '^answered' o/held.log; then
        fail "$case: ended only once the server answered: $(head -n 2 "$report" | tr '\n' ' ')"
    else
        grep -qx "status $status" "$report" && pass "$case: $status before the server answered" \
            || fail "$case: $(head -n 2 "$report" | tr '\n' ' ')"
    fi
    grep -qx 'modes restored' "$report" && pass "$case: terminal restored" \
        || fail "$case: $(grep modes "$report")"
    report "$case" "$report"
}

# The walk itself (one thread) in its reading of a folder of the mount.
for stop in Ctrl-C TERM HUP; do
    held_mount "readdir /top/a" d/top d/top/a f/top/a/x.txt f/top/y.txt
    case $stop in
        Ctrl-C) act=(--keys $'\x03') want='exit 255' ;;
        *) number=$(kill -l $stop); act=(--signal "$number") want="signal $number" ;;
    esac
    VEXIL_THREADS=1 pty_run --wait '' --after "$T/o/held.mark" "${act[@]}" --timeout 60 \
        --stdout o/held.list \
        -- "$VEXIL" "$arg" >o/held.report || true
    check_held "the walk held, $stop" o/held.report "$want"
done

# A worker held while the walk lists the first folder: the start on the
# mount, six folders of 3,000 names, the reading of the second held (asked
# of a worker as soon as the start is read, long before the walk has listed
# the first folder).
entries=()
for d in a b c d e f; do entries+=("d/$d" "g/$d/3000/20"); done
start=$(printf '%s' "$T/mnt/" | tr / '\\')'*.*'
for stop in Ctrl-C key; do
    held_mount "readdir /b" "${entries[@]}"
    case $stop in
        Ctrl-C) act=(--keys $'\x03') want='exit 255' ;;
        key) act=(--keys x) want='exit 0' ;;
    esac
    VEXIL_THREADS=8 pty_run --wait nnnnnnnnnnnnnn000010 --after "$T/o/held.mark" "${act[@]}" \
        --timeout 60 \
        -- "$VEXIL" "$start" >o/held.report || true
    check_held "a worker held, $stop" o/held.report "$want"
done

# A fault while a worker is held (SIGSEGV, sent as a stand-in, takes the
# fault's path in the run): the supervisor is told by the fault's handler,
# and the shell shows the fault at once, not when the run can end.
held_mount "readdir /b" "${entries[@]}"
VEXIL_THREADS=8 pty_run --wait nnnnnnnnnnnnnn000010 --after "$T/o/held.mark" --signal 11 \
    --timeout 60 \
    -- "$VEXIL" "$start" >o/held.report || true
check_held "a worker held, SIGSEGV" o/held.report "signal 11"

# The listing piped to another program (`vexil ... | cat`, no terminal), the
# walk held: the reader sees the end of the listing when the run's ending
# is done, so that the whole pipeline ends, not only vexil.
for stop in TERM HUP; do
    held_mount "readdir /top/a" d/top d/top/a f/top/a/x.txt f/top/y.txt
    # Ready, the mount may still answer nothing for a moment (seen under
    # load): looked at until it serves the tree (a lookup, not the request
    # held).
    for _ in $(seq 200); do [ -d "$T/mnt/top/a" ] && break; sleep 0.05; done
    if [ ! -d "$T/mnt/top/a" ]; then
        fail "| cat, SIG$stop: the mount serves no tree: $(head -c 300 o/held.out)"
        continue
    fi
    rm -f o/pipe
    mkfifo o/pipe
    VEXIL_THREADS=1 setsid "$VEXIL" "$arg" >o/pipe 2>o/pipe.err &
    vexil_pid=$!
    cat <o/pipe >o/pipe.out &
    cat_pid=$!
    until [ -e o/held.mark ]; do kill -0 $vexil_pid 2>/dev/null || break; sleep 0.05; done
    sent=$EPOCHREALTIME
    if ! kill -$stop $vexil_pid; then
        wait $vexil_pid && vexil_status=0 || vexil_status=$?
        wait $cat_pid || true
        fail "| cat, SIG$stop: vexil ended before it, status $vexil_status: $(cat -A o/pipe.err | head -c 300)"
        continue
    fi
    vexil_status=0
    { wait $vexil_pid || vexil_status=$?; } 2>/dev/null # the shell's own note of a signal
    wait $cat_pid || true
    took=$(( ${EPOCHREALTIME/./} - ${sent/./} )) # microseconds
    printf '| cat, the walk held, SIG%s: elapsed %d.%03d s\n' $stop $((took / 1000000)) \
        $((took % 1000000 / 1000))
    want=$((128 + $(kill -l $stop)))
    if grep -q '^answered' o/held.log; then
        fail "| cat, the walk held, SIG$stop: the pipeline ended only once the server answered"
    else
        [ $vexil_status -eq $want ] && pass "| cat, the walk held, SIG$stop: the pipeline ended, $want" \
            || fail "| cat, the walk held, SIG$stop: status $vexil_status"
    fi
done
kill -KILL "$fuse_pid" 2>/dev/null && wait "$fuse_pid" 2>/dev/null || true

finish
