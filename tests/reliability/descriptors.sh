# Standard input, output or error closed at start stay closed: the console
# (the terminal, opened by the program) and the directories of the walk
# never land on descriptor 0, 1 or 2. Each run is looked at while it is
# held mid-walk, as it begins its hundredth reading of a directory. Then
# the limits a run inherits: many descriptors left open by its parent, and
# six descriptors in all, with local dates and wide names as at any limit.
source "$(dirname "$0")/lib.sh" "$@"

# Directories enough for a hundred readings, the first of them long.
mkdir "$T/o" "$T/t"
long=$(printf 'x%.0s' $(seq 100))
mkdir "$T/t/$long"{0001..3000}
cd "$T"

# The descriptors a stopped run holds ("fd N TARGET" lines): none of the
# CLOSED ones, and the terminal somewhere above 2.
check_fds() { # NAME REPORT CLOSED...
    local name=$1 report=$2; shift 2
    local fd bad=0
    for fd in "$@"; do
        grep -q "^fd $fd " "$report" && { fail "$name: descriptor $fd, closed at start, holds $(grep "^fd $fd " "$report")"; bad=1; }
    done
    local tty='^fd ([3-9]|[1-9][0-9]+) /dev/(tty|pts/[0-9]+)$'
    grep -qE "$tty" "$report" || { fail "$name: no terminal above 2: $(grep '^fd' "$report" | tr '\n' ' ')"; bad=1; }
    if [ $bad -eq 0 ]; then
        pass "$name: closed descriptors stay closed, console on descriptor $(grep -E "$tty" "$report" | head -n 1 | cut -d' ' -f2)"
    fi
}

# On a terminal, the console being /dev/tty opened by the program.
for closed in "0" "1" "2" "0 1 2"; do
    args=()
    for fd in $closed; do args+=(--close "$fd"); done
    pty_run "${args[@]}" --at-read 100 --fds --signal 9 -- "$VEXIL" 't\NOTHING.XYZ' >o/report
    grep -qx 'status signal 9' o/report || fail "closed $closed: not held mid-walk: $(cat o/report)"
    check_fds "terminal, closed $closed" o/report $closed
done

# Standard output closed on a terminal: the listing fails with 103 and never
# reaches the screen, whatever the program opened.
pty_run --close 1 --out o/screen -- "$VEXIL" 't\*.*' >o/report
grep -qx 'status exit 103' o/report && pass "terminal, output closed: 103" \
    || fail "terminal, output closed: $(cat o/report)"
! grep -qa 'Directory' o/screen && ! grep -qa 'file(s) found' o/screen \
    && pass "terminal, output closed: no listing line and no summary on the screen" \
    || fail "terminal, output closed: listing or summary reached the screen"

# No terminal, standard input closed.
"$PTYRUN" --no-terminal --report --timeout 120 --close 0 --stdout o/list --at-read 100 --fds \
    --signal 9 -- "$VEXIL" 't\*.*' >o/report 2>o/err
grep -qx 'status signal 9' o/report || fail "no terminal, input closed: not held mid-walk: $(cat o/report)"
grep -q '^fd 0 ' o/report && fail "no terminal, input closed: descriptor 0 holds $(grep '^fd 0 ' o/report)" \
    || pass "no terminal, input closed: descriptor 0 stays closed"

# No terminal and standard error closed: the console cannot be written, and
# the report says so on standard output.
run_vexil 't\NOTHING.XYZ' >o/out 2>&-
printf 'Runtime error 103 at 0002:0001.\r\n' >o/expected
[ $status -eq 103 ] && pass "no terminal, error closed: 103" || fail "no terminal, error closed: status $status"
check_same "no terminal, error closed: the report" o/expected o/out

# Dates in a zone read from its file, and a name of wide characters.
export TZ=Europe/Paris
mkdir -p z/sub
: >z/sub/漢字.txt
: >z/sub/a.txt
touch -d '2020-06-01 12:00 UTC' z/sub/漢字.txt z/sub/a.txt
# Two columns a character: the name takes 8 columns of its 12.
printf '    漢字.txt        0    A  1/06/2020 14:00 z\\sub\\\r\n       a.txt        0    A  1/06/2020 14:00 z\\sub\\\r\n' >o/z.expected
# The directory order decides the lines' order.
[ "$("$TREETOOL" order z/sub | tr '\0' '\n' | awk 'NR % 5 == 1 && /txt$/' | head -n 1)" = a.txt ] \
    && { sed -n 2p o/z.expected; sed -n 1p o/z.expected; } >o/z.swapped && mv o/z.swapped o/z.expected
set +e
# Six in all: whatever the test's own parent left open is closed first.
(
    for fd in $(ls /proc/$BASHPID/fd); do
        [ "$fd" -gt 2 ] && eval "exec $fd>&-"
    done 2>/dev/null
    ulimit -n 6
    exec setsid -w "$VEXIL" 'z\*.TXT' >o/z.out 2>o/z.err
)
status=$?
set -e
[ $status -eq 0 ] && pass "ulimit -n 6: status 0" || fail "ulimit -n 6: status $status"
check_same "ulimit -n 6: dates in the zone, the wide name padded by its columns" o/z.expected o/z.out

# A parent that leaves descriptors open (close_fds=False): the budget is
# what is free, not what the limit says. A random tree to depth 25, `*.*`,
# each row's default-thread runs against one thread's listing, in the zone.
mkdir r
"$TREETOOL" random r 30000 25 26
# inherited INHERITED LIMIT THREADS OUT: vexil started with INHERITED more
# descriptors open under an open-file limit of LIMIT.
inherited() {
    local n=$1 limit=$2 threads=$3 out=$4 i fd
    set +e
    (
        for ((i = 0; i < n; i++)); do exec {fd}</dev/null; done
        VEXIL_THREADS=$threads exec prlimit --nofile="$limit:$limit" setsid -w "$VEXIL" 'r\*.*' >"$out" 2>"$out.err"
    )
    status=$?
    set -e
}
for row in "48 64" "24 64" "100 160" "900 1024"; do
    read -r n limit <<<"$row"
    inherited "$n" "$limit" 1 o/r.one
    [ $status -eq 0 ] || fail "$n inherited under $limit, one thread: status $status"
    grep -q ' 13:00 r' o/r.one || fail "$n inherited under $limit, one thread: no date in the zone"
    for round in 1 2 3 4 5; do
        inherited "$n" "$limit" "" o/r.default
        if [ $status -ne 0 ]; then
            fail "$n inherited under $limit, round $round: status $status"
        elif ! cmp -s o/r.one o/r.default; then
            fail "$n inherited under $limit, round $round: $(wc -l <o/r.default) lines against one thread's $(wc -l <o/r.one), $(grep -c ' 13:00 r' o/r.default) in the zone"
        else
            pass "$n inherited under $limit, round $round: the listing of one thread ($(wc -l <o/r.one) lines), status 0"
        fi
    done
done

finish
