# Directories the user may not read or not enter, walked as an unprivileged
# user (root reads everything): each lists nothing, and every other
# directory is walked completely; no message.
source "$(dirname "$0")/lib.sh" "$@"
as_user_setup   # first: it adds to $T, whose time the listing shows

mkdir -p "$T/o" "$T/u/a" "$T/u/noread/in" "$T/u/none/in" "$T/u/nox/in" "$T/u/z/deep"
for d in a noread noread/in none none/in nox nox/in z z/deep; do : >"$T/u/$d/file.txt"; done
cd "$T"
pin_stamps u; touch -d @1577880000 "$T"
NO_WALK=(u/noread u/none u/nox)
expect_all u 'u\' >o/expected
NO_WALK=()
chmod 0333 u/noread   # may enter, may not read
chmod 0000 u/none     # neither
chmod 0444 u/nox      # may read the names, may not reach the entries

status=0
"${AS_USER[@]}" setsid -w "$USER_VEXIL" 'u\*.*' >o/out 2>o/err || status=$?
[ $status -eq 0 ] && pass "unreadable directories: status 0" || fail "unreadable directories: status $status"
check_same "unreadable directories list nothing, the rest completely" o/expected o/out
count=$(grep -c $'\r$' o/expected)
# Without a terminal the console holds the opening line and the summary,
# nothing else: no status lines, no message.
printf '\r\n\r\n%s file(s) found\r\n' "$count" | cmp -s - o/err \
    && pass "no message on the console, summary $count" \
    || fail "console holds more than the opening line and the summary: $(head -c 300 o/err | cat -A)"

finish
