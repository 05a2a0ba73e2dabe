#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libraries, the programs and the test suite, and runs the tests.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/test.sh [-- ctest arguments...]
Checks the include layering (scripts/layering.sh; a violation stops it), then
builds everything with the test suite (in build/) and runs the tests with
ctest. The script takes no arguments of its own; arguments after -- go to
ctest as they are, for example -- -R CameraMetadata to run the tests whose
names match, or -- -L concurrent for one label. A selection that matches no
test fails. Test output is shown for failing tests only. Anything else is
refused with one line and status 2, before anything is installed or built.
HELP
    exit 0
fi
camdev34_split_arguments "$@"
camdev34_no_own_arguments ctest
# The layering check needs no build and takes a fraction of a second: a
# violation stops the command before anything is installed or built.
"$CAMDEV34_ROOT/scripts/layering.sh" --quiet
camdev34_ensure_packages "${CAMDEV34_TEST_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=ON \
    -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$CAMDEV34_JOBS" \
    ${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"}
