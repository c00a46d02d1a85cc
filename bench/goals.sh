# The goals that bench/compare.sh measures one at a time (compare.sh --MODE),
# a function each. Sourced by compare.sh once the tools are built, in the
# bench folder, with its settings and its helpers (make_tree, command_for,
# args_for, median and the number formats). Each mode makes the trees it
# needs, checks that the tools list what they should there, times them in
# interleaved rounds and writes its table and its goals, as medians and
# ratios of the same run, to standard output and to goals.md.

report=$bench/goals.md
: > "$report"
say() { echo "$@" | tee -a "$report"; }
slow_rounds=${SLOW_ROUNDS:-3}
slow_runs=${SLOW_RUNS:-1}
slow_specs=${SLOW:-medium:0.2 small:2}
pfloor_counts=(4 8 16 32 64)

# `rounds` rounds of `runs` runs of every tool on tree `t`, interleaved, into
# times/SET-ROUND.json: warm (after one run of each), cold (the page cache
# dropped before each run) or once (no run before: a mount that caches
# nothing is as warm at the first run as at the last).
time_tools() {  # set tree rounds runs warm|cold|once tool...
    local set=$1 t=$2 rounds=$3 runs=$4 kind=$5 r
    shift 5
    args_for "$t" "$@"
    for r in $(seq 1 "$rounds"); do
        echo "$set: round $r/$rounds" >&2
        case $kind in
        warm) hyperfine --style none -w 1 -r "$runs" --export-json "times/$set-$r.json" "${args[@]}" >/dev/null ;;
        once) hyperfine --style none -w 0 -r "$runs" --export-json "times/$set-$r.json" "${args[@]}" >/dev/null ;;
        cold) hyperfine --style none -w 0 -r "$runs" --prepare "$drop" \
                  --export-json "times/$set-$r.json" "${args[@]}" >/dev/null ;;
        esac
    done
}

