#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang 14 in build-fuzz and
# runs each for SECONDS (default 20) on a copy of its seed corpus, one after
# another. Any crash, leak or undefined behaviour fails the script; the input
# that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${FUZZ_PARALLEL:-0}   # non-zero: run all harnesses at once

scripts/deps.sh fuzz
scripts/deps.sh test

harnesses=(fuzz_split fuzz_match83 fuzz_cmdline fuzz_listing fuzz_dirsearch)
cmake -S . -B build-fuzz -DBUILD_TESTING=ON -DVEXIL_FUZZ=ON -DVEXIL_CHECKS=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$(nproc)" --target "${harnesses[@]}"

mkdir -p build-fuzz/artifacts build-fuzz/logs
run() {
    # Absolute paths: a harness may change its working folder.
    local name=$1 top=$PWD work=$PWD/build-fuzz/corpus/$1
    mkdir -p "$work"
    # New inputs go to the working copy; the committed seeds stay as they are.
    "$top"/build-fuzz/tests/fuzz/"$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$top"/build-fuzz/artifacts/"$name"- \
        "$work" "$top"/tests/fuzz/corpus/"$name" >build-fuzz/logs/"$name".log 2>&1
}
passed=0 failed=0
report() { # NAME STATUS
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        tail -n 40 build-fuzz/logs/"$1".log
    fi
    echo "$1: $(grep -E '^stat::number_of_executed_units' build-fuzz/logs/"$1".log || echo failed)"
}
pids=()
for name in "${harnesses[@]}"; do
    if [ "$jobs" != 0 ]; then
        run "$name" & pids+=($!)
    else
        code=0; run "$name" || code=$?
        report "$name" $code
    fi
done
for i in "${!pids[@]}"; do
    code=0; wait "${pids[$i]}" || code=$?
    report "${harnesses[$i]}" $code
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
