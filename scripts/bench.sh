#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the benchmarks in release mode and runs them.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# Each benchmark <name> is built from bench/<name>.cpp (declared in bench/CMakeLists.txt).
known=()
for source in "$CAMDEV34_ROOT"/bench/*_bench.cpp; do
    known+=("$(basename "$source" .cpp)")
done

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/bench.sh [benchmark ...] [-- google-benchmark flags]
Builds the benchmarks in a release build (build-release/) and runs the named
ones, or all of them, printing Google Benchmark's table for each. Flags after
-- go to every benchmark as they are, for example -- --benchmark_filter=Find.
Anything else is refused with one line and status 2, before anything is
installed or built.
Known benchmarks: ${known[*]}
HELP
    exit 0
fi

camdev34_split_arguments "$@"
names=()
for name in ${CAMDEV34_OWN[@]+"${CAMDEV34_OWN[@]}"}; do
    if ! camdev34_one_of "$name" "${known[@]}"; then
        camdev34_usage_error "unknown benchmark '$name' (known: ${known[*]}; benchmark flags go after --)"
    fi
    names+=("$name")
done
[ ${#names[@]} -gt 0 ] || names=("${known[@]}")
camdev34_ensure_packages "${CAMDEV34_BENCH_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build-release"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=Release -DCAMDEV34_TESTS=OFF \
    -DCAMDEV34_BENCH=ON -DCAMDEV34_FUZZ=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS" --target "${names[@]}"
# Each benchmark ends with its goal lines; with more than one benchmark they are
# gathered again at the end, so that where every goal stands reads in one place.
output="$(mktemp)"
goals="$(mktemp)"
trap 'rm -f "$output" "$goals"' EXIT
for name in "${names[@]}"; do
    echo "== $name"
    "$build/bench/$name" ${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"} | tee "$output"
    grep -E '^(goal|report) ' "$output" >>"$goals" || true
done
if [ ${#names[@]} -gt 1 ] && [ -s "$goals" ]; then
    echo "== goals"
    cat "$goals"
fi