# Runs every tool once on `t` (a mount of the tree `src`, or `src` itself)
# and stops the run unless each lists the matches it should: vexil by its
# 8.3 keys, the others by `*.txt`. With `same`, every vexil must also write
# the bytes of the first vexil in the list.
check_tools() {  # tree src same|counts tool...
    local t=$1 src=$2 how=$3 tool first= m want n n83
    shift 3
    n=$(find "$src" -iname '*.txt' | wc -l)
    # The names by their 8.3 keys: what follows the last dot, or the first,
    # begins with txt. Matched on the names alone, as a pattern on whole
    # paths takes far too long on a chain's.
    n83=$(find "$src" -mindepth 1 -printf '%f\n' | grep -ciE '\.txt[^.]*$|^[^.]*\.txt' || true)
    for tool in "$@"; do
        sh -c "$(command_for "$tool" "$t")"
        local file=out/${tool#*:}.txt
        m=$(wc -l < "$file") want=$n
        case ${tool#*:} in vexil*) want=$n83 ;; esac
        if [ "$m" != "$want" ]; then
            echo "compare.sh: $tool lists $m lines on $t, $want expected" >&2
            exit 1
        fi
        case ${tool#*:} in vexil*)
            if [ -z "$first" ]; then
                first=$tool
                cp "$file" out/first-vexil.txt
            elif [ "$how" = same ] && ! cmp -s out/first-vexil.txt "$file"; then
                # A baseline may predate a change of the listing: said, not fatal.
                if [[ $tool == vexil-base* ]]; then
                    echo "compare.sh: note: $tool does not write what $first writes on $t" >&2
                    continue
                fi
                echo "compare.sh: $tool does not write what $first writes on $t" >&2
                exit 1
            fi ;;
        esac
    done
    local same=
    [ -n "$first" ] && [ "$how" = same ] && same=", vexil the same bytes whatever its threads"
    echo "$t: every tool lists its $n matches (vexil $n83 by its 8.3 keys)$same" >&2
}

# A row of medians in ms: the tool and its median in each set.
row() {  # tool set...
    local tool=$1 line="| $1" set
    shift
    for set in "$@"; do
        line+=" | $(ms "$(median "$tool" "$set")")"
    done
    say "$line |"
}

# Whether `value` is at most `goal`, for the goal lines.
meets() { awk -v a="$1" -v b="$2" 'BEGIN {print (a <= b) ? "met" : "not met"}'; }

# The same listing of every name (*.*) at the default threads as on one
# thread, or the run stops: check_tools counts matches of *.txt only.
check_all() {  # tree
    sh -c "$(command_for vexil-all "$1")"
    cp out/vexil-all.txt out/vexil-all-default.txt
    sh -c "$(command_for vexil-all-1 "$1")"
    cmp -s out/vexil-all-default.txt out/vexil-all-1.txt || {
        echo "compare.sh: vexil lists *.* on $1 otherwise than on one thread" >&2
        exit 1
    }
}

# Processors kept busy meanwhile: `busy` loops of the shell, one each.
busy_pids=()
start_busy() {  # count
    local i
    for i in $(seq 1 "$1"); do
        sh -c 'while :; do :; done' &
        busy_pids+=($!)
    done
}
stop_busy() {
    local pid
    for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    busy_pids=()
}

goal_medium() {
    make_tree medium
    local tools=(vexil vexil-1 pfloor-8 vexil-all)
    [ -n "$baseline" ] && tools+=(vexil-base vexil-base-1)
    check_tools medium medium same vexil-1 vexil pfloor-8 ${baseline:+vexil-base vexil-base-1}
    check_all medium
    time_tools medium medium "$rounds" "$runs" warm "${tools[@]}"
    start_busy 6
    time_tools medium-busy medium "$rounds" "$runs" warm vexil pfloor-8
    stop_busy
    say
    say "warm, medium tree ($rounds rounds of $runs runs, medians; vexil-all lists *.*;" \
        "busy: 6 processors kept busy by shell loops):"
    say
    say "| work | ms | busy, ms |"
    say "|---|---|---|"
    for tool in "${tools[@]}"; do
        case $tool in
        vexil | pfloor-8) row "$tool" medium medium-busy ;;
        *) say "| $tool | $(ms "$(median "$tool" medium)") | |" ;;
        esac
    done
    say
    local v=$(median vexil medium) p=$(median pfloor-8 medium) a=$(median vexil-all medium)
    local vb=$(median vexil medium-busy) pb=$(median pfloor-8 medium-busy)
    say "vexil: $(ratio "$v" "$p") x pfloor-8 (goal at most 1.10: $(meets "$(ratio "$v" "$p")" 1.10));" \
        "with 6 processors busy $(ratio "$vb" "$pb") x (goal at most 1.10: $(meets "$(ratio "$vb" "$pb")" 1.10))"
    say "vexil *.*: $(ratio "$a" "$p") x pfloor-8 (goal at most 1.25: $(meets "$(ratio "$a" "$p")" 1.25))"
    if [ -n "$baseline" ]; then
        local one=$(median vexil-1 medium) base=$(median vexil-base-1 medium)
        say "vexil-1: $(percent "$one" "$base") % against vexil at $base_rev, one thread too" \
            "(goal at most 3 % slower: $(meets "$one" "$(awk -v b="$base" 'BEGIN {print b * 1.03}')"))"
    fi
}

goal_procs() {
    make_tree medium
    local tools=(cpu1:vexil cpu1:vexil-1 cpu2:vexil cpu2:vexil-1)
    local floors=(cpu2:pfloor-2 cpu2:pfloor-4 cpu2:pfloor-8 cpu2:pfloor-16 cpu2:pfloor-32)
    check_tools medium medium same "${tools[@]}"
    time_tools procs medium "$rounds" "$runs" warm "${tools[@]}"
    local kinds=(procs) heads="warm, ms"
    if [ "$cold_ok" = 1 ]; then
        time_tools procs-cold medium "$cold_rounds" "$cold_runs" cold "${tools[@]}" "${floors[@]}"
        kinds+=(procs-cold)
        heads+=" | cold, ms"
    fi
    say
    say "1 and 2 processors (taskset -c 0, -c 0-1), medium tree:"
    say
    say "| work | $heads |"
    say "|---|---|${kinds[1]:+---|}"
    for tool in "${tools[@]}"; do row "$tool" "${kinds[@]}"; done
    if [ "$cold_ok" = 1 ]; then
        for tool in "${floors[@]}"; do say "| $tool | | $(ms "$(median "$tool" procs-cold)") |"; done
    fi
    say
    local n
    for n in 1 2; do
        local d=$(median "cpu$n:vexil" procs) one=$(median "cpu$n:vexil-1" procs)
        say "$n processor(s), warm: default $(ratio "$d" "$one") x VEXIL_THREADS=1" \
            "(goal at most 1.05: $(meets "$(ratio "$d" "$one")" 1.05))"
    done
    if [ "$cold_ok" = 1 ]; then
        local d=$(median cpu1:vexil procs-cold) one=$(median cpu1:vexil-1 procs-cold)
        say "1 processor, cold: default $(ratio "$d" "$one") x VEXIL_THREADS=1" \
            "(goal at most 0.75: $(meets "$(ratio "$d" "$one")" 0.75))"
        local best= bestTime= tool
        for tool in "${floors[@]}"; do
            local m=$(median "$tool" procs-cold)
            if [ -z "$best" ] || awk -v a="$m" -v b="$bestTime" 'BEGIN {exit !(a < b)}'; then
                best=$tool bestTime=$m
            fi
        done
        d=$(median cpu2:vexil procs-cold)
        say "2 processors, cold: default $(ratio "$d" "$bestTime") x $best, the parallel floor at its best" \
            "(goal at most 1.1: $(meets "$(ratio "$d" "$bestTime")" 1.1))"
    else
        say "cold rows skipped: $cold_why"
    fi
}

# The slow mount: slowfs serving a tree at `slow`, unmounted at the end.
slow_pid=
unmount_slow() {
    if [ -n "$slow_pid" ]; then
        kill -TERM "$slow_pid" 2>/dev/null || true
        wait "$slow_pid" 2>/dev/null || true
        slow_pid=
    fi
    if mountpoint -q "$bench/slow" 2>/dev/null; then
        fusermount3 -u -z "$bench/slow" 2>/dev/null || umount -l "$bench/slow" 2>/dev/null || true
    fi
}
trap 'unmount_slow; cleanup' EXIT

goal_slow() {
    [ -c /dev/fuse ] && [ -x "$build/bench/slowfs" ] || {
        say "slow mount skipped: no /dev/fuse or no bench/slowfs (libfuse3-dev)"
        return
    }
    local tools=(vexil) n spec
    [ -n "$baseline" ] && tools+=(vexil-base)
    for n in "${pfloor_counts[@]}"; do tools+=("pfloor-$n"); done
    tools+=(fd)
    for spec in $slow_specs; do
        local t=${spec%%:*} delay=${spec#*:}
        local set=slow-$t-${delay/./_}
        make_tree "$t"
        mkdir -p "$bench/slow"
        "$build/bench/slowfs" "$bench/$t" "$bench/slow" "$delay" > "$bench/slowfs.out" 2>&1 &
        slow_pid=$!
        for _ in $(seq 200); do
            grep -q ready "$bench/slowfs.out" && break
            kill -0 "$slow_pid" 2>/dev/null || break
            sleep 0.05
        done
        grep -q ready "$bench/slowfs.out" || {
            echo "compare.sh: slowfs did not mount: $(head -c 300 "$bench/slowfs.out")" >&2
            exit 1
        }
        check_tools slow "$t" counts "${tools[@]}"
        time_tools "$set" slow "$slow_rounds" "$slow_runs" once "${tools[@]}"
        unmount_slow
        say
        say "slow mount: the $t tree through slowfs, $delay ms a request ($slow_rounds rounds of $slow_runs runs, medians):"
        say
        say "| work | ms |"
        say "|---|---|"
        local best= bestTime=
        for tool in "${tools[@]}"; do
            row "$tool" "$set"
            case $tool in pfloor-*)
                local m=$(median "$tool" "$set")
                if [ -z "$best" ] || awk -v a="$m" -v b="$bestTime" 'BEGIN {exit !(a < b)}'; then
                    best=$tool bestTime=$m
                fi ;;
            esac
        done
        say
        local v=$(median vexil "$set") f=$(median fd "$set")
        say "slow mount, $t, $delay ms: vexil $(ratio "$v" "$bestTime") x $best, the parallel floor at its best" \
            "(goal at most 1.25: $(meets "$(ratio "$v" "$bestTime")" 1.25)); $(ratio "$v" "$f") x fd" \
            "(goal at most 0.5: $(meets "$(ratio "$v" "$f")" 0.5))"
    done
}

# The two kinds of chain: one line of listing at the bottom (chain-N), and
# a line every 100 levels (chainlist-N).
chain_kinds=(chain chainlist)

goal_chain() {
    local tools=(vexil vexil-1 bfs) kind
    [ -n "$baseline" ] && tools+=(vexil-base vexil-base-1)
    for kind in "${chain_kinds[@]}"; do
        make_tree "$kind-20000"
        check_tools "$kind-20000" "$kind-20000" same vexil-1 "${tools[@]}"
        time_tools "$kind" "$kind-20000" "$rounds" "$runs" warm "${tools[@]}"
    done
    say
    say "chains of 20,000 levels ($rounds rounds of $runs runs, medians; chainlist lists n.txt every 100 levels):"
    say
    say "| work | chain, ms | chainlist, ms |"
    say "|---|---|---|"
    for tool in "${tools[@]}"; do row "$tool" "${chain_kinds[@]}"; done
    say
    local tool
    for kind in "${chain_kinds[@]}"; do
        local b=$(median bfs "$kind")
        for tool in vexil vexil-1 ${baseline:+vexil-base vexil-base-1}; do
            local x=$(ratio "$(median "$tool" "$kind")" "$b") goal=1.25
            case $tool in *-1) goal=1.15 ;; esac
            say "$kind-20000, $tool: $x x bfs (goal at most $goal: $(meets "$x" $goal))"
        done
    done
}

