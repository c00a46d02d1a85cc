# A parent bind-mounted inside its child, in a private mount namespace: the
# walk ends, and the directory that is its own ancestor is listed but not
# searched again. Skipped (77) where no mount namespace can be made.
source "$(dirname "$0")/lib.sh" "$@"
need_mount_namespace "bind-mount loop"

mkdir -p "$T/o" "$T/b/a/b/inner"; : >"$T/b/a/b/f.txt"
cd "$T"
pin_stamps b
NO_WALK=(b/a/b/inner)
expect_all b 'b\' >o/bind.expected
NO_WALK=()
unshare -m --propagation private bash -c '
    mount --bind "$1/b" "$1/b/a/b/inner" || exit 90
    status=0; setsid -w "$2" "b\\*.*" >"$1/o/bind.out" 2>"$1/o/bind.err" || status=$?
    exit $status' bind "$T" "$VEXIL" && status=0 || status=$?
[ $status -eq 0 ] && pass "bind-mount loop: the walk ends, status 0" || fail "bind-mount loop: status $status"
check_same "bind-mount loop: the looping directory listed, not searched again" o/bind.expected o/bind.out

finish
