#!/usr/bin/env bash
# Builds everything and runs the main job.
set -euo pipefail
source "$(dirname "$0")/common.sh"
camdev34_ensure_packages

build="$CAMDEV34_ROOT/build"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$CAMDEV34_JOBS"
"$build/tools/camhal/camhal" capture "$@"
