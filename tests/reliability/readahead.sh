# Reading ahead on worker threads, where it once went wrong:
# - memory: folders far larger than their size says (a FUSE mount reports
#   4,096 bytes for any folder) are read ahead within the window: the peak
#   stays near one thread's;
# - entries of unknown kind (a FUSE mount that leaves the kind open) are not
#   opened as folders: the server gets no more requests than on one thread;
# - another server's mount ahead of the walk is not entered by a worker;
# - a folder moved away and another put in its place, its parent's time put
#   back, is listed as it now is; a record changed since a worker read it is
#   listed as it now is once a second has passed;
# - too little memory on the way to the run ends it with "Not enough
#   memory" and status 8, never an abort.
# The walk is held where needed by a listing written into a pipe that is not
# read yet (the first folder's listing is larger than the pipe holds), and
# what the workers have read meanwhile is seen by the descriptors they hold.
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$T/o"
cd "$T"
FUSEFS=$TOOLS/fusefs
fuse=1
[ -x "$FUSEFS" ] && [ -c /dev/fuse ] && [ "$(id -u)" -eq 0 ] || fuse=0
fuse_pids=() fuse_points=()
unmount_all() {
    local pid point
    for pid in "${fuse_pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null || true
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for point in "${fuse_points[@]}"; do
        fusermount3 -u -z "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
    done
    fuse_pids=() fuse_points=()
}
trap 'unmount_all; cleanup' EXIT

# mount_fusefs POINT LOG ENTRY...: the tests' FUSE file system on POINT, its
# requests logged to LOG; false when it cannot be mounted.
mount_fusefs() {
    local point=$1 log=$2
    shift 2
    mkdir -p "$point"
    : >"$log"
    : >"$log.out"
    FUSEFS_LOG=$log "$FUSEFS" "$point" "$@" >"$log.out" 2>&1 &
    local pid=$!
    fuse_pids+=("$pid") fuse_points+=("$point")
    for _ in $(seq 200); do
        grep -q ready "$log.out" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    return 1
}

