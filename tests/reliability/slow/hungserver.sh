# The prompt back while a file server has taken a request and gone quiet
# (not run in CI: each run waits for the server): the time from Ctrl-C or
# SIGTERM to the end of the run, and its status, for each place a thread of
# the run may wait on that server. As root, with /dev/fuse.
#
#   bash tests/reliability/slow/hungserver.sh BUILD_DIR [RUNS] [VEXIL]
#
#   below  a mount in the last folder the walk enters, every entry matching
#          (*.*), eight threads: Ctrl-C while the walk lists the first folder
#   start  the start on the mount, eight threads: a worker reading ahead
#          waits on the server; Ctrl-C while the walk lists the first folder
#   walk   the start on the mount, one thread: the walk itself waits on the
#          server; Ctrl-C, then SIGTERM
#
# The server answers STALL (5) seconds after it took the request: a run that
# cannot end before then shows about that long.
set -euo pipefail
build=$(realpath "$1")
runs=${2:-10}
vexil=$(realpath "${3:-$build/vexil}")
tools=$build/tests/reliability/tools
ptyrun=$build/bench/ptyrun
stall=5
export TZ=UTC LC_ALL=C
T=$(mktemp -d /tmp/vexil-hung.XXXXXX)
fuse_pid=
unmount() {
    if [ -n "$fuse_pid" ]; then
        kill -TERM "$fuse_pid" 2>/dev/null || true
        wait "$fuse_pid" 2>/dev/null || true
        fuse_pid=
    fi
    fusermount3 -u -z "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || true
}
trap 'unmount "$T/mnt" 2>/dev/null; [ -n "${point:-}" ] && unmount "$point"; rm -rf "$T"' EXIT

mount_at() { # POINT STALL_REQUEST ENTRY...
    local point=$1 request=$2
    shift 2
    : >"$T/fuse.log"
    : >"$T/fuse.out"
    FUSEFS_KINDS=1 FUSEFS_LOG=$T/fuse.log FUSEFS_STALL="$stall $request" "$tools/fusefs" "$point" "$@" \
        >"$T/fuse.out" 2>&1 &
    fuse_pid=$!
    until grep -q ready "$T/fuse.out"; do
        kill -0 $fuse_pid 2>/dev/null || { echo "the mount failed: $(cat "$T/fuse.out")"; exit 1; }
        sleep 0.05
    done
}

# One line per case: the median and the largest time of RUNS runs, and the
# statuses seen.
measure() { # LABEL THREADS PTYRUN_ACTION... -- ARGUMENT
    local label=$1 threads=$2 times=() statuses=()
    shift 2
    local action=()
    while [ "$1" != -- ]; do action+=("$1"); shift; done
    local argument=$2
    for ((r = 0; r < runs; r++)); do
        setup_run
        VEXIL_THREADS=$threads "$ptyrun" --terminal-stdio --report --timeout 60 "${action[@]}" \
            -- "$vexil" "$argument" >"$T/report" 2>&1 || true
        times+=("$(sed -n 's/^elapsed //p' "$T/report")")
        statuses+=("$(sed -n 's/^status //p' "$T/report" | tr ' ' '-')")
        grep -q '^stalled' "$T/fuse.log" || statuses[-1]+="(no-stall)"
        teardown_run
    done
    local sorted
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    printf '%-22s median %s s, max %s s, status %s\n' "$label" \
        "$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")" "$(tail -n 1 <<<"$sorted")" \
        "$(printf '%s\n' "${statuses[@]}" | sort | uniq -c | tr -s ' ' | tr '\n' ' ')"
}

cd "$T"
# below: T holds seven folders; the six the walk enters first hold 2,000
# files each, the last one the mount.
mkdir T
for d in 0 1 2 3 4 5 6; do mkdir "T/d$d"; done
mapfile -t order < <(ls -f T | grep -v '^\.\.\?$')
for d in 0 1 2 3 4 5; do
    (cd "T/${order[d]}" && seq -f 'f%g.txt' 1000 2999 | xargs touch)
done
first=${order[0]}
point=$T/T/${order[6]}/m
mkdir "$point"
setup_run() { mount_at "$point" "getattr /" d/x f/x/a.txt; }
teardown_run() { unmount "$point"; }
measure "below: Ctrl-C" 8 --wait f2999.txt --keys $'\x03' -- 'T\*.*'

# start: six folders of 3,000 made-up names on the mount; the walk lists
# the first while the workers read the others, one of which the server
# holds.
mkdir mnt
entries=()
for d in a b c d e f; do entries+=("d/$d" "g/$d/3000/20"); done
setup_run() { mount_at "$T/mnt" "readdir /f" "${entries[@]}"; }
teardown_run() { unmount "$T/mnt"; }
measure "start: Ctrl-C" 8 --wait nnnnnnnnnnnnnn000010 --keys $'\x03' -- 'mnt\*.*'

# walk: one thread, held in its own reading of the second folder.
setup_run() { mount_at "$T/mnt" "readdir /b" "${entries[@]}"; }
measure "walk: Ctrl-C" 1 --wait '' --raw --stuck --keys $'\x03' -- 'mnt\*.*'
measure "walk: SIGTERM" 1 --wait '' --raw --stuck --signal 15 -- 'mnt\*.*'
