#!/usr/bin/env bash
# Builds vexil and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs the whole test suite under them. VEXIL_JOBS (default:
# every core) caps the parallel builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=${VEXIL_JOBS:-$(nproc)}
cmake -S . -B build-asan -DBUILD_TESTING=ON -DVEXIL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-asan -j"$jobs"
# Any report ends the process that made it with a failing status, so the test
# that ran it fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir build-asan --output-on-failure -j"$jobs" "$@"
