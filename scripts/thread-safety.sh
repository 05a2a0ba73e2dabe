#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libraries with clang's thread safety analysis as errors: every
# lock-guarded member and every function that expects a lock held says so,
# and clang checks each access against it. See --help.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/thread-safety.sh
Builds the libraries (camera_metadata, hostplatform, camdev34 and the virtual
camera, virtualcamera) with clang on libstdc++ in build-thread-safety/, with
-Wthread-safety -Wall -Wextra -Werror: an access to a member guarded by a lock
(GUARDED_BY) without holding it, a call of a function that needs a lock
(REQUIRES) without it, or a lock left held or released twice stops the build
with clang's diagnostic. Then a probe unit that reads guarded members without
their locks must be refused, so that a build that checks nothing (attributes
defined away) fails too. Nothing is run. Takes no arguments: any is refused
with one line and status 2, before anything is installed or built.
HELP
    exit 0
fi
[ $# -eq 0 ] || camdev34_usage_error "takes no arguments, got '$1'"
# The whole tree is configured (the tool's packages included); clang is the
# one the fuzzer build uses.
camdev34_ensure_packages "${CAMDEV34_MAIN_PACKAGES[@]}" clang

build="$CAMDEV34_ROOT/build-thread-safety"
libraries=(camera_metadata hostplatform camdev34 virtualcamera)
# No optimisation and no debug information: the analysis runs in the front end,
# and the build is there for its diagnostics only.
CC=clang CXX=clang++ camdev34_configure "$build" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="-Wthread-safety" -DCMAKE_CXX_FLAGS="-stdlib=libstdc++ -Wthread-safety" \
    -DCAMDEV34_WERROR=ON -DCAMDEV34_TESTS=OFF -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF \
    -DCAMDEV34_INSTALL=OFF
# CC and CXX count at a folder's first configuration only.
if ! grep -q '^CMAKE_CXX_COMPILER:FILEPATH=.*clang++' "$build/CMakeCache.txt"; then
    echo "$CAMDEV34_SCRIPT: ${build#"$CAMDEV34_ROOT"/} was configured with another compiler than clang; remove it and run again" >&2
    exit 1
fi
cmake --build "$build" -j "$CAMDEV34_JOBS" --target "${libraries[@]}"

# The build proves nothing if the attributes vanished (a macro defined empty,
# a wrapper that lost its capability): a unit that reads a member of each kind
# of guarded lock without the lock must be refused, naming both members.
probe="$build/thread-safety-probe.cpp"
cat >"$probe" <<'PROBE'
#include "platform/Mutex.h"
#include <utils/Mutex.h>
struct Probe {
    camdev34::Mutex standardLock;
    android::Mutex platformLock;
    int standardGuarded GUARDED_BY(standardLock) = 0;
    int platformGuarded GUARDED_BY(platformLock) = 0;
    int read() { return standardGuarded + platformGuarded; }
};
int main() { return Probe().read(); }
PROBE
if diagnostics=$(clang++ -std=c++17 -fsyntax-only -Wthread-safety -Werror -I "$CAMDEV34_ROOT"                  -isystem /usr/include/android "$probe" 2>&1); then
    echo "$CAMDEV34_SCRIPT: an unguarded read compiled: the analysis is not checking anything" >&2
    exit 1
fi
for member in standardGuarded platformGuarded; do
    if ! grep -q "variable '$member' requires holding mutex" <<<"$diagnostics"; then
        echo "$CAMDEV34_SCRIPT: the analysis did not report the unguarded read of $member:" >&2
        echo "$diagnostics" >&2
        exit 1
    fi
done
echo "thread-safety: ${libraries[*]} build clean under clang -Wthread-safety -Werror"
