#!/usr/bin/env bash
# Installs the Debian packages that a kind of work needs, skipping those
# already installed: `deps.sh` or `deps.sh build` to build, `deps.sh test` to
# build and test, `deps.sh bench` and `deps.sh fuzz` for the benchmarks and
# the fuzzers, `deps.sh dos` for vexil.com and DOSBox, `deps.sh windows` for
# vexil.exe and Wine. Each kind lists its packages in
# scripts/packages-KIND.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kind=${1:-build}
lists=("$here/packages-build.txt")
[ "$kind" != build ] && lists+=("$here/packages-$kind.txt")

missing=()
for pkg in $(grep -hv '^#' "${lists[@]}"); do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
