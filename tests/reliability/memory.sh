# Memory. Under a table of limits on data (`ulimit -d`), a search of a few
# megabytes completes. Under a table of limits on the address space
# (`ulimit -v`), a wide folder (100,000 names of 200 bytes) and a chain of 70,000 folders (deeper
# than the ordinary 8 MiB stack holds) are each either walked completely
# or end with "Not enough memory" on the console and status 8, the listing
# made so far passed on whole: never an abort, never a crash. And memory is
# given back as the walk leaves a folder: a chain of folders, each beside a
# folder of 5,000 long names, peaks near one such folder, not their sum.
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$T/o"
cd "$T"
long=$(printf 'n%.0s' $(seq 200))

# limited NAME PATTERN COMPLETE LIMIT_OPTION VALUE: one run under the limit;
# sets $outcome to "complete", "short N" (status 8 after N whole lines) or
# "wrong: ...".
limited() {
    local name=$1 pattern=$2 complete=$3 option=$4 value=$5 out=o/$1.$5
    # Without a terminal the console holds no status lines: only the
    # opening line break and the summary, or the note on memory.
    set +e
    ( ulimit "$option" "$value"; exec setsid -w "$VEXIL" "$pattern" 2>&1 >"$out" ) | tail -c 150000 >"$out.err"
    status=${PIPESTATUS[0]}
    set -e
    local size
    size=$(stat -c %s "$out")
    if [ $status -eq 0 ]; then
        if cmp -s "$complete" "$out" && ends_with_summary "$out.err" "$(wc -l <"$complete")"; then
            outcome=complete
        else
            outcome="wrong: status 0 with $(wc -l <"$out") lines, console $(tail -c 40 "$out.err" | cat -A)"
        fi
    elif [ $status -eq 8 ]; then
        local note
        note=$(printf '\r\nNot enough memory\r\n' | od -An -tx1)
        if ! cmp -s -n "$size" "$complete" "$out"; then
            outcome="wrong: status 8, the listing is not the start of the whole one"
        elif [ "$size" -gt 0 ] && [ "$(tail -c 2 "$out" | od -An -tx1)" != "$(printf '\r\n' | od -An -tx1)" ]; then
            outcome="wrong: status 8, the listing ends inside a line"
        elif [ "$(od -An -tx1 <"$out.err")" != "$note" ]; then
            outcome="wrong: status 8, console ends $(tail -c 40 "$out.err" | cat -A)"
        else
            outcome="short $(wc -l <"$out")"
        fi
    else
        outcome="wrong: status $status, console ends $(tail -c 200 "$out.err" | cat -A)"
    fi
}

# row NAME PATTERN COMPLETE OPTION VALUE EXPECT: EXPECT is complete, short
# (status 8) or either.
short_with_lines=0
row() {
    limited "$1" "$2" "$3" "$4" "$5"
    case "$6:$outcome" in
    complete:complete | short:short* | either:complete | either:short*)
        pass "$1 under ulimit $4 $5: $outcome"
        if [[ $outcome == short* && $outcome != "short 0" ]]; then
            short_with_lines=$((short_with_lines + 1))
        fi
        ;;
    *) fail "$1 under ulimit $4 $5: $outcome (wanted $6)" ;;
    esac
}

# The chain is searched for a name it does not hold: each of its 70,001
# listing lines would hold its whole directory text, 4.9 GB in all. That the
# walk reaches its bottom shows in a search for the one name that only the
# deepest folder holds.
mkdir chain
"$TREETOOL" chain chain 70000 d f.txt bottom.txt
: >o/chain.all
deepest=chain$(printf '\\d%.0s' $(seq 70000))\\

if [ "$SANITIZED" = 1 ]; then
    # The sanitizers reserve far more address space than any such limit
    # leaves; here the walk runs on the ordinary stack, so its limit is
    # the one to end the deep chain before it overflows. (Their own
    # bookkeeping of the heap leaves the peak of the walk's memory unmeasured.)
    # A small stack: the sanitized walk is slow, and its status lines grow
    # with the depth.
    row chain 'chain\none.txt' o/chain.all -s 1024 short
    finish
    exit 0
fi

# Under a limit on data (`ulimit -d`, a service's LimitDATA=), which counts
# every private writable mapping, touched or not (the walk's own stack, each
# thread's): a search whose whole peak is under 8 MB completes under every
# limit from twice that.
mkdir -p d/wide d/r
"$TREETOOL" fill d/wide 20000 "$long"
"$TREETOOL" random d/r 2000 25 3
run_vexil 'd\*.*' >o/d.all 2>/dev/null
[ $status -eq 0 ] || fail "the data tree unlimited: status $status"
for kib in 16000 24000 32000 40000 48000 64000 100000; do row data 'd\*.*' o/d.all -d $kib complete; done

# The wide tree: a small folder walked (and listed) before the wide one, so
# that a run that fails in the wide one has lines to pass on. The walk takes
# folders in the host's order: the small one is named until it comes first.
mkdir -p w/wide
"$TREETOOL" fill w/wide 100000 "$long"
for i in $(seq 200); do
    mkdir "w/s$i"
    first=$("$TREETOOL" order w | tr '\0' '\n' | awk 'NR % 5 == 1 && $0 != "." && $0 != ".." {print; exit}')
    [ "$first" = "s$i" ] && break
    rmdir "w/s$i"
done
[ -d "w/s$i" ] || { fail "no name for the small folder comes before the wide one"; finish; }
"$TREETOOL" fill "w/s$i" 200 small

# What the wide tree lists whole, as an unlimited run lists it.
run_vexil 'w\*.*' >o/w.all 2>/dev/null
[ $status -eq 0 ] && [ "$(wc -l <o/w.all)" -eq 100208 ] || fail "the wide tree unlimited: status $status, $(wc -l <o/w.all) lines"