goal_depth() {
    local levels=(5000 10000 20000 40000) tools=(vexil-1 vexil bfs) n kind
    [ -n "$baseline" ] && tools+=(vexil-base-1)
    for kind in "${chain_kinds[@]}"; do
        for n in "${levels[@]}"; do
            make_tree "$kind-$n"
            check_tools "$kind-$n" "$kind-$n" same "${tools[@]}"
            time_tools "depth-$kind-$n" "$kind-$n" "$rounds" "$runs" warm "${tools[@]}"
        done
    done
    for kind in "${chain_kinds[@]}"; do
        say
        say "$kind, 5,000 to 40,000 levels: microseconds a level, and x bfs ($rounds rounds of $runs runs, medians):"
        say
        say "| work | 5,000 | 10,000 | 20,000 | 40,000 | 40,000 against 5,000 | x bfs, at most |"
        say "|---|---|---|---|---|---|---|"
        local tool
        for tool in "${tools[@]}"; do
            local line="| $tool" first= last= most=0
            for n in "${levels[@]}"; do
                local t=$(median "$tool" "depth-$kind-$n")
                last=$(awk -v s="$t" -v n="$n" 'BEGIN {printf "%.1f", s * 1e6 / n}')
                [ -n "$first" ] || first=$last
                line+=" | $last"
                most=$(awk -v m="$most" -v x="$(ratio "$t" "$(median bfs "depth-$kind-$n")")" \
                    'BEGIN {print (x > m) ? x : m}')
            done
            say "$line | $(ratio "$last" "$first") | $most |"
        done
    done
    say
    say "goals: at most 1.15 x bfs on one thread (vexil-1), 1.25 x at the default threads (vexil), at every depth"
}

