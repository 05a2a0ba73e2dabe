# SPDX-License-Identifier: Apache-2.0
# Cross build for 32-bit Arm (hard-float EABI, the ABI of 32-bit camera HAL
# processes) with Debian's cross toolchain (crossbuild-essential-armhf) and
# the armhf foreign-architecture packages:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm-linux-gnueabihf.cmake
# scripts/cross.sh armhf does this, installs what is missing and runs the
# tests under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CAMDEV34_CROSS_TRIPLE arm-linux-gnueabihf)
set(CAMDEV34_CROSS_DEB_ARCH armhf)
set(CAMDEV34_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
