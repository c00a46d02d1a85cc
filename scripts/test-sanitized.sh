#!/usr/bin/env bash
# Builds vexil and its tests with sanitizers and runs the whole test suite
# under them: AddressSanitizer and UndefinedBehaviorSanitizer in build-asan,
# or with --thread ThreadSanitizer in build-tsan. Further arguments go to
# ctest. VEXIL_JOBS (default: every core) caps the parallel builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=address dir=build-asan
if [ "${1:-}" = --thread ]; then
    mode=thread dir=build-tsan
    shift
fi
scripts/deps.sh test
jobs=${VEXIL_JOBS:-$(nproc)}
cmake -S . -B "$dir" -DBUILD_TESTING=ON -DVEXIL_SANITIZE=$mode -DVEXIL_CHECKS=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$dir" -j"$jobs"
# Any report ends the process that made it with a failing status, so the test
# that ran it fails.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
