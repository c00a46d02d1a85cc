#!/usr/bin/env bash
# Builds vexil with its tests and runs every test. Installs what it needs.
# VEXIL_JOBS (default: every core) caps the parallel builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=${VEXIL_JOBS:-$(nproc)}
cmake -S . -B build -DBUILD_TESTING=ON -DVEXIL_DOS=ON -DVEXIL_WINDOWS=ON -DVEXIL_CHECKS=ON \
    -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" "$@"