# The walk held: vexil (VEXIL_THREADS=8) on ARGUMENT, its listing into the
# FIFO o/held, which is opened for reading on descriptor 3 and read only by
# drain_held. Sets $held_pid.
hold_walk() { # ARGUMENT
    rm -f o/held
    mkfifo o/held
    VEXIL_THREADS=8 setsid -w "$VEXIL" "$1" >o/held 2>o/held.err &
    held_pid=$!
    exec 3<o/held
}
drain_held() { # OUT: the rest of the listing, and the run's end
    cat <&3 >"$1"
    exec 3<&-
    held_status=0
    wait "$held_pid" || held_status=$?
}
# Waits until the held run holds a descriptor of DIR: a worker has read it.
holds_descriptor_of() { # DIR
    local want fd
    want=$(realpath "$1")
    for _ in $(seq 400); do
        for fd in /proc/"$(run_pid "$held_pid")"/fd/*; do
            [ "$(readlink "$fd" 2>/dev/null)" = "$want" ] && return 0
        done
        sleep 0.025
    done
    return 1
}
# The subdirectories of DIR in directory order, the order of the walk.
in_walk_order() { find "$1" -mindepth 1 -maxdepth 1 -type d -printf '%f\n'; }

# ---- memory: 64 folders of 30,000 names of 240 bytes each (7.3 MB a
# reading) on a mount that says 4,096 bytes for each. (The sanitizers' own
# bookkeeping, per thread, leaves the peak of the read-ahead unmeasured.)
if [ $fuse -eq 1 ] && [ "$SANITIZED" = 1 ]; then
    echo "note: sanitized build: the peak of memory is not measured"
fi
if [ $fuse -eq 1 ] && [ "$SANITIZED" != 1 ]; then
    entries=()
    for i in $(seq -w 0 63); do entries+=("d/d$i" "g/d$i/30000/240"); done
    if mount_fusefs "$T/big" o/big.log "${entries[@]}"; then
        peak() { VEXIL_THREADS=$1 setsid -w "$PEAKRSS" "$VEXIL" 'big\*.ZZZ' 2>&1 >/dev/null |
            grep -ao 'peak-rss-kib [0-9]*' | cut -d' ' -f2; }
        one=$(peak 1)
        for threads in 8 32; do
            many=$(peak $threads)
            [ -n "$one" ] && [ -n "$many" ] && [ "$many" -lt $((one + 16384 + 2048)) ] \
                && pass "$threads threads on 64 folders of 7.3 MB: peak $many KiB, one thread $one KiB" \
                || fail "$threads threads on 64 folders of 7.3 MB: peak $many KiB, one thread $one KiB (window 16 MiB)"
        done
        unmount_all
    else
        fail "the FUSE mount for the memory case failed: $(head -c 200 o/big.log.out)"
    fi
fi
if [ $fuse -eq 1 ]; then

    # ---- entries of unknown kind: 3,000 files and a folder, none of known
    # kind, on the mount; the server's lookups counted.
    entries=(d/sub f/sub/x.txt)
    for i in $(seq -w 0 2999); do entries+=("f/f$i"); done
    if mount_fusefs "$T/kinds" o/kinds.log "${entries[@]}"; then
        declare -A lookups
        for threads in 1 8; do
            : >o/kinds.log
            VEXIL_THREADS=$threads setsid -w "$VEXIL" 'kinds\*.TXT' >"o/kinds.$threads" 2>/dev/null
            lookups[$threads]=$(grep -c '^getattr' o/kinds.log || true)
        done
        cmp -s o/kinds.1 o/kinds.8 && grep -q 'x.txt' o/kinds.1 \
            && pass "unknown kinds: the same listing on 1 and 8 threads" \
            || fail "unknown kinds: the listing differs between 1 and 8 threads"
        [ "${lookups[8]}" -le $((lookups[1] + 100)) ] \
            && pass "unknown kinds: ${lookups[8]} lookups on 8 threads, ${lookups[1]} on one" \
            || fail "unknown kinds: ${lookups[8]} lookups on 8 threads against ${lookups[1]} on one: files opened as folders"
        unmount_all
    else
        fail "the FUSE mount for the unknown kinds failed: $(head -c 200 o/kinds.log.out)"
    fi

    # ---- a mount ahead: three folders, the walk held in the first; the
    # second is a FUSE mount, the third a folder of this disk.
    mkdir -p ahead/x1 ahead/x2 ahead/x3
    mapfile -t order < <(in_walk_order ahead)
    "$TREETOOL" fill "ahead/${order[0]}" 3000 held_
    mkdir "ahead/${order[2]}/in"
    if mount_fusefs "$T/ahead/${order[1]}" o/ahead.log d/a f/a/b.txt; then
        [ -d "ahead/${order[1]}/a" ] || fail "a mount ahead: the mount serves no tree"
        : >o/ahead.log
        hold_walk 'ahead\*.*'
        if holds_descriptor_of "ahead/${order[2]}"; then
            [ ! -s o/ahead.log ] && pass "a mount ahead: no worker went in while the walk was held before it" \
                || fail "a mount ahead: a worker went in: $(head -n 3 o/ahead.log | tr '\n' ' ')"
        else
            fail "a mount ahead: no worker read the folder beyond the mount"
        fi
        drain_held o/ahead.out
        [ $held_status -eq 0 ] && grep -q 'b.txt' o/ahead.out \
            && pass "a mount ahead: walked into by the walk itself, status 0" \
            || fail "a mount ahead: status $held_status, b.txt listed $(grep -c b.txt o/ahead.out || true) times"
        unmount_all
    else
        fail "the FUSE mount ahead failed: $(head -c 200 o/ahead.log.out)"
    fi
else
    echo "note: no FUSE here (needs root, /dev/fuse and the fusefs tool): the mounts are left out"
fi

# ---- readings that no longer stand: three folders, the walk held in the
# first. Once a worker has read the other two, the second is moved away and
# another put in its place, the parent's time put back; a file of the third
# becomes read-only. After a second, the walk goes on: the listing must be
# the one a single thread gives of the tree as it now is.
mkdir -p swap/y1 swap/y2 swap/y3
mapfile -t order < <(in_walk_order swap)
"$TREETOOL" fill "swap/${order[0]}" 3000 held_
touch "swap/${order[1]}/old.txt" "swap/${order[2]}/r.txt"
mkdir "swap/${order[1]}/in" "swap/${order[2]}/in"
pin_stamps swap
hold_walk 'swap\*.*'
if holds_descriptor_of "swap/${order[1]}" && holds_descriptor_of "swap/${order[2]}"; then
    mv "swap/${order[1]}" moved
    mkdir -p "swap/${order[1]}/in"
    touch "swap/${order[1]}/new.txt"
    touch -h -d @1577880000 "swap/${order[1]}/new.txt" "swap/${order[1]}/in" "swap/${order[1]}" swap
    chmod a-w "swap/${order[2]}/r.txt"
    # Records serve for at most a second after they were read.
    sleep 1.2
    drain_held o/swap.out
    VEXIL_THREADS=1 setsid -w "$VEXIL" 'swap\*.*' >o/swap.expected 2>/dev/null
    [ $held_status -eq 0 ] || fail "readings that no longer stand: status $held_status"
    grep -q 'old.txt' o/swap.out && fail "a folder put in another's place: the old folder's entries listed"
    check_same "a folder put in another's place, a record changed: listed as they now are" \
        o/swap.expected o/swap.out
else
    fail "readings that no longer stand: no worker read the folders ahead"
    drain_held o/swap.out
fi

# ---- too little memory on the way to the run: from the least address
# space in which the loader runs vexil at all, upwards in steps of 4 KiB,
# every run is whole (0) or "Not enough memory" and 8; never an abort. (The
# sanitizers reserve far more address space than any such limit leaves.)
if [ "$SANITIZED" = 1 ]; then
    echo "note: sanitized build: the limits on the address space are left out"
    finish
    exit 0
fi
mkdir -p small/s
touch small/a.txt small/s/b.txt
under_limit() { # KIB: the status, and the console in o/limit.err
    ( ulimit -v "$1"; exec setsid -w "$VEXIL" 'small\*.*' >/dev/null 2>o/limit.err ) 2>/dev/null && echo 0 || echo $?
}
low=1024 high=65536
[ "$(under_limit $high)" -eq 0 ] || fail "too little memory: no run completes under $high KiB"
# The least limit at which the loader gets past the libraries (status 127
# below it), to within 4 KiB.
while [ $((high - low)) -gt 4 ]; do
    mid=$(((low + high) / 2))
    if [ "$(under_limit $mid)" -eq 127 ]; then low=$mid; else high=$mid; fi
done
wrong=() ended=0 whole=0
for limit in $(seq "$high" 4 $((high + 2048))); do
    status=$(under_limit "$limit")
    case $status in
    0) whole=$((whole + 1)) ;;
    8) grep -aq 'Not enough memory' o/limit.err && ended=$((ended + 1)) || wrong+=("$limit:8 without the note") ;;
    127) ;; # the loader itself, nearer its edge than the search found
    *) wrong+=("$limit:$status") ;;
    esac
done
[ ${#wrong[@]} -eq 0 ] \
    && pass "too little memory from $high KiB up: $ended runs ended with the note and 8, $whole whole" \
    || fail "too little memory: ${wrong[*]:0:6} (KiB:status)"

finish
