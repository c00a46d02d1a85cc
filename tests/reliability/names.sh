# Hostile names: every byte from 0x01 to 0xFF but '/', invalid UTF-8, a
# newline, terminal escapes, names of 255 bytes, directories named with
# wildcards, colons and dots, and one whose name holds a backslash. Into a
# file every name is listed byte for byte (the backslash directory listed,
# never walked into); on a terminal nothing but the program's own line ends
# and line clearing reaches the screen.
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$T/o" "$T/t"
cd "$T/t"
all=
for b in $(seq 1 255); do
    [ $b -eq 47 ] && continue
    printf -v byte "\\x$(printf %02x $b)"
    all+=$byte
    : >"a$byte"
done
: >"$all"
: >"$(printf 'bad\xc3\x28.txt')"
: >"$(printf '\xed\xa0\x80surrogate')"
: >"$(printf 'over\xf8\x88\x80\x80\x80long')"
: >"$(printf 'csi\x1b[2J\x1b]0;title\x07')"
long=$(printf 'x%.0s' $(seq 255))
: >"$long"
mkdir "$(printf 'd%.0s' $(seq 255))"; : >"$(printf 'd%.0s' $(seq 255))/in255"
mkdir "$(printf 'nl\ndir')"; : >"$(printf 'nl\ndir')/innl"
mkdir "$(printf 'esc\x1b[31mdir')"; : >"$(printf 'esc\x1b[31mdir')/inesc"
mkdir 'back\slash'; : >'back\slash/never.txt'
# Directory names that mean something in a DOS path: wildcards, a colon, a
# drive, dots, blanks at either end. Each is walked like any other.
for d in '*' '?x' 'a:b' 'C:' '...' ' lead' 'trail ' 'x.y.z'; do mkdir "$d"; : >"$d/inside"; done
chmod 444 "a$(printf '\x01')"
cd "$T"
pin_stamps t; touch -d @1577880000 "$T"

expect_all t 't\' >o/expected
! grep -qa 'never.txt' o/expected || fail "the fixture's expected listing walks the backslash directory"
run_vexil 't\*.*' >o/out 2>o/err
[ $status -eq 0 ] && pass "hostile names into a file: status 0" || fail "hostile names: status $status"
check_same "hostile names listed byte for byte" o/expected o/out
count=$(grep -c $'\r$' o/expected)
ends_with_summary o/err "$count" && pass "summary counts $count entries" \
    || fail "summary: $(tail -c 40 o/err | cat -A)"

# The console on a terminal and the listing into a file: the file still
# gets every name byte for byte.
pty_run --stdout o/tty-file.out --out o/tty-file.screen -- "$VEXIL" 't\*.*' >o/pty.report
grep -qx 'status exit 0' o/pty.report || fail "console on a terminal: $(cat o/pty.report)"
check_same "console on a terminal, listing into a file: byte for byte" o/expected o/tty-file.out

# The same walk on a terminal, listing included: the screen gets no control
# byte but CR, LF and the line clearing, no C1 code and only valid UTF-8.
# A valid UTF-8 name with a C1 control joins (it takes fewer columns than
# bytes, which the expected listing above does not reckon with).
: >"$(printf 't/c1\xc2\x9b2J')"
count=$((count + 1))
pty_run --out o/screen -- "$VEXIL" 't\*.*' >o/pty.report
cat o/tty-file.screen >>o/screen  # the status lines of the run above count too
grep -qx 'status exit 0' o/pty.report && pass "hostile names on a terminal: status 0" \
    || fail "hostile names on a terminal: $(cat o/pty.report)"
LC_ALL=C sed 's/\x1b\[K//g' o/screen >o/screen.stripped
if LC_ALL=C grep -qaP '[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]' o/screen.stripped; then
    fail "a control byte reached the terminal: $(LC_ALL=C grep -naP '[\x00-\x09\x0b\x0c\x0e-\x1f\x7f]' o/screen.stripped | head -n 3 | cat -A)"
else
    pass "no control byte reached the terminal"
fi
iconv -f UTF-8 -t UTF-8 o/screen >/dev/null 2>&1 && pass "the terminal got valid UTF-8 only" \
    || fail "invalid UTF-8 reached the terminal"
LC_ALL=C grep -qaP '\xc2[\x80-\x9f]' o/screen && fail "a C1 control reached the terminal" \
    || pass "no C1 control reached the terminal"
! grep -qa 'never.txt' o/screen && pass "backslash directory not walked on a terminal either" \
    || fail "backslash directory walked"
grep -qa "^$count file(s) found"$'\r' o/screen && pass "terminal summary counts $count entries" \
    || fail "terminal summary missing"

finish
