# A disk that fills up: a small file system of its own, in a private mount
# namespace. The run ends with 101 and no summary, and what fits is the
# beginning of the listing, byte for byte. Skipped (77) where no mount
# namespace can be made.
source "$(dirname "$0")/lib.sh" "$@"
need_mount_namespace "full disk"

# A listing well past the listing buffer and past the small disk.
mkdir "$T/o" "$T/o/small" "$T/t" "$T/t/a" "$T/t/b"
"$TREETOOL" fill "$T/t/a" 2500 alpha
"$TREETOOL" fill "$T/t/b" 2500 beta
pin_stamps "$T/t"; touch -d @1577880000 "$T"
cd "$T"
expect_all t 't\' >o/long.expected

status=0
unshare -m --propagation private bash -c '
    mount -t tmpfs -o size=96k tmpfs "$1/o/small" || exit 90
    status=0; setsid -w "$2" "t\\*.*" >"$1/o/small/out" 2>"$1/o/disk.err" || status=$?
    cp "$1/o/small/out" "$1/o/disk.out"
    exit $status' disk "$T" "$VEXIL" || status=$?
size=$(stat -c %s o/disk.out)
[ $status -eq 101 ] && ! grep -q 'file(s) found' o/disk.err && pass "full disk: 101, no summary" \
    || fail "full disk: status $status"
[ "$size" -gt 0 ] && [ "$size" -lt "$(stat -c %s o/long.expected)" ] &&
    cmp -s -n "$size" o/disk.out o/long.expected \
    && pass "full disk: the $size bytes written are the beginning of the listing" \
    || fail "full disk: $size bytes, not the beginning of the listing"

finish