# KiB of address space: the lowest leave too little for either walk, the
# highest enough for both; in between, each walk may end either way. Below
# 140,000 the stack the walk had before could not be reserved; at 40,000 the
# stack left holds fewer levels than the chain has.
for kib in 16000 24000; do row wide 'w\*.*' o/w.all -v $kib short; done
for kib in 32000 48000 64000 100000 140000; do row wide 'w\*.*' o/w.all -v $kib either; done
row wide 'w\*.*' o/w.all -v 400000 complete
row chain 'chain\none.txt' o/chain.all -v 16000 short
row chain 'chain\none.txt' o/chain.all -v 40000 short
# Enough for the whole chain: the one name that only its deepest folder
# holds is found, so the walk reached its bottom. (One walk of the chain,
# not two: where the tree lies on a bind mount, as in a container, each step
# back up costs the kernel a look at the whole depth.)
set +e
( ulimit -v 100000; exec setsid -w "$VEXIL" 'chain\bottom.txt' >o/chain.bottom 2>o/chain.bottom.err )
status=$?
set -e
[ $status -eq 0 ] && [ "$(wc -l <o/chain.bottom)" -eq 1 ] \
    && [ "$(tail -c $((${#deepest} + 2)) o/chain.bottom | tr -d '\r\n')" = "$deepest" ] \
    && ends_with_summary o/chain.bottom.err 1 \
    && pass "chain under ulimit -v 100000: complete, walked to its bottom 70,000 folders down" \
    || fail "chain under ulimit -v 100000: status $status, $(wc -l <o/chain.bottom) line(s)"
[ $short_with_lines -gt 0 ] && pass "$short_with_lines run(s) passed on the lines listed before memory ran out" \
    || fail "no run ended for memory after listing lines: the fixture shows nothing passed on"

# Memory given back: 40 folders deep, each level beside a folder of 5,000
# names of 200 bytes, against one such folder alone.
mkdir -p beside one
d=beside
for i in $(seq 40); do
    mkdir "$d/names" "$d/next"
    "$TREETOOL" fill "$d/names" 5000 "$long"
    d=$d/next
done
"$TREETOOL" fill one 5000 "$long"
peak() { setsid -w "$PEAKRSS" "$VEXIL" "$1" 2>&1 >/dev/null | grep -ao 'peak-rss-kib [0-9]*' | cut -d' ' -f2; }
# The levels' own memory, on one thread.
one=$(VEXIL_THREADS=1 peak 'one\*.*')
chain=$(VEXIL_THREADS=1 peak 'beside\*.*')
[ -n "$one" ] && [ -n "$chain" ] && [ "$chain" -lt $((one + 2048)) ] \
    && pass "40 levels beside 5,000 names each peak at $chain KiB, one such folder at $one KiB" \
    || fail "memory not given back: 40 levels beside 5,000 names each peak at $chain KiB, one such folder at $one KiB"
# Reading ahead adds at most its window of 16 MiB, however many threads read
# (all 40 folders held at once would take twice that).
for threads in 2 8; do
    one=$(VEXIL_THREADS=$threads peak 'one\*.*')
    chain=$(VEXIL_THREADS=$threads peak 'beside\*.*')
    [ -n "$one" ] && [ -n "$chain" ] && [ "$chain" -lt $((one + 16384 + 2048)) ] \
        && pass "$threads threads: 40 levels beside 5,000 names each peak at $chain KiB, one such folder at $one KiB" \
        || fail "$threads threads: read-ahead beyond its window: 40 levels beside 5,000 names each peak at $chain KiB, one such folder at $one KiB"
done
# Readings that outgrow the window, or that the walk drops, give their room
# back with their count: 40 folders of 40,000 names of 100 bytes, each near
# a quarter of the window, peak within one thread's peak, the window and
# the 2 MiB of lists kept for the next readings (their room was kept and
# counted nowhere: 29 to 36 MB against 7 on one thread).
short=$(printf 'n%.0s' $(seq 94))
for i in $(seq 40); do
    mkdir -p many/f$i
    "$TREETOOL" fill many/f$i 40000 "$short"
done
one=$(VEXIL_THREADS=1 peak 'many\*.*')
for round in 1 2; do
    eight=$(VEXIL_THREADS=8 peak 'many\*.*')
    [ -n "$one" ] && [ -n "$eight" ] && [ "$eight" -lt $((one + 16384 + 2048)) ] \
        && pass "8 threads, 40 folders of 40,000 names, round $round: peak $eight KiB, one thread's $one KiB" \
        || fail "8 threads, 40 folders of 40,000 names, round $round: peak $eight KiB past one thread's $one KiB and the window"
done
# A reading's every list counts in the window while it grows, not only once
# it ends: 4 folders of 200,000 short names, whose records (32 bytes each,
# `*.*` takes one for every entry) take nearly twice what the host reports
# for the folder, within one thread's peak, the window and the kept lists
# (the records counted at the end alone: 24 to 34 MB against 7 on one thread).
for i in 1 2 3 4; do
    mkdir -p records/f$i
    "$TREETOOL" fill records/f$i 200000 a
done
one=$(VEXIL_THREADS=1 peak 'records\*.*')
for round in 1 2; do
    eight=$(VEXIL_THREADS=8 peak 'records\*.*')
    [ -n "$one" ] && [ -n "$eight" ] && [ "$eight" -lt $((one + 16384 + 2048)) ] \
        && pass "8 threads, 4 folders of 200,000 records, round $round: peak $eight KiB, one thread's $one KiB" \
        || fail "8 threads, 4 folders of 200,000 records, round $round: peak $eight KiB past one thread's $one KiB and the window"
done
finish
