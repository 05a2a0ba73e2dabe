#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs
# each for the given number of seconds, starting from its seed corpus in
# fuzz/corpus/<target>/. See --help.
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage() {
    cat <<USAGE
Usage: scripts/fuzz.sh [SECONDS] [TARGET ...] [-- LIBFUZZER-FLAGS ...]

Builds the libFuzzer targets (clang, AddressSanitizer + UBSan, in build-fuzz/)
and runs each named TARGET, or every target when none is named, for SECONDS
seconds each (default 60), starting from its seed corpus fuzz/corpus/TARGET/.

  SECONDS           whole seconds per target (a non-negative integer)
  TARGET            one of: $(known_targets | tr '\n' ' ')
  -- FLAGS          passed to each fuzzer as they are (for example -runs=10000000
                    -jobs=4 -workers=4 for a long run)
  -h, --help        this text

Output: each fuzzer's progress lines and final statistics (executions, cov:,
ft:) go to standard output and error. New inputs go to build-fuzz/corpus/TARGET/;
the committed seeds are not changed. A finding is written as a crash-*, leak-*,
oom- or timeout-* file in the current folder and the script exits non-zero.
A bad argument prints one line and exits with status 2.
USAGE
}

# The targets: one seed corpus folder each.
known_targets() {
    local dir
    for dir in "$CAMDEV34_ROOT"/fuzz/corpus/*/; do
        basename "$dir"
    done
}

refuse() {
    echo "fuzz.sh: $*" >&2
    exit 2
}

seconds=60
targets=()
flags=()
if [ $# -gt 0 ]; then
    case "$1" in
        -h | --help)
            usage
            exit 0
            ;;
        --) ;;
        *)
            [[ "$1" =~ ^[0-9]+$ ]] || refuse "not a number of seconds: '$1' (see --help)"
            seconds=$1
            shift
            ;;
    esac
fi
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then
        shift
        flags=("$@")
        break
    fi
    case "$1" in
        -h | --help)
            usage
            exit 0
            ;;
    esac
    known=" $(known_targets | tr '\n' ' ')"
    if [[ "$known" != *" $1 "* ]]; then
        refuse "unknown target '$1'; known targets:${known% }"
    fi
    targets+=("$1")
    shift
done
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(known_targets)
fi

camdev34_ensure_packages "${CAMDEV34_FUZZ_PACKAGES[@]}"
build="$CAMDEV34_ROOT/build-fuzz"
CC=clang CXX=clang++ camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCAMDEV34_FUZZ=ON -DCAMDEV34_TESTS=OFF -DCAMDEV34_BENCH=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work="$build/corpus/$target"
    mkdir -p "$work"
    # The session target's many coverage features make libFuzzer's entropic
    # scheduling cost more than the runs themselves; plain scheduling runs it
    # about ten times as often in the same time.
    own=()
    if [ "$target" = session_ops ]; then
        own=(-entropic=0)
    fi
    echo "fuzzing $target for ${seconds}s"
    "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
        ${own[@]+"${own[@]}"} ${flags[@]+"${flags[@]}"} "$work" "$CAMDEV34_ROOT/fuzz/corpus/$target"
done