goal_rss() {
    local trees=(small medium large wide chain-20000 chain-40000 chainlist-40000) t
    say
    say "peak resident memory, MiB (bench/peakrss; goals: at most 32 MiB, at most 24 MiB at 40,000 levels):"
    say
    say "| tree | vexil | VEXIL_THREADS=1 | VEXIL_THREADS=32 |"
    say "|---|---|---|---|"
    local most=0 most_deep=0
    for t in "${trees[@]}"; do
        make_tree "$t"
        local before=$most
        most=0
        rss_row "$t" "$t\\*.TXT"
        case $t in *-40000) [ "$most" -gt "$most_deep" ] && most_deep=$most ;; esac
        [ "$before" -gt "$most" ] && most=$before
    done
    rss_fuse
    say
    say "the most: $(mib "$most") MiB (goal at most 32 MiB: $(meets "$most" 32768));" \
        "at 40,000 levels $(mib "$most_deep") MiB (goal at most 24 MiB: $(meets "$most_deep" 24576))"
}

# One row of goal_rss: vexil's peak on ARG at the default threads, one and
# 32; adds to `most`.
rss_row() { # LABEL ARG
    local line="| $1" threads kib
    for threads in "" 1 32; do
        kib=$(env ${threads:+VEXIL_THREADS=$threads} setsid -w "$peakrss" "$vexil" "$2" 2>&1 >/dev/null |
            sed -n 's/^peak-rss-kib //p')
        line+=" | $(mib "$kib")"
        [ "$kib" -gt "$most" ] && most=$kib
    done
    say "$line |"
}

