#!/usr/bin/env bash
# Formats the sources with clang-format as .clang-format sets it: the
# program's (app/, search/, platform/), its tests' (tests/) and its
# benchmarks' (bench/). `format.sh` rewrites them, `format.sh --check` only
# lists those it would change and fails if there is one; folders named
# after that take the place of the five. Installs clang-format from Debian
# (scripts/packages-format.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh format
check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
folders=(app search platform tests bench)
[ $# -eq 0 ] || folders=("$@")
patterns=()
for folder in "${folders[@]}"; do
    patterns+=("$folder/*.cpp" "$folder/*.h")
done
mapfile -t files < <(git ls-files -- "${patterns[@]}")
if [ $check -eq 1 ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! clang-format --style=file "$f" | cmp -s - "$f"; then
            echo "not formatted: $f (scripts/format.sh rewrites it)" >&2
            clang-format --style=file "$f" | diff -u "$f" - | head -20 >&2 || true
            bad=1
        fi
    done
    exit $bad
fi
clang-format --style=file -i "${files[@]}"
