# Shared by the reliability scripts: the fixture folder, a run of vexil with
# no controlling terminal, and the expected listing of a small tree worked
# out from the tree itself (its directory order and its entries' records).
#
# Each script is run as: bash SCRIPT VEXIL TOOLS_DIR PTYRUN
set -euo pipefail
VEXIL=$(realpath "$1")
TOOLS=$(realpath "$2")
PTYRUN=$(realpath "${3:-}")
[ -x "$VEXIL" ] && [ -x "$TOOLS/treetool" ] && [ -x "$PTYRUN" ] ||
    { echo "usage: SCRIPT VEXIL TOOLS_DIR PTYRUN" >&2; exit 2; }
TREETOOL=$TOOLS/treetool
# The peak-memory runner is built beside the terminal runner (bench/).
PEAKRSS=$(dirname "$PTYRUN")/peakrss
export TZ=UTC LC_ALL=C
SANITIZED=${VEXIL_TEST_SANITIZED:-0}

T=$(mktemp -d /tmp/vexil-rel.XXXXXX)
chmod 755 "$T"
cleanup_pids=()
cleanup() {
    local pid
    for pid in "${cleanup_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    chmod -R u+rwx "$T" 2>/dev/null || true
    rm -rf "$T"
}
trap cleanup EXIT

# AS_USER: the prefix that runs a command as an unprivileged user (empty when
# not root), and USER_VEXIL: a copy of vexil that user may run, in the fixture
# folder, since the build may sit where only its owner may go (/root).
as_user_setup() {
    AS_USER=() USER_VEXIL=$VEXIL
    [ "$(id -u)" -eq 0 ] || return 0
    AS_USER=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    mkdir -p "$T/bin"
    cp "$VEXIL" "$T/bin/vexil"
    chmod 755 "$T/bin" "$T/bin/vexil"
    USER_VEXIL=$T/bin/vexil
}

# need_mount_namespace WHAT: ends the script with ctest's skip code where no
# private mount namespace can be made (not root, or a sandbox that forbids it).
need_mount_namespace() {
    unshare -m --propagation private true 2>/dev/null && return
    echo "skip: $1 (no private mount namespace here)"
    exit 77
}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
finish() {
    [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
}

# check NAME EXPECTED_FILE ACTUAL_FILE: byte comparison, with the first
# differing lines shown on failure.
check_same() {
    if [ ! -s "$2" ]; then
        fail "$1: nothing expected (the fixture is broken)"
    elif cmp -s "$2" "$3"; then
        pass "$1"
    else
        fail "$1: output differs"
        diff <(cat -A "$2") <(cat -A "$3") | head -n 12 >&2 || true
    fi
}

# pty_run OPTION... -- COMMAND ARG...: COMMAND on a terminal of its own, as a
# person at a terminal starts it, reported on standard output (bench/ptyrun).
pty_run() { "$PTYRUN" --terminal-stdio --report --timeout 120 "$@"; }

# vexil ARG... with no controlling terminal, so the console is standard
# error; the caller redirects. Sets $status.
run_vexil() {
    status=0
    setsid -w "$VEXIL" "$@" || status=$?
}

# Whether the console bytes in FILE end with the summary for COUNT entries,
# on a line of its own.
ends_with_summary() { # FILE COUNT
    local expected
    expected=$(printf '\r\n%s file(s) found\r\n' "$2" | od -An -tx1)
    [ "$(tail -c $((${#2} + 18)) "$1" | od -An -tx1)" = "$expected" ]
}

# Expected listing of pattern *.* walked from host directory DIR given as
# DOS text DOS (ending in a backslash): the subdirectories first, each
# walked the same way, then every entry of DIR, all in directory order.
# Names must take one terminal column per byte (ASCII or not UTF-8).
# Directories named in the array NO_WALK (as DIR/NAME) are not walked.
expect_all() {
    local dir=$1 dos=$2 name kind size mode mtime
    local -a names=() kinds=() sizes=() modes=() mtimes=()
    while IFS= read -r -d '' name && IFS= read -r -d '' kind && IFS= read -r -d '' size &&
          IFS= read -r -d '' mode && IFS= read -r -d '' mtime; do
        names+=("$name"); kinds+=("$kind"); sizes+=("$size"); modes+=("$mode"); mtimes+=("$mtime")
    done < <("$TREETOOL" order "$dir")
    local i
    for i in "${!names[@]}"; do
        name=${names[$i]}
        [[ ${kinds[$i]} == d && $name != . && $name != .. && $name != *\\* ]] || continue
        [[ " ${NO_WALK[*]-} " == *" $dir/$name "* ]] && continue
        expect_all "$dir/$name" "$dos$name\\"
    done
    for i in "${!names[@]}"; do
        expect_line "${names[$i]}" "${kinds[$i]}" "${sizes[$i]}" "${modes[$i]}" "${mtimes[$i]}" "$dos"
    done
}

# expect_line NAME KIND SIZE MODE MTIME DOSDIR: one listing line.
expect_line() {
    local name=$1 kind=$2 size=$3 mode=$4 mtime=$5 dos=$6 day month year hour minute
    printf -v day '%(%d)T' "$mtime"; printf -v month '%(%m)T' "$mtime"
    printf -v year '%(%Y)T' "$mtime"; printf -v hour '%(%H)T' "$mtime"
    printf -v minute '%(%M)T' "$mtime"
    if [ "$kind" = d ]; then
        printf '%12s   Directory %3d/%s/%4d %2d:%s %s\r\n' "$name" $((10#$day)) "$month" "$year" \
            $((10#$hour)) "$minute" "$dos"
        return
    fi
    local flags=' '
    (( (8#$mode & 8#200) == 0 )) && flags+=R || flags+=' '
    [[ $name == .* ]] && flags+=H || flags+=' '
    [ "$kind" = s ] && flags+=S || flags+=' '
    flags+=A
    printf '%12s %8d%s%3d/%s/%4d %2d:%s %s\r\n' "$name" "$size" "$flags" $((10#$day)) "$month" "$year" \
        $((10#$hour)) "$minute" "$dos"
}

# Sets every stamp in the tree below DIR (DIR included) to 2020-01-01 12:00.
# A churned tree: DIRS folders under ROOT, each with STABLE files no one
# touches (named s<folder>_...) and CHURNED files and a directory that the
# churning process, started here and ready on return, deletes and re-creates.
start_churn() { # ROOT DIRS STABLE CHURNED
    mkdir -p "$1"
    for d in $(seq -f %03g 0 $(($2 - 1))); do
        mkdir "$1/$d"
        "$TREETOOL" fill "$1/$d" "$3" "s${d}_"
    done
    coproc churner { exec "$TREETOOL" churn "$1" "$2" "$4"; }
    cleanup_pids+=($churner_PID)
    read -r ready <&"${churner[0]}"
    [ "$ready" = ready ] || fail "the churning process did not start"
}

# The process that runs vexil's work: the child of PID when PID is vexil's
# supervisor (named vexil-watch), else PID.
run_pid() {
    local children=()
    [ "$(cat "/proc/$1/comm" 2>/dev/null)" = vexil-watch ] \
        && read -r -a children <"/proc/$1/task/$1/children" 2>/dev/null
    echo "${children[0]:-$1}"
}
pin_stamps() { find "$1" -exec touch -h -d @1577880000 {} +; }
