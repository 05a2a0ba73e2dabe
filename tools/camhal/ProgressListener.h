// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace camhal {

/** Told how a capture session advances; called from any thread, one call at a time. */
class ProgressListener {
public:
    virtual ~ProgressListener() = default;

    /** A stage of the session was reached ("opened", "configured", ...). */
    virtual void stage(const std::string& name) = 0;
    /** done of total frames are complete; lastFrame is the newest complete frame number. */
    virtual void progress(size_t done, size_t total, uint32_t lastFrame) = 0;
    /** A log line of the library or the HAL. */
    virtual void log(const std::string& line) = 0;
};

}  // namespace camhal
