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

# Deep in a tree, after many directories have come and gone at every level:
# loops back to the top, to a level far above and to the parent are each
# refused, and a directory mounted a second time beside the first (not its
# own ancestor) is searched at both places.
level() { printf 'w/deep'; for ((i = 0; i < $1; i++)); do printf /s; done; }
mkdir -p w/shared/in w/side
: >w/shared/in/f.txt
for ((n = 0; n < 50; n++)); do
    mkdir -p "$(level $n)/s"
    for j in 1 2 3 4; do mkdir "$(level $n)/l$j"; : >"$(level $n)/l$j/f.txt"; done
done
mkdir "$(level 50)/top" "$(level 50)/far" "$(level 30)/parent"
# What the second place shows, from a copy of the first.
cp -a w/shared w/side/copy
pin_stamps w
NO_WALK=("$(level 50)/top" "$(level 50)/far" "$(level 30)/parent")
expect_all w 'w\' >o/deep.expected
NO_WALK=()
rm -r w/side/copy
mkdir w/side/copy
pin_stamps w
unshare -m --propagation private bash -c '
    cd "$1"
    mount --bind w "$3/top" && mount --bind "$4" "$3/far" && mount --bind "$5" "$6/parent" &&
        mount --bind w/shared w/side/copy || exit 90
    status=0; timeout 120 setsid -w "$2" "w\\*.*" >o/deep.out 2>o/deep.err || status=$?
    exit $status' deep "$T" "$VEXIL" "$(level 50)" "$(level 10)" "$(level 29)" "$(level 30)" && status=0 || status=$?
[ $status -eq 0 ] && pass "loops deep in a tree: the walk ends, status 0" || fail "loops deep in a tree: status $status"
check_same "loops deep in a tree: each refused, the directory mounted beside itself searched twice" \
    o/deep.expected o/deep.out

finish
