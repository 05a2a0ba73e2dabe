#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each for the given number of seconds (default 60), starting from the seed
# corpus in fuzz/corpus/<target>/.
#   scripts/fuzz.sh [seconds] [target ...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
camdev34_ensure_packages

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$CAMDEV34_ROOT"/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

build="$CAMDEV34_ROOT/build-fuzz"
CC=clang CXX=clang++ camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMDEV34_FUZZ=ON -DCAMDEV34_TESTS=OFF -DCAMDEV34_BENCH=OFF
for target in "${targets[@]}"; do
    cmake --build "$build" -j "$CAMDEV34_JOBS" --target "${target}_fuzzer"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work="$build/corpus/$target"
    mkdir -p "$work"
    echo "fuzzing $target for ${seconds}s"
    "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        "$work" "$CAMDEV34_ROOT/fuzz/corpus/$target"
done
