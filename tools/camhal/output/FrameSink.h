// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace camhal {

/** One filled buffer as it came back, readable only during the call it is passed to. */
struct Frame {
    uint32_t frameNumber = 0;
    int32_t streamId = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t format = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

/**
 * A destination for the frames of a capture session. The session hands every buffer that came
 * back filled to each sink, from the result thread; a sink copies what it keeps.
 */
class FrameSink {
public:
    virtual ~FrameSink() = default;

    /** True when the sink wants the frames of this stream (asked once per stream). */
    [[nodiscard]] virtual bool wants(int32_t streamId, int32_t format) const = 0;

    /** Takes one frame of a stream it wants. */
    virtual void consume(const Frame& frame) = 0;

    /** Writes what the sink kept. True on success; otherwise *error says why. */
    [[nodiscard]] virtual bool finish(std::string* error) = 0;
};

}  // namespace camhal
