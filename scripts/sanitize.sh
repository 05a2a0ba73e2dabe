#!/usr/bin/env bash
# Runs the test suite under sanitizers.
#   scripts/sanitize.sh address,undefined   every test, AddressSanitizer + UBSan
#   scripts/sanitize.sh thread              the concurrent tests, ThreadSanitizer
# Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "$0")/common.sh"
camdev34_ensure_packages

sanitizers=${1:-address,undefined}
shift || true
build="$CAMDEV34_ROOT/build-${sanitizers//,/-}"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DCAMDEV34_SANITIZE="$sanitizers" \
    -DCAMDEV34_BENCH=OFF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

if [ "$sanitizers" = thread ]; then
    cmake --build "$build" -j "$CAMDEV34_JOBS" --target concurrent_tests
    # ThreadSanitizer's shadow memory does not fit every address layout that
    # a randomised kernel hands out; run without address randomisation where
    # the kernel allows it.
    norandom=()
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        norandom=(setarch "$(uname -m)" -R)
    fi
    "${norandom[@]}" ctest --test-dir "$build" --output-on-failure \
        -j "$CAMDEV34_JOBS" -L concurrent "$@"
else
    cmake --build "$build" -j "$CAMDEV34_JOBS"
    ctest --test-dir "$build" --output-on-failure -j "$CAMDEV34_JOBS" "$@"
fi
