# The same listing whatever the number of threads: trees that make workers
# race (wide directories, a deep chain, thousands of small directories,
# directories that cannot be read, hostile names, links and FIFOs, a kernel
# without openat2), each walked with VEXIL_THREADS=1 and with other counts,
# also with few descriptors. Standard output, the console's bytes and the
# exit status must be those of the run on one thread, byte for byte.
source "$(dirname "$0")/lib.sh" "$@"
as_user_setup   # first: it adds to $T, whose time the listing shows

mkdir "$T/o" "$T/t"
cd "$T/t"

# Wide: three directories of 3,000 entries each, some matches and some
# subdirectories among them.
for d in wa wb wc; do
    mkdir "wide/$d" -p
    "$TREETOOL" fill "wide/$d" 2700 "${d}_"
    touch "wide/$d/"m{000..199}.txt
    mkdir "wide/$d/"sub{00..99}
    touch "wide/$d/"sub{00..99}/{in.txt,other}
done
# Deep: a chain of 3,000 levels, a match at each and one more at the bottom.
mkdir deep
"$TREETOOL" chain deep 3000 d f.txt bottom.txt
# Bushy: 1,500 small directories, hidden ones among them, hidden files.
mkdir -p bushy/{00..29}/{00..49}
touch "bushy/"{00..29}/{00..49}/a.txt
touch "bushy/"{00..29}/{00..49}/.h
mkdir bushy/{00..29}/{0..4}0/.hd
touch "bushy/"{00..29}/{0..4}0/.hd/{x.txt,.y}
# Hostile names: every byte but '/' (and NUL), directories with odd names,
# links to directories (listed, never entered), a FIFO (never opened) and a
# directory whose name holds a backslash (listed, never walked).
mkdir names
for b in $(seq 1 255); do
    [ $b -eq 47 ] && continue
    printf -v byte "\\x$(printf %02x $b)"
    : >"names/a$byte"
done
for d in "$(printf 'nl\ndir')" "$(printf 'esc\x1b[31m')" "$(printf 'bad\xc3\x28')" '*' '?x' 'a:b' \
         '...' ' lead' 'trail ' 'x.y.z' 'back\slash'; do
    mkdir -p "names/$d/inner"; : >"names/$d/f.txt"; : >"names/$d/inner/g.txt"
done
ln -s ../wide names/link-to-dir; ln -s / names/root; ln -s missing names/dangling
mkfifo names/fifo
cd "$T"

# Unreadable: directories nobody may read or enter, among readable ones,
# walked as an unprivileged user (root reads everything). Their expected
# listing, as unreadable.sh works it out, is made before they are closed.
mkdir u
for i in $(seq -w 0 59); do
    mkdir -p "u/d$i/in"; : >"u/d$i/f.txt"; : >"u/d$i/in/g.txt"
done
# (The chain has its stamps from the tool: too deep for find and touch.)
for d in t/wide t/bushy t/names u; do pin_stamps "$d"; done
touch -d @1577880000 t "$T"
NO_WALK=()
for i in $(seq -w 0 59); do
    case $i in *0 | *3 | *6) NO_WALK+=("u/d$i") ;; esac
done
expect_all u 'u\' >o/u.expected
expect_all t/names 't\names\' >o/names.expected
for i in $(seq -w 0 59); do
    case $i in
        *0) chmod 0000 "u/d$i" ;;   # neither read nor enter
        *3) chmod 0333 "u/d$i" ;;   # may enter, may not read
        *6) chmod 0444 "u/d$i" ;;   # may read the names, may not reach the entries
    esac
done
touch -d @1577880000 u "$T"

# A parent bind-mounted inside its child (as in bindloop.sh): the looping
# directory listed, not searched again. Only where a private mount
# namespace can be made; the mount is made for each run.
mkdir -p bind/a/b/inner; : >bind/a/b/f.txt
pin_stamps bind; touch -d @1577880000 "$T"
NO_WALK=(bind/a/b/inner)
expect_all bind 'bind\' >o/bind.expected
NO_WALK=()
loop=()
unshare -m --propagation private true 2>/dev/null &&
    loop=(unshare -m --propagation private sh -c 'mount --bind "$0" "$1" && shift && exec "$@"' "$T/bind" "$T/bind/a/b/inner")

# The counts a complete walk gives, worked out from the trees themselves:
# with *.* every entry, and . and .. in every directory.
all_entries() { echo $(( $(find "$1" -mindepth 1 -printf x | wc -c) + 2 * $(find "$1" -type d -printf x | wc -c) )); }
wide_all=$(all_entries t/wide) bushy_all=$(all_entries t/bushy) deep_all=$(all_entries t/deep)
wide_txt=$(find t/wide -name '*.txt' -printf x | wc -c)
# t\ itself: its four directories, its . and .., and all below them.
everything=$((wide_all + bushy_all + deep_all + $(grep -c $'\r$' o/names.expected) + 6))
[ "$wide_txt" -eq 900 ] && [ "$deep_all" -eq 12004 ] || fail "the fixture is not what the cases expect"

