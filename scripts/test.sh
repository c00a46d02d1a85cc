#!/usr/bin/env bash
# Builds vexil with its tests and runs every test. Installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build -DBUILD_TESTING=ON -DVEXIL_DOS=ON -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
