// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/report/Check.h"
#include "tools/camhal/session/CaptureEvent.h"

namespace camhal {

/** What a capture session was set up with, for the report of whoever watches it. */
struct SessionInfo {
    std::string cameraId;
    /** The streams as the command line writes them, in stream id order. */
    std::vector<std::string> streams;
    uint32_t batch = 1;
    uint32_t framesWanted = 0;
    uint32_t partialResultCount = 1;
    /** The injected faults as the command line writes them. */
    std::vector<std::string> faults;
    /** Settings bytes sent so far through the request queue and inline. */
    uint64_t settingsThroughQueue = 0;
    uint64_t settingsInline = 0;
};

/** The info as one line of JSON, and back (false, *info untouched, for anything else). */
std::string infoToJson(const SessionInfo& info);
[[nodiscard]] bool infoFromJson(const std::string& text, SessionInfo* info);
/** The check as one line of JSON, and back. */
std::string checkToJson(const Check& check);
[[nodiscard]] bool checkFromJson(const std::string& text, Check* check);

/**
 * Told what a run of the tool does as it happens: the stages it reaches, the frames it completes,
 * every capture event, the checks it decides, what it prints and the log lines of the library and
 * the HAL. The run reports in the order things happen, so that whoever watches it (the tool,
 * across a process boundary) holds everything up to the moment the run died or stopped.
 *
 * Called from any thread; an implementation serialises what it needs to. Every call does nothing
 * unless overridden.
 */
class Reporter {
public:
    virtual ~Reporter() = default;

    /** What the child is doing from now on ("opening", "configuring", "capturing", "flushing",
     * "closing", ...). */
    virtual void stage(const std::string& name) { (void)name; }
    /** done of total frames are complete; lastFrame is the newest complete frame number. */
    virtual void progress(size_t done, size_t total, uint32_t lastFrame) {
        (void)done, (void)total, (void)lastFrame;
    }
    /** What the session was set up with (again, with new counts, at the end). */
    virtual void info(const SessionInfo& info) { (void)info; }
    /** One capture event, in the order seen. */
    virtual void event(const CaptureEvent& event) { (void)event; }
    /** A check the run decided. */
    virtual void check(const Check& check) { (void)check; }
    /** A mistake of the user's that only the module could show (an unknown camera, ...). */
    virtual void usage(const std::string& message) { (void)message; }
    /** A line of the run's output (what `list` prints, ...). */
    virtual void output(const std::string& line) { (void)line; }
    /** Lines for standard output as the run goes (each frame's metadata), written at once with
     * a newline after the last, and not kept. */
    virtual void print(const std::string& text) { (void)text; }
    /** A log line of the library or the HAL. */
    virtual void log(const std::string& line) { (void)line; }
};

}  // namespace camhal
