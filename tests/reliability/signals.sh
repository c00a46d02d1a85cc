# SIGTERM, SIGHUP and SIGQUIT mid-walk, with the console on a terminal that
# the run has switched to key input: the terminal's modes are put back, then
# the signal ends the run as it would end any program; also while the walk
# draws directory after directory.
source "$(dirname "$0")/lib.sh" "$@"

# A listing far larger than a pipe, into a pipe nobody reads: the walk is
# still under way when the signal comes.
mkdir "$T/o" "$T/t"
"$TREETOOL" fill "$T/t" 20000 entry
cd "$T"
mkfifo o/pipe
exec 8<>o/pipe
ulimit -c 0

for signal in TERM HUP QUIT; do
    number=$(kill -l $signal)
    pty_run --raw --wait 't\' --signal "$number" --timeout 20 --stdout o/pipe -- "$VEXIL" 't\*.*' >o/report || true
    if grep -q '^timeout waiting' o/report; then
        fail "SIG$signal: the run never switched the terminal to key input"
        continue
    fi
    grep -qx "status signal $number" o/report && pass "SIG$signal mid-walk: ended by the signal" \
        || fail "SIG$signal: $(head -n 1 o/report)"
    grep -qx 'modes restored' o/report && pass "SIG$signal: terminal modes restored" \
        || fail "SIG$signal: $(grep modes o/report)"
done
exec 8>&-

# The same signals while the walk enters folder after folder and draws each
# on the status line: the walk must not take the key mode back while the
# signal ends the run. The race is narrow, so each signal is sent in several
# runs. The one match, listed after the walk, goes into a pipe that is full
# already: the run cannot end before the signal, however late it comes.
mkdir "$T/w"
for d in $(seq 0 39); do
    mkdir "$T/w/d$d"
    (cd "$T/w/d$d" && mkdir $(seq -f e%g 1 100))
done
touch "$T/w/LAST.TXT"
mkfifo o/full
exec 9<>o/full
"$TOOLS/nonblock" cat /dev/zero >o/full 2>/dev/null || true # writes until the pipe refuses
for signal in TERM HUP QUIT; do
    number=$(kill -l $signal)
    kept=0
    for round in 1 2 3 4 5 6 7 8 9 10; do
        # On one thread and on the default threads in turn.
        threads=$((round % 2))
        VEXIL_THREADS=$threads pty_run --raw --wait 'w\d' --signal "$number" --timeout 20 \
            --stdout o/full -- "$VEXIL" 'w\*.TXT' >o/report || true
        grep -qx "status signal $number" o/report && grep -qx 'modes restored' o/report \
            && kept=$((kept + 1))
    done
    [ $kept -eq 10 ] && pass "SIG$signal while status lines are drawn: modes restored, 10 of 10" \
        || fail "SIG$signal while status lines are drawn: modes restored in $kept of 10"
done
exec 9>&-

finish
