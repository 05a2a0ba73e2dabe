// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

namespace camhal {

/**
 * The rule that shutter timestamps strictly increase from frame to frame within a session.
 * Follows the shutters in the order given; a new session starts afresh with reset().
 */
class ShutterOrder {
public:
    /** Follows the shutter of frameNumber: false, with the breach worded in *breach, when its
     * timestamp is not after the one before. */
    [[nodiscard]] bool follow(uint32_t frameNumber, uint64_t timestamp, std::string* breach);
    /** Forgets the shutters so far (a new session). */
    void reset() { havePrevious = false; }
    /** Shutters followed so far. */
    uint64_t checked() const { return followed; }

private:
    bool havePrevious = false;
    uint32_t previousFrame = 0;
    uint64_t previous = 0;
    uint64_t followed = 0;
};

}  // namespace camhal
