# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm with Debian's cross toolchain
# (crossbuild-essential-arm64) and the arm64 foreign-architecture packages:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
# scripts/cross.sh arm64 does this, installs what is missing and runs the
# tests under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CAMDEV34_CROSS_TRIPLE aarch64-linux-gnu)
set(CAMDEV34_CROSS_DEB_ARCH arm64)
set(CAMDEV34_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
