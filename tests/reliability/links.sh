# Trees that point back into themselves or out of themselves: link loops, a
# link to /, links to a parent, FIFOs and a device, and
# a directory swapped for a link to a folder outside while the walk runs.
# Links are listed like files and never entered; nothing outside the tree is
# listed. (A directory that is its own ancestor: bindloop.sh.)
source "$(dirname "$0")/lib.sh" "$@"

mkdir -p "$T/o" "$T/t/sub/deeper"
cd "$T/t"
ln -s loop2 loop1; ln -s loop1 loop2
ln -s . self; ln -s .. up; ln -s / root
ln -s ../ sub/back; ln -s "$T/t" sub/top; ln -s ../../sub sub/deeper/again
ln -s missing dangling
# Special files: listed with the system flag, never opened (a FIFO with no
# writer would hold the walk for ever).
mkfifo fifo sub/fifo.dir
[ "$(id -u)" -eq 0 ] && mknod null c 1 3
: >sub/file.txt; : >sub/deeper/deep.txt
cd "$T"
pin_stamps t; touch -d @1577880000 "$T"

expect_all t 't\' >o/links.expected
run_vexil 't\*.*' >o/links.out 2>o/links.err
[ $status -eq 0 ] && pass "links: status 0" || fail "links: status $status"
check_same "links listed as files, never entered" o/links.expected o/links.out

# Directories swapped, again and again, with links to a folder outside.
mkdir -p "$T/outside/OUTDIR"; : >"$T/outside/OUTSIDE.TXT"; : >"$T/outside/OUTDIR/OUTSIDE2.TXT"
dirs=200
for d in $(seq -f %03g 0 $((dirs - 1))); do
    mkdir -p "$T/w/$d/sw"; : >"$T/w/$d/sw/inside.txt"
    ln -s "$T/outside" "$T/w/$d/sw.alt"
done
coproc swapper { exec "$TREETOOL" swap "$T/w" $dirs; }
cleanup_pids+=($swapper_PID)
read -r ready <&"${swapper[0]}"
runs=30 bad=0 outside=0 as_dir=0 as_link=0
for run in $(seq $runs); do
    run_vexil 'w\*.*' >o/swap.out 2>o/swap.err
    [ $status -eq 0 ] || bad=$((bad + 1))
    outside=$((outside + $(grep -ac OUTSIDE o/swap.out || true)))
    as_dir=$((as_dir + $(grep -acE '^ +sw   Directory' o/swap.out || true)))
    as_link=$((as_link + $(grep -acE '^ +sw +[0-9]+ ' o/swap.out || true)))
done
kill $swapper_PID
[ "$ready" = ready ] && [ $bad -eq 0 ] && pass "swapped directories: $runs walks ended with status 0" \
    || fail "swapped directories: $bad walks failed"
[ $outside -eq 0 ] && pass "swapped directories: nothing outside listed ('sw' seen $as_dir times as a directory, $as_link as a link)" \
    || fail "swapped directories: $outside lines from outside the tree"

finish