# vexil on ARGUMENT with VEXIL_THREADS=N ('unset': not in the environment),
# descriptors limited to NOFILE, as the unprivileged user; its standard output
# to o/out.N, its console to o/err.N and its status appended to o/err.N.
# With WRAP: in a mount namespace of its own with the bind mount made.
run_threads() { # N NOFILE ARGUMENT WRAP
    local n=$1 nofile=$2 argument=$3 status=0
    local -a env=(env VEXIL_THREADS="$n") wrap=()
    [ "$n" = unset ] && env=(env -u VEXIL_THREADS)
    case $4 in
    loop) wrap=("${loop[@]}") ;;
    noopenat2) wrap=("$TOOLS/noopenat2") ;; # as on a kernel without openat2
    esac
    ( ulimit -n "$nofile"; exec "${wrap[@]}" "${env[@]}" "${AS_USER[@]}" setsid -w "$USER_VEXIL" "$argument" ) \
        >"o/out.$n" 2>"o/err.$n" || status=$?
    echo "status $status" >>"o/err.$n"
}

# Thread counts beside 1: a few, many, the cap and above it, and the
# default in its forms (unset, empty, 0, not a number).
counts=(2 3 8 32 64 1000 unset '' 0 x8)
# Under sanitizers every run costs a second or more (ThreadSanitizer waits
# a second at exit): a few counts only.
[ "$SANITIZED" = 1 ] && counts=(2 8 32 unset)

# label | argument | RLIMIT_NOFILE | what the run on one thread must give:
# a count of listed lines or the expected listing's file | in the mount
# namespace (the bind-mount loop).
cases=(
    "wide, every entry|t\\wide\\*.*|1024|$wide_all"
    "wide, some matches|t\\wide\\*.TXT|1024|$wide_txt"
    "deep chain, 64 descriptors|t\\deep\\*.TXT|64|3002"
    "deep chain, 16 descriptors|t\\deep\\*.*|16|$deep_all"
    "bushy|t\\bushy\\*.*|1024|$bushy_all"
    "bushy, 16 descriptors|t\\bushy\\*.*|16|$bushy_all"
    "wide, 16 descriptors|t\\wide\\*.*|16|$wide_all"
    "hostile names, links, a FIFO|t\\names\\*.*|1024|o/names.expected"
    "unreadable directories|u\\*.*|1024|o/u.expected"
    "unreadable directories, 16 descriptors|u\\*.*|16|o/u.expected"
    "everything at once, 16 descriptors|t\\*.*|16|$everything"
    "bushy, a kernel without openat2 (every worker falls back at once)|t\\bushy\\*.*|1024|$bushy_all|noopenat2"
)
[ ${#loop[@]} -gt 0 ] && cases+=("bind-mount loop|bind\\*.*|1024|o/bind.expected|loop") ||
    echo "note: no private mount namespace here, the bind-mount loop is left out"
for row in "${cases[@]}"; do
    IFS='|' read -r label argument nofile expected wrap <<<"$row"
    run_threads 1 "$nofile" "$argument" "$wrap"
    mv o/out.1 o/base.out; mv o/err.1 o/base.err
    # The run on one thread is the reference: first, it must be right.
    if [[ $expected == o/* ]]; then
        cmp -s "$expected" o/base.out || fail "$label: one thread: the listing is not the expected one"
    else
        lines=$(grep -c $'\r$' o/base.out || true)
        [ "$lines" -eq "$expected" ] || fail "$label: one thread: $lines lines listed, not $expected"
    fi
    grep -qx 'status 0' o/base.err || fail "$label: one thread: $(tail -n 1 o/base.err)"
    differ=()
    for n in "${counts[@]}"; do
        run_threads "$n" "$nofile" "$argument" "$wrap"
        if ! cmp -s o/base.out "o/out.$n" || ! cmp -s o/base.err "o/err.$n"; then
            differ+=("${n:-empty}")
            [ ${#differ[@]} -eq 1 ] && {
                diff <(cat -A o/base.out) <(cat -A "o/out.$n") | cut -c1-160 | head -n 6 >&2
                diff <(cat -A o/base.err) <(cat -A "o/err.$n") | cut -c1-160 | head -n 4 >&2
            } || true
        fi
    done
    [ ${#differ[@]} -eq 0 ] && pass "$label: $(grep -c $'\r$' o/base.out) lines, the same with ${#counts[@]} thread counts" \
        || fail "$label: output or status differs from one thread's with VEXIL_THREADS=${differ[*]}"
done

finish
