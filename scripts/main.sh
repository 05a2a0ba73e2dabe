#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libraries and the programs, and runs the main job.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/main.sh [arguments of the main program...]
Builds the libraries and the command-line programs (in build-main/, without
tests, benchmarks or fuzz targets) and runs the main job, which prints to
standard output. Other arguments go to the main program.
HELP
    exit 0
fi
camdev34_ensure_packages "${CAMDEV34_MAIN_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build-main"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=OFF \
    -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS"
"$build/tools/camhal/camhal" capture "$@"
