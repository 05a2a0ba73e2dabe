#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libraries and the programs, and runs the main job.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/main.sh [-- camhal capture arguments...]
Builds the libraries and the command-line programs (in build-main/, without
tests, benchmarks or fuzz targets) and runs the main job, camhal capture,
which prints to standard output. The script takes no arguments of its own;
arguments after -- go to camhal capture as they are, for example
-- --camera 1 --frames 100. Anything else is refused with one line and
status 2, before anything is installed or built.
HELP
    exit 0
fi
camdev34_split_arguments "$@"
camdev34_no_own_arguments "camhal capture"
camdev34_ensure_packages "${CAMDEV34_MAIN_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build-main"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=OFF \
    -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS"
"$build/tools/camhal/camhal" capture ${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"}
