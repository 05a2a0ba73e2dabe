// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace camdev34::test {

/**
 * Records the trace sections opened and closed through the cutils trace calls
 * while it is alive. The test support library defines the cutils entries
 * atrace_get_enabled_tags, atrace_begin_body and atrace_end_body; the
 * constructor enables the given tags (the camera tag by default) and the
 * destructor restores what was there. Events are "B:<label>" for a section's start and "E" for its
 * end. Create it before starting threads that trace.
 */
class TraceCapture {
public:
    explicit TraceCapture(uint64_t enabledTags = 1u << 10);
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    /** Every event so far, in order. */
    std::vector<std::string> events() const;
    /** The labels of the sections opened so far, in order. */
    std::vector<std::string> labels() const;
    /** Sections opened minus sections closed. */
    int openSections() const;
    void clear();

    /** Changes the enabled tags while capturing. */
    void setEnabledTags(uint64_t tags);

    void record(const std::string& event);

private:
    mutable std::mutex mutex;
    std::vector<std::string> recorded;
    uint64_t savedTags;
};

}  // namespace camdev34::test
