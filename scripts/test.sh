#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Extra arguments go to ctest
# (for example: -R CameraMetadata).
set -euo pipefail
source "$(dirname "$0")/common.sh"
camdev34_ensure_packages

build="$CAMDEV34_ROOT/build"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$CAMDEV34_JOBS"
ctest --test-dir "$build" --output-on-failure -j "$CAMDEV34_JOBS" "$@"
