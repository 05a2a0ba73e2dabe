// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/checks/ShutterOrder.h"

namespace camhal {

// Judges each shutter against the one followed just before it, and lets the first after reset()
// pass whatever its timestamp.
bool ShutterOrder::follow(uint32_t frameNumber, uint64_t timestamp, std::string* breach) {
    ++followed;
    const bool inOrder = !havePrevious || timestamp > previous;
    if (!inOrder) {
        *breach = "frame " + std::to_string(frameNumber) + ": shutter timestamp " +
                  std::to_string(timestamp) + " ns is not after frame " +
                  std::to_string(previousFrame) + "'s " + std::to_string(previous) + " ns";
    }
    // Taken over even after a breach: timestamps 100, 50, 60 give one breach, not two.
    havePrevious = true;
    previousFrame = frameNumber;
    previous = timestamp;
    return inOrder;
}

}  // namespace camhal
