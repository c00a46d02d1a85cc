# End-to-end runs under valgrind's memcheck, over a tree with links, hostile
# names, an unreadable folder and some depth, into a file and on a terminal:
# no invalid access, no use of an undefined value, no leak, and the same
# bytes as without it.
source "$(dirname "$0")/lib.sh" "$@"

# A sanitized build cannot run under valgrind.
[ "$SANITIZED" = 1 ] && { echo "skip: sanitized build"; exit 77; }
command -v valgrind >/dev/null || { echo "FAIL: valgrind is not installed" >&2; exit 1; }

mkdir -p "$T/o" "$T/t/a/b/c" "$T/t/closed/in" "$T/t/$(printf 'e\x1b[2Jx\xff')"
: >"$T/t/a/b/c/deep.txt"; : >"$T/t/closed/in/x"; : >"$T/t/$(printf 'n\nl')"
ln -s .. "$T/t/a/up"; ln -s / "$T/t/root"; ln -s nowhere "$T/t/dangling"
"$TREETOOL" fill "$T/t/a" 300 f
"$TREETOOL" chain "$T/t/a/b" 40 level file.txt
cd "$T"
pin_stamps t; touch -d @1577880000 "$T"
chmod 000 t/closed

run_vexil 't\*.*' >o/plain.out 2>o/plain.err
[ $status -eq 0 ] || fail "plain run: status $status"
status=0
setsid -w valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --track-origins=yes --log-file=o/valgrind.log \
    "$VEXIL" 't\*.*' >o/vg.out 2>o/vg.err || status=$?
[ $status -eq 0 ] && pass "memcheck: no error, no leak" \
    || fail "memcheck: status $status: $(grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall param|.*definitely lost|.*indirectly lost)' o/valgrind.log | head -n 5)"
check_same "memcheck: the same listing as without it" o/plain.out o/vg.out
cmp -s o/plain.err o/vg.err && pass "memcheck: the same console bytes" || fail "memcheck: console differs"

# Again with the console and the listing on a terminal: the terminal's modes,
# its input signals and the names shown safely.
pty_run --out o/screen -- valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect --track-origins=yes \
    --log-file=o/valgrind-tty.log "$VEXIL" 't\*.*' >o/tty.report
grep -qx 'status exit 0' o/tty.report && grep -qx 'modes restored' o/tty.report \
    && pass "memcheck on a terminal: no error, no leak, terminal as found" \
    || fail "memcheck on a terminal: $(tr '\n' ' ' <o/tty.report) $(grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall param|.*definitely lost|.*indirectly lost)' o/valgrind-tty.log | head -n 5)"

finish
