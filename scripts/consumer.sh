#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs camdev34 into temporary prefixes and uses the installs as people
# outside the tree would: camhal run from a prefix that was moved after it
# was installed, and the consumer project of tests/consumer/ and the provider
# example of examples/ built against an install, once through its CMake
# package and once through pkg-config, and run.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/consumer.sh
Builds everything that is installed (in build-consumer/, without tests,
benchmarks or fuzz targets) and installs it with cmake --install into two
temporary prefixes. Moves one of them and runs its camhal (list, and capture
--frames 3) without LD_LIBRARY_PATH. Against the other, builds tests/consumer/
and examples/ with find_package(camdev34) and with pkg-config --cflags --libs,
and runs the consumer program with its HAL module and the provider example
with the installed virtual camera each time (the pkg-config example finds the
library through a run path to pkg-config --variable=libdir). Prints one line
per check; the temporary prefixes and builds are removed at the end. Takes no
arguments: any is refused with one line and status 2.
HELP
    exit 0
fi
[ $# -eq 0 ] || camdev34_usage_error "takes no arguments, got '$1'"
# camhal is installed too, so its packages are needed.
camdev34_ensure_packages "${CAMDEV34_MAIN_PACKAGES[@]}"

build="$CAMDEV34_ROOT/build-consumer"
camdev34_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=OFF \
    -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF
cmake --build "$build" -j "$CAMDEV34_JOBS"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir="$prefix/lib"

# Nothing of the build folder may reach an installed binary.
for binary in "$libdir"/lib*.so.*.* "$libdir/libvirtualcamera.so" "$prefix/bin/camhal"; do
    if readelf -d "$binary" | grep -E 'R(UN)?PATH' | grep -qF "$CAMDEV34_ROOT"; then
        echo "$CAMDEV34_SCRIPT: $binary keeps a build-folder run path" >&2
        exit 1
    fi
done
# The man page is camhal's --help, and tells of no build folder.
page="$prefix/share/man/man1/camhal.1"
if ! head -n 1 "$page" | grep -q '^\.TH CAMHAL 1 ' || grep -qF "$build" "$page"; then
    echo "$CAMDEV34_SCRIPT: $page is not camhal's man page, or names the build folder" >&2
    exit 1
fi
echo "ok: installed binaries keep no build-folder run path; camhal.1 installed"

# run NAME COMMAND...: runs the command without LD_LIBRARY_PATH, from the
# scratch folder; prints one line, and the command's output when it fails.
run() {
    local name=$1
    shift
    if (cd "$scratch" && env -u LD_LIBRARY_PATH "$@") >"$scratch/run.log" 2>&1; then
        echo "ok: $name"
    else
        cat "$scratch/run.log" >&2
        echo "$CAMDEV34_SCRIPT: FAIL: $name" >&2
        exit 1
    fi
}

echo "== camhal from a moved prefix"
# Installed elsewhere and then moved: camhal finds its libraries and the
# virtual camera relative to its own folder.
cmake --install "$build" --prefix "$scratch/installed" >/dev/null
mv "$scratch/installed" "$scratch/moved"
run "camhal list" "$scratch/moved/bin/camhal" list
# The module it names is the moved install's, not the build folder's.
if ! head -n 1 "$scratch/run.log" | grep -qF "module $scratch/moved/bin/../lib/libvirtualcamera.so:"; then
    head -n 1 "$scratch/run.log" >&2
    echo "$CAMDEV34_SCRIPT: FAIL: the moved camhal did not load the moved virtual camera" >&2
    exit 1
fi
run "camhal capture --frames 3" "$scratch/moved/bin/camhal" capture --frames 3

echo "== find_package(camdev34)"
cmake -S "$CAMDEV34_ROOT/tests/consumer" -B "$scratch/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake" -j "$CAMDEV34_JOBS" >/dev/null
ctest --test-dir "$scratch/cmake" --output-on-failure --no-tests=error
cmake -S "$CAMDEV34_ROOT/examples" -B "$scratch/example-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/example-cmake" -j "$CAMDEV34_JOBS" >/dev/null
# Without an argument the example loads the virtual camera by name, found
# through the run path CMake gave it.
run "examples/provider (CMake package), the installed virtual camera" \
    "$scratch/example-cmake/provider"

echo "== pkg-config camdev34"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
flags=(-std=c++17 -Wall -Wextra -Werror -fvisibility=hidden -fvisibility-inlines-hidden)
out="$scratch/pkg-config"
mkdir -p "$out"
source_dir="$CAMDEV34_ROOT/tests/consumer"
read -r -a module_flags <<<"$(pkg-config --cflags --libs camdev34-legacy-hal)"
g++ "${flags[@]}" -shared -fPIC -Wl,--no-undefined -o "$out/module.so" \
    "$source_dir/module.cpp" "${module_flags[@]}"
read -r -a consumer_flags <<<"$(pkg-config --cflags --libs camdev34)"
g++ "${flags[@]}" -DCONSUMER_PACKAGE_VERSION="\"$(pkg-config --modversion camdev34)\"" \
    -o "$out/consumer" "$source_dir/consumer.cpp" "${consumer_flags[@]}" -ldl
# The consumer finds the library through LD_LIBRARY_PATH, the example through
# a run path: the two ways the pkg-config file names.
LD_LIBRARY_PATH="$(pkg-config --variable=libdir camdev34)" "$out/consumer" "$out/module.so"
g++ "${flags[@]}" -o "$out/provider" "$CAMDEV34_ROOT/examples/provider.cpp" \
    "${consumer_flags[@]}" -Wl,-rpath,"$(pkg-config --variable=libdir camdev34)" -ldl
run "examples/provider (pkg-config, run path), the installed virtual camera by path" \
    "$out/provider" "$(pkg-config --variable=libdir camdev34)/libvirtualcamera.so"
