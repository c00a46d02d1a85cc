#!/usr/bin/env bash
# Runs the README's two "First steps" commands as a new user would, each on a
# fresh minimal Debian 12 machine: a root made by mmdebstrap (variant apt,
# plus git, ca-certificates and sudo) with this checkout's commit cloned into
# /root/vexil, copied anew for each command and entered by chroot in a
# private mount namespace. Prints each command's exit status and time, and
# fails when either fails. Needs root.
#
# The base root is kept in $VEXIL_FRESH_CACHE (default /var/cache/vexil-fresh)
# for a week, with the packages apt downloaded; the copies and the logs go to
# build-fresh/ in the checkout. VEXIL_JOBS, when set, reaches the commands.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (chroot and mounts)" >&2; exit 2; }

# The commands, taken from the README's "First steps": its indented lines.
mapfile -t commands < <(awk '/^## /{on = ($0 == "## First steps")} on && /^    [^ ]/{sub(/^    /, ""); print}' README.md)
[ ${#commands[@]} -eq 2 ] || {
    echo "fresh-check: expected two commands under \"First steps\" in README.md, found ${#commands[@]}" >&2
    exit 2
}

scripts/deps.sh fresh

cache=${VEXIL_FRESH_CACHE:-/var/cache/vexil-fresh}
base=$cache/bookworm-apt
archives=$cache/archives
work=$src/build-fresh
mkdir -p "$cache" "$archives/partial" "$work"
# One check at a time: they share the cache.
exec 9>"$cache/lock"
flock 9

# A Release file past its Valid-Until date is refused unless the host's apt
# is told to take it (a mirror that serves a snapshot); the root does as the host.
aptopts=() valid_until=
eval "$(apt-config shell valid_until Acquire::Check-Valid-Until)"
[ "$valid_until" = false ] && aptopts+=(--aptopt='Acquire::Check-Valid-Until "false"')

# The base is made again once it is a week old or was made another way.
make_base=(mmdebstrap --quiet --variant=apt --include=git,ca-certificates,sudo "${aptopts[@]}" bookworm)
if [ -z "$(find "$base/.made" -mtime -7 2>/dev/null)" ] ||
    [ "$(cat "$base/.made")" != "${make_base[*]}" ]; then
    echo "fresh-check: making the base root in $base"
    rm -rf "$base" "$base.new"
    "${make_base[@]}" "$base.new"
    echo "${make_base[*]}" >"$base.new/.made"
    mv "$base.new" "$base"
fi

rev=$(git rev-parse HEAD) branch=$(git branch --show-current)
git diff --quiet HEAD || echo "fresh-check: uncommitted changes are not checked; checking $rev"

# run_fresh N COMMAND: COMMAND in /root/vexil of a new copy of the base root.
run_fresh() {
    local n=$1 command=$2 root=$work/root-$1 log=$work/command-$1.log
    rm -rf "$root"
    cp -a "$base" "$root"
    rm "$root/.made"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    git clone --quiet --no-hardlinks "$src" "$root/root/vexil"
    git -C "$root/root/vexil" checkout --quiet -B "${branch:-fresh}" "$rev"
    # The environment of a root login on a new machine, without a terminal.
    local -a environment=(HOME=/root USER=root LOGNAME=root SHELL=/bin/bash
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
    [ -n "${VEXIL_JOBS:-}" ] && environment+=(VEXIL_JOBS="$VEXIL_JOBS")
    local status=0 start=$SECONDS
    unshare --mount --propagation private -- bash -euc '
        root=$1 archives=$2; shift 2
        # A mount point of its own, as / is, so that mount namespaces can be
        # made inside too.
        mount --bind "$root" "$root"
        mount --rbind /dev "$root/dev"
        mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount --bind "$archives" "$root/var/cache/apt/archives"
        exec chroot "$root" env -i "$@"' \
        fresh "$root" "$archives" "${environment[@]}" \
        setsid bash -c 'cd /root/vexil && eval "$1"' command "$command" \
        </dev/null >"$log" 2>&1 || status=$?
    local took=$((SECONDS - start))
    printf 'fresh-check: command %d: %s\n  exit status %d, time %dm%02ds (log: %s)\n' \
        "$n" "$command" "$status" $((took / 60)) $((took % 60)) "$log"
    # Tests that skipped themselves say what the fresh root lacks.
    sed -n '/^The following tests did not run:/,/^$/p' "$log" | sed 's/^/  /'
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" | sed 's/^/  | /'
        failed=$((failed + 1))
    fi
    rm -rf "$root"
}

failed=0
for i in "${!commands[@]}"; do
    run_fresh $((i + 1)) "${commands[$i]}"
done
echo "fresh-check: $(( ${#commands[@]} - failed )) passed, $failed failed"
[ $failed -eq 0 ]