# The row of the FUSE tree: 64 folders of 30,000 names of 240 bytes (7.3 MB
# a reading), each folder said to be 4,096 bytes as FUSE and network mounts
# say, served by the tests' fusefs, which makes the names up (no disk holds
# them). Adds to `most` of goal_rss.
rss_fuse() {
    local fusefs=$build/tests/reliability/tools/fusefs point=$tmp/fuse-big
    if ! [ -c /dev/fuse ] || ! cmake --build "$build" --target reliability_fusefs -j"$jobs" >/dev/null 2>&1 \
        || ! [ -x "$fusefs" ]; then
        say "| fuse-64x30000 | skipped: no /dev/fuse, or no fusefs (BUILD_TESTING, libfuse3-dev) |"
        return
    fi
    local entries=() i
    for i in $(seq -w 0 63); do entries+=("d/d$i" "g/d$i/30000/240"); done
    mkdir -p "$point"
    "$fusefs" "$point" "${entries[@]}" > "$tmp/fusefs.out" 2>&1 &
    local pid=$!
    for _ in $(seq 200); do
        grep -q ready "$tmp/fusefs.out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if ! grep -q ready "$tmp/fusefs.out"; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        say "| fuse-64x30000 | skipped: fusefs did not mount: $(head -c 200 "$tmp/fusefs.out") |"
        return
    fi
    rss_row fuse-64x30000 "${point//\//\\}\\*.TXT"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    if mountpoint -q "$point" 2>/dev/null; then
        fusermount3 -u -z "$point" 2>/dev/null || true
    fi
}

# The thread count by measurement: vexil at VEXIL_THREADS=N, by default,
# and the parallel floor at N, on 2, 4, 8 and all processors (taskset), the
# medium tree warm; cold as well with --cold.
sweep_counts=(1 2 4 6 8 9 10 12 16 24 32)
goal_sweep() {
    make_tree medium
    local all=$(nproc) p n sets=() kinds=(warm)
    [ "$cold_ok" = 1 ] && kinds+=(cold)
    for p in 2 4 8 "$all"; do
        local tools=("cpu$p:vexil")
        for n in "${sweep_counts[@]}"; do tools+=("cpu$p:vexil-$n" "cpu$p:pfloor-$n"); done
        check_tools medium medium same "cpu$p:vexil-1" "cpu$p:vexil" "cpu$p:vexil-9"
        time_tools "sweep-$p" medium "$rounds" "$runs" warm "${tools[@]}"
        if [ "$cold_ok" = 1 ]; then
            local cold_tools=("cpu$p:vexil")
            for n in 1 2 4 8 16 32; do cold_tools+=("cpu$p:vexil-$n" "cpu$p:pfloor-$n"); done
            time_tools "sweep-cold-$p" medium "$cold_rounds" "$cold_runs" cold "${cold_tools[@]}"
        fi
    done
    local kind
    for kind in "${kinds[@]}"; do
        say
        local what="$rounds rounds of $runs runs"
        [ "$kind" = cold ] && what="$cold_rounds rounds of $cold_runs runs, the page cache dropped before each"
        say "the thread sweep, medium tree, $kind (ms, medians of $what; 'default' is vexil with VEXIL_THREADS unset):"
        say
        say "| threads | vexil, 2 | pfloor, 2 | vexil, 4 | pfloor, 4 | vexil, 8 | pfloor, 8 | vexil, $all | pfloor, $all |"
        say "|---|---|---|---|---|---|---|---|---|"
        local counts_here=("${sweep_counts[@]}")
        [ "$kind" = cold ] && counts_here=(1 2 4 8 16 32)
        for n in default "${counts_here[@]}"; do
            local line="| $n"
            for p in 2 4 8 "$all"; do
                local set=sweep-$p
                [ "$kind" = cold ] && set=sweep-cold-$p
                if [ "$n" = default ]; then
                    line+=" | $(ms "$(median "cpu$p:vexil" "$set")") | "
                else
                    line+=" | $(ms "$(median "cpu$p:vexil-$n" "$set")") | $(ms "$(median "cpu$p:pfloor-$n" "$set")")"
                fi
            done
            say "$line |"
        done
    done
    [ "$cold_ok" = 1 ] || say "cold sweep skipped: $cold_why"
}

goals_footer() {
    say
    say "$(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
        "$(uname -r), $(df -T "$bench" | awk 'NR == 2 {print $2}') file system; seed $seed; commit $commit;" \
        "load average at the end $(cut -d' ' -f1-3 /proc/loadavg); $(( ($(date +%s) - started + 30) / 60 )) min"
}
