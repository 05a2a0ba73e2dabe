#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the test suite under sanitizers.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/sanitize.sh [SANITIZERS] [-- ctest arguments...]
Builds the test suite with the given comma-separated sanitizers (default
address,undefined; known: address, undefined, leak, thread) in a Debug build
in build-<sanitizers>/ (build-address-undefined/, build-thread/) and runs it.
  address,undefined   every test under AddressSanitizer + UBSan
  thread              the concurrent tests (label concurrent) under ThreadSanitizer
thread does not combine with address or leak. Arguments after -- go to ctest
as they are, for example -- -R CameraMetadata. Anything else is refused with
one line and status 2, before anything is installed or built.
HELP
    exit 0
fi

camdev34_split_arguments "$@"
sanitizers=${CAMDEV34_OWN[0]:-address,undefined}
IFS=, read -r -a requested <<<"$sanitizers"
[ ${#requested[@]} -gt 0 ] || camdev34_usage_error "no sanitizer named"
for sanitizer in "${requested[@]}"; do
    case "$sanitizer" in
        address | undefined | leak | thread) ;;
        *) camdev34_usage_error "unknown sanitizer '$sanitizer' (known: address, undefined, leak, thread)" ;;
    esac
done
if [ ${#CAMDEV34_OWN[@]} -gt 1 ]; then
    camdev34_usage_error "one list of sanitizers only, got '${CAMDEV34_OWN[1]}' too (ctest arguments go after --)"
fi
if [[ ",$sanitizers," == *,thread,* ]] && [[ ",$sanitizers," =~ ,(address|leak), ]]; then
    camdev34_usage_error "thread does not combine with address or leak"
fi
camdev34_ensure_packages "${CAMDEV34_TEST_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build-${sanitizers//,/-}"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DCAMDEV34_SANITIZE="$sanitizers" \
    -DCAMDEV34_TESTS=ON -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF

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
    "${norandom[@]}" ctest --test-dir "$build" --output-on-failure --no-tests=error \
        -j "$CAMDEV34_JOBS" -L concurrent ${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"}
else
    cmake --build "$build" -j "$CAMDEV34_JOBS"
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$CAMDEV34_JOBS" \
        ${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"}
fi
