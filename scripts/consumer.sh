#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the libraries into a temporary prefix and builds and runs the
# consumer project of tests/consumer/ against it, once through its CMake
# package and once through pkg-config, as a project outside the tree would.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/consumer.sh
Builds the libraries (in build-consumer/), installs them with cmake --install
into a temporary prefix, then builds tests/consumer/ against that prefix with
find_package(camdev34) and with pkg-config --cflags --libs, and runs the
consumer program with its HAL module each time. Prints one line per check;
the temporary prefix and builds are removed at the end. Takes no arguments.
HELP
    exit 0
fi
[ $# -eq 0 ] || camdev34_usage_error "takes no arguments, got '$1'"
camdev34_ensure_packages "${CAMDEV34_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build-consumer"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=OFF \
    -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS" --target camera_metadata hostplatform camdev34

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
source_dir="$CAMDEV34_ROOT/tests/consumer"

# Nothing of the build folder may reach an installed library.
for lib in "$prefix"/lib/lib*.so.*.*; do
    if readelf -d "$lib" | grep -E 'R(UN)?PATH' | grep -qF "$CAMDEV34_ROOT"; then
        echo "$CAMDEV34_SCRIPT: $lib keeps a build-folder run path" >&2
        exit 1
    fi
done

echo "== find_package(camdev34)"
cmake -S "$source_dir" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" -j "$CAMDEV34_JOBS" >/dev/null
ctest --test-dir "$scratch/cmake" --output-on-failure --no-tests=error

echo "== pkg-config camdev34"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=(-std=c++17 -Wall -Wextra -Werror -fvisibility=hidden -fvisibility-inlines-hidden)
mkdir -p "$scratch/pkg-config"
read -r -a module_flags <<<"$(pkg-config --cflags --libs camdev34-legacy-hal)"
g++ "${flags[@]}" -shared -fPIC -Wl,--no-undefined -o "$scratch/pkg-config/module.so" \
    "$source_dir/module.cpp" "${module_flags[@]}"
read -r -a consumer_flags <<<"$(pkg-config --cflags --libs camdev34)"
g++ "${flags[@]}" -DCONSUMER_PACKAGE_VERSION="\"$(pkg-config --modversion camdev34)\"" \
    -o "$scratch/pkg-config/consumer" "$source_dir/consumer.cpp" "${consumer_flags[@]}" -ldl
LD_LIBRARY_PATH="$(pkg-config --variable=libdir camdev34)" \
    "$scratch/pkg-config/consumer" "$scratch/pkg-config/module.so"
