# SIGTERM, SIGHUP and SIGQUIT mid-walk, with the console on a terminal that
# the run has switched to key input: the terminal's modes are put back, then
# the signal ends the run as it would end any program.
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

finish
