#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them.
#   scripts/bench.sh [benchmark ...] [-- google-benchmark flags]
set -euo pipefail
source "$(dirname "$0")/common.sh"
camdev34_ensure_packages

names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    names+=("$1")
    shift
done
[ "${1:-}" = "--" ] && shift

build="$CAMDEV34_ROOT/build-release"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=Release -DCAMDEV34_TESTS=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS" --target benchmarks
if [ ${#names[@]} -eq 0 ]; then
    for exe in "$build"/bench/*_bench; do
        names+=("$(basename "$exe")")
    done
fi
for name in "${names[@]}"; do
    echo "== $name"
    "$build/bench/$name" "$@"
done
