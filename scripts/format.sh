#!/usr/bin/env bash
# Formats the program's sources (app/, search/, platform/) with clang-format
# as .clang-format sets it: `format.sh` rewrites them, `format.sh --check`
# only lists those it would change and fails if there is one. Installs
# clang-format from Debian (scripts/packages-format.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh format
mapfile -t files < <(git ls-files -- 'app/*.cpp' 'app/*.h' 'search/*.cpp' 'search/*.h' \
    'platform/*.cpp' 'platform/*.h')
if [ "${1:-}" = --check ]; then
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
