#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds everything for 64-bit or 32-bit Arm and runs the test suite
# under qemu-user.
set -euo pipefail
source "$(dirname "$0")/common.sh"

if camdev34_help_requested "$@"; then
    cat <<HELP
Usage: scripts/cross.sh ARCH [-- ctest arguments...]
ARCH is arm64 (aarch64-linux-gnu) or armhf (arm-linux-gnueabihf, 32-bit).
Cross-builds the libraries, the programs and the test suite with Debian's
cross toolchain into build-ARCH/ (benchmarks and fuzz targets off) and runs
the tests with ctest, each test program under qemu-user. Installs what is
missing when run as root (the foreign architecture, the cross toolchain,
qemu-user, the :ARCH -dev packages); otherwise prints the one line to run.
The cross-ABI tests (label abi) exchange metadata, a message queue and a
buffer with the host's own build of tests/abi/abi_peer, built natively in
build-ARCH/host/. Arguments after -- go to ctest as they are, for example
-- -L abi. Anything else is refused with one line and status 2, before
anything is installed or built.
HELP
    exit 0
fi

camdev34_split_arguments "$@"
arch=${CAMDEV34_OWN[0]:-}
case "$arch" in
    arm64) triple=aarch64-linux-gnu ;;
    armhf) triple=arm-linux-gnueabihf ;;
    "") camdev34_usage_error "no architecture named (arm64 or armhf)" ;;
    *) camdev34_usage_error "unknown architecture '$arch' (known: arm64, armhf)" ;;
esac
if [ ${#CAMDEV34_OWN[@]} -gt 1 ]; then
    camdev34_usage_error "one architecture only, got '${CAMDEV34_OWN[1]}' too (ctest arguments go after --)"
fi

# The host's packages and the target's, with the foreign architecture they
# need registered first.
wanted=("${CAMDEV34_CROSS_HOST_PACKAGES[@]}" "crossbuild-essential-$arch")
for pkg in "${CAMDEV34_CROSS_TARGET_PACKAGES[@]}"; do
    wanted+=("$pkg:$arch")
done
missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
registered=true
dpkg --print-foreign-architectures | grep -qx "$arch" || registered=false
if [ ${#missing[@]} -gt 0 ] || [ "$registered" = false ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "$CAMDEV34_SCRIPT: missing cross packages for $arch: ${missing[*]}. Run this, then try again:" >&2
        echo "  sudo dpkg --add-architecture $arch && sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    if [ "$registered" = false ]; then
        dpkg --add-architecture "$arch"
    fi
    echo "Installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

build="$CAMDEV34_ROOT/build-$arch"
# The target's 7z.so (libbacktrace needs it), unpacked beside the build since
# p7zip-full:ARCH cannot be installed beside the host's p7zip-full.
foreign="$build/foreign"
if [ ! -e "$foreign/usr/lib/p7zip/7z.so" ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    chmod 755 "$scratch"
    if ! (cd "$scratch" && apt-get download "p7zip-full:$arch" >/dev/null 2>&1); then
        echo "$CAMDEV34_SCRIPT: cannot download p7zip-full:$arch (apt-get download p7zip-full:$arch); run apt-get update first" >&2
        exit 1
    fi
    mkdir -p "$foreign"
    dpkg -x "$scratch"/p7zip-full_*.deb "$foreign"
fi

# The host's abi_peer: the other ABI of the cross-ABI tests.
host="$build/host"
camdev34_configure "$host" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=ON \
    -DCAMDEV34_BENCH=OFF -DCAMDEV34_FUZZ=OFF -DCAMDEV34_INSTALL=OFF
cmake --build "$host" -j "$CAMDEV34_JOBS" --target abi_peer >/dev/null

camdev34_configure "$build" -DCMAKE_TOOLCHAIN_FILE="$CAMDEV34_ROOT/cmake/toolchain-$triple.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCAMDEV34_TESTS=ON -DCAMDEV34_BENCH=OFF \
    -DCAMDEV34_FUZZ=OFF -DCAMDEV34_ABI_PEER="$host/tests/abi/abi_peer"
cmake --build "$build" -j "$CAMDEV34_JOBS"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$CAMDEV34_JOBS" \
    ${CAMDEV34_PASSED[@]+"${CAMDEV34_PASSED[@]}"}
