# Trees that change while workers read ahead (VEXIL_THREADS=8 mostly, also
# 2 and 32): files and a directory deleted and re-created in every folder,
# and directories swapped again and again for links to a folder outside.
# Each run ends with status 0 and no message, and every line is one a
# sequential walk could have written: it names an entry that existed in the
# directory it names, with that entry's record, at most once per directory;
# every entry never touched meanwhile is listed exactly once; nothing is
# listed through a link. (Without workers: churn.sh, links.sh.)
source "$(dirname "$0")/lib.sh" "$@"

mkdir "$T/o"
cd "$T"
counts=(8 8 2 8 32)

# Lines of the run that are not what its checker (an awk program reading
# the listing, given the number of folders) allows: o/problems; and the
# console, which holds the opening line and the summary, nothing else.
check_run() { # LABEL CHECKER DIRS
    local label=$1 checker=$2 dirs=$3
    [ $status -eq 0 ] || fail "$label: status $status: $(tail -c 200 o/err | cat -A)"
    LC_ALL=C awk -v dirs="$dirs" "$checker" o/out >o/problems \
        || fail "$label: $(head -n 5 o/problems | tr '\n' ';')"
    local lines
    lines=$(wc -l <o/out)
    printf '\r\n\r\n%s file(s) found\r\n' "$lines" | cmp -s - o/err \
        || fail "$label: console holds more than the opening line and the summary: $(head -c 300 o/err | cat -A)"
}

# The pieces of a listing line (name, Directory or size and flags, date,
# time, folder) and the record every file made here has: empty, archive,
# and once its stamp is set the tools' fixed time.
common='
    function problem(what) { print what; problems++ }
    function bad(what) { problem(what ": " $0) }
    {
        sub(/\r$/, "")
        name = $1; folder = $NF; key = folder " " name
        isdir = $2 == "Directory"
        # (A file just made has the time of the moment until its stamp is set.)
        isnew = $2 == "0" && $3 == "A" && NF == 6
        isfile = isnew && $4 == "1/01/2020" && $5 == "12:00"
        seen[key]++
        if (seen[key] == 2) bad("listed twice in one directory")
    }
'
ending='
    END { exit problems > 0 }
'

# Churn: each folder holds files no one touches and files and a directory
# that the churning process deletes and re-creates.
dirs=40 stable=300 churned=300
start_churn "$T/t" $dirs $stable $churned
churn_checker=$common'
    folder ~ /^t\\$/ {
        if (!((name == "." || name == ".." || (name ~ /^[0-9][0-9][0-9]$/ && name + 0 < dirs)) && isdir))
            bad("not an entry of t")
        top++
        next
    }
    folder ~ /^t\\[0-9][0-9][0-9]\\$/ {
        own = substr(folder, 3, 3)
        if (substr(name, 1, 5) == "s" own "_" && name ~ /^s[0-9][0-9][0-9]_[0-9][0-9][0-9][0-9][0-9][0-9][0-9]$/) {
            if (!isfile) bad("a file that is not")
            stable[own]++
        } else if (name ~ /^c[0-9][0-9][0-9][0-9]$/ || name ~ /^n[0-9][0-9][0-9][0-9]_[0-9]+$/) {
            if (!isnew) bad("a file that is not")
        } else if (name == "cdir" || name == "." || name == "..") {
            if (!isdir) bad("a directory that is not")
            if (name != "cdir") dots[own]++
        } else
            bad("never in " folder)
        next
    }
    folder ~ /^t\\[0-9][0-9][0-9]\\cdir\\$/ {
        if (!((name == "inner" && isnew) || ((name == "." || name == "..") && isdir)))
            bad("never in " folder)
        next
    }
    { bad("a directory that never existed") }
    END {
        if (top != dirs + 2) problem(top " entries of t listed, not " dirs + 2)
        for (d = 0; d < dirs; d++) {
            own = sprintf("%03d", d)
            if (stable[own] != '$stable') problem(stable[own] + 0 " untouched files listed in t\\" own "\\")
            if (dots[own] != 2) problem(dots[own] + 0 " of . and .. listed in t\\" own "\\")
        }
    }
