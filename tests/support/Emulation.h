// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdlib>

namespace camdev34::test {

/**
 * The emulator this test program runs under (qemu-aarch64, qemu-arm: a cross build's
 * CMAKE_CROSSCOMPILING_EMULATOR sets CAMDEV34_EMULATOR), or nullptr when it runs natively.
 * A test that the emulator cannot host skips itself with the reason, rather than fail or
 * hang for reasons of the emulator's own.
 */
inline const char* emulatorName() {
    const char* name = std::getenv("CAMDEV34_EMULATOR");
    return name != nullptr && name[0] != '\0' ? name : nullptr;
}

}  // namespace camdev34::test