'$ending
runs=15
for run in $(seq $runs); do
    n=${counts[run % ${#counts[@]}]}
    VEXIL_THREADS=$n run_vexil 't\*.*' >o/out 2>o/err
    check_run "churn, run $run, $n threads" "$churn_checker" $dirs
done
kill $churner_PID
[ $failures -eq 0 ] && pass "$runs walks during the churn: status 0, each line possible, each untouched entry once"

# Swapped: in each folder "sw" is a directory one moment and a link to a
# folder outside the next, "sw.alt" the other way round; "keep" and
# "static.txt" are never touched.
mkdir -p outside/OUTDIR; : >outside/OUTSIDE.TXT; : >outside/OUTDIR/OUTSIDE2.TXT
dirs=100
for d in $(seq -f %03g 0 $((dirs - 1))); do
    mkdir -p "w/$d/sw" "w/$d/keep"
    "$TREETOOL" fill "w/$d/sw" 1 inside
    "$TREETOOL" fill "w/$d/keep" 1 k
    "$TREETOOL" fill "w/$d" 1 static
    ln -s "$T/outside" "w/$d/sw.alt"
done
coproc swapper { exec "$TREETOOL" swap "$T/w" $dirs; }
cleanup_pids+=($swapper_PID)
read -r ready <&"${swapper[0]}"
[ "$ready" = ready ] || fail "the swapping process did not start"
swap_checker=$common'
    /OUTSIDE|OUTDIR/ { bad("listed from outside the tree"); next }
    folder ~ /^w\\$/ {
        if (!((name == "." || name == ".." || (name ~ /^[0-9][0-9][0-9]$/ && name + 0 < dirs)) && isdir))
            bad("not an entry of w")
        top++
        next
    }
    folder ~ /^w\\[0-9][0-9][0-9]\\$/ {
        own = substr(folder, 3, 3)
        if (name == "sw" || name == "sw.alt") {
            # A directory, or the link listed as a file.
            if (!isdir && !($2 ~ /^[0-9]+$/ && $3 ~ /^A$/)) bad("neither the directory nor the link")
        } else if (name == "static0000000") {
            if (!isfile) bad("a file that is not")
            untouched[own]++
        } else if (name == "keep" || name == "." || name == "..") {
            if (!isdir) bad("a directory that is not")
            untouched[own]++
        } else
            bad("never in " folder)
        next
    }
    folder ~ /^w\\[0-9][0-9][0-9]\\sw(\.alt)?\\$/ {
        if (!((name == "inside0000000" && isfile) || ((name == "." || name == "..") && isdir)))
            bad("never in " folder)
        next
    }
    folder ~ /^w\\[0-9][0-9][0-9]\\keep\\$/ {
        if (!((name == "k0000000" && isfile) || ((name == "." || name == "..") && isdir)))
            bad("never in " folder)
        untouched[substr(folder, 3, 3)]++
        next
    }
    { bad("a directory that never existed") }
    END {
        if (top != dirs + 2) problem(top " entries of w listed, not " dirs + 2)
        for (d = 0; d < dirs; d++) {
            own = sprintf("%03d", d)
            if (untouched[own] != 7) problem(untouched[own] + 0 " untouched entries listed in w\\" own "\\, not 7")
        }
    }
'$ending
runs=30 before=$failures
[ "$SANITIZED" = 1 ] && runs=15
for run in $(seq $runs); do
    n=${counts[run % ${#counts[@]}]}
    VEXIL_THREADS=$n run_vexil 'w\*.*' >o/out 2>o/err
    check_run "swapped, run $run, $n threads" "$swap_checker" $dirs
    cat o/out >>o/swapped.all
done
kill $swapper_PID
as_dir=$(grep -acE '^ +sw   Directory' o/swapped.all || true)
as_link=$(grep -acE '^ +sw +[0-9]+ ' o/swapped.all || true)
[ $failures -eq $before ] && pass "$runs walks while directories are swapped for links: status 0, each line possible, nothing from outside ('sw' seen $as_dir times as a directory, $as_link as a link)"


# Moved while read ahead: the walk is held as it begins a reading of its
# own (of a tmpfs mounted in a folder, which no worker enters); once every
# worker is idle, a file moves from folder X to folder Y, later in the
# walk's order, and a file is made in the tmpfs. So the walk's reading is
# newer than the move, and every folder after it must be listed as it is
# after the move too, as one thread lists the tree then:
#   ahead   the tmpfs is in the folder before X and Y, both read ahead
#           before the move;
#   behind  X is the tmpfs, Y was read ahead before the move (Y taken as the
#           worker read it loses the file);
#   up      X is the tmpfs, Y the folder that holds it, listed after it (its
#           reading from before the move loses the file); `*.TXT`, as the
#           folders read ahead before the move may list their parent ("..")
#           with its record of then, which serves for a moment (reading.h).
# The folders read ahead last changed more than a step of the clock before
# the run: a reading of one that changed later is never taken on its times
# alone, and would be read again whatever the order.
if unshare -m --propagation private true 2>/dev/null; then
    before=$failures
    for layout in ahead behind up; do
        for n in 2 8; do
            d=mv-$layout-$n
            mkdir -p "$d/d1" "$d/d2" "$d/d3"
            "$TREETOOL" fill "$d" 2 top
            # The folders in the walk's order.
            mapfile -t order < <(find "$d" -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
            if [ $layout = ahead ]; then
                mkdir "$d/${order[0]}/m"
                x=${order[1]} y=${order[2]} mount=$d/${order[0]}/m
                "$TREETOOL" fill "$d/$x" 3 stays
                : >"$d/$x/MOVED.TXT"
            else
                x=${order[0]} y=${order[1]} mount=$d/${order[0]}
            fi
            "$TREETOOL" fill "$d/$y" 3 kept
            touch -d '2020-01-01 12:00' "$d"/*/* "$d"/*
        done
    done
    youngest=$(find mv-* -printf '%C@\n' | sort -n | tail -n 1)
    until awk -v t="$youngest" -v now="$(date +%s.%N)" 'BEGIN { exit !(now - t > 2.5) }'; do
        sleep 0.1
    done
    for layout in ahead behind up; do
        for n in 2 8; do
            d=mv-$layout-$n
            mapfile -t order < <(find "$d" -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
            if [ $layout = ahead ]; then
                x=$d/${order[1]} y=$d/${order[2]} mount=$d/${order[0]}/m
            else
                x=$d/${order[0]} y=$d/${order[1]} mount=$d/${order[0]}
            fi
            pattern='*.*'
            [ $layout = up ] && y=$d pattern='*.TXT'
            status=0
            unshare -m --propagation private bash -c '
                mount -t tmpfs tmpfs "$1" || exit 90
                : >"$1/INSIDE.TXT"
                [ -e "$2/MOVED.TXT" ] || : >"$2/MOVED.TXT" # in the tmpfs
                touch -d "2020-01-01 12:00" "$1"/*
                VEXIL_THREADS=1 setsid -w "$6" "$7\\$8" >o/moved.before 2>o/err
                VEXIL_THREADS=$4 "$5" --no-terminal --report --timeout 120 --stdout o/moved.out \
                    --at-read-of "$1" --run "mv $2/MOVED.TXT $3/ && touch -t 202001011200 $1/LATE.TXT" \
                    -- "$6" "$7\\$8" >o/moved.report 2>>o/err
                VEXIL_THREADS=1 setsid -w "$6" "$7\\$8" >o/moved.after 2>>o/err
            ' - "$mount" "$x" "$y" $n "$PTYRUN" "$VEXIL" "$d" "$pattern" || status=$?
            label="moved, $layout, $n threads"
            [ $status -eq 0 ] || fail "$label: status $status: $(head -c 300 o/err)"
            grep -qx 'status exit 0' o/moved.report && ! grep -q '^not held' o/moved.report \
                || fail "$label: not held at the walk's own reading: $(tr '\n' ';' <o/moved.report)"
            grep -q "MOVED.TXT.*${x//\//\\\\}\\\\" o/moved.before \
                && grep -q "MOVED.TXT.*${y//\//\\\\}\\\\" o/moved.after \
                || fail "$label: one thread does not list the file where it is before and after"
            check_same "$label: listed as one thread lists the tree after the move" \
                o/moved.after o/moved.out
        done
    done
    [ $failures -eq $before ] && pass "a file moved between two folders read ahead: listed once, as one thread lists it"
else
    echo "skip: a file moved between two folders read ahead (no private mount namespace here)"
fi

# A walk held in a write to a full pipe (a pager, a reader that pauses):
# a folder Y read ahead and looked at before a file is made in it, while
# the walk still writes the lines of folder X before it, is looked at again
# when the walk comes to it, and lists the file as one thread does. The
# reader lets the walk go on only a while after the file is made; it waits
# for the workers beforehand only so that the old form of the look, which
# took such a reading as it was, is shown to fail.
before=$failures
for n in 2 8; do
    d=held-$n
    mkdir -p "$d/d1" "$d/d2"
    mapfile -t order < <(find "$d" -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
    "$TREETOOL" fill "$d/${order[0]}" 4000 many
    "$TREETOOL" fill "$d/${order[1]}" 3 few
    touch -d '2020-01-01 12:00' "$d"/*/* "$d"/* "$d"
done
youngest=$(find held-* -printf '%C@\n' | sort -n | tail -n 1)
until awk -v t="$youngest" -v now="$(date +%s.%N)" 'BEGIN { exit !(now - t > 2.5) }'; do
    sleep 0.1
done
for n in 2 8; do
    d=held-$n
    mapfile -t order < <(find "$d" -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
    y=$d/${order[1]}
    { VEXIL_THREADS=$n setsid -w "$VEXIL" "$d\\*.*" 2>o/held.err; echo $? >o/held.status; } | {
        # Full: the walk waits in its write.
        until [ "$(perl -e '$b = pack("L", 0); ioctl(STDIN, 0x541B, $b) or die; print unpack("L", $b)')" -ge 61440 ]; do
            sleep 0.01
        done
        sleep 0.3
        : >"$y/NEW.TXT"
        touch -d '2020-01-01 12:00' "$y/NEW.TXT" "$y"
        sleep 0.1
        cat >o/held.out
    }
    VEXIL_THREADS=1 setsid -w "$VEXIL" "$d\\*.*" >o/held.after 2>/dev/null
    label="a file made in a folder read ahead while the walk waits in a write, $n threads"
    [ "$(cat o/held.status)" = 0 ] || fail "$label: status $(cat o/held.status): $(head -c 300 o/held.err)"
    grep -q " NEW\.TXT .*${y//\//\\\\}\\\\" o/held.after || fail "$label: one thread does not list the new file"
    check_same "$label: listed as one thread lists it" o/held.after o/held.out
done
[ $failures -eq $before ] && pass "a walk held in a write lists each folder read ahead as it is when it comes to it"

finish
