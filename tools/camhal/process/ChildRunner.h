// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "tools/camhal/ProgressListener.h"
#include "tools/camhal/Report.h"

namespace camhal {

/**
 * Runs a capture session in a child process, so that the tool outlives a HAL that crashes or
 * hangs. The child streams its stages, progress and log lines to the tool through a pipe and
 * hands over its report at the end; its standard output and error are read through a second pipe.
 * The tool answers with the child's report plus the checks "Process.NoCrash" and "Process.NoHang",
 * or, when the child died or stopped making progress for the timeout (it is then killed), with a
 * report whose failed check names the signal or the silence, the last frame reached and the last
 * log lines.
 *
 * Call run from a process that has no other threads yet: only the calling thread survives fork.
 */
class ChildRunner {
public:
    /** What the child runs: a session that reports to the listener and returns its report. */
    using Body = std::function<Report(ProgressListener& listener)>;

    /** timeoutSeconds of silence count as a hang; lastLines log lines are kept for a report. */
    explicit ChildRunner(double timeoutSeconds, size_t lastLines = 10);

    /** Runs body in a child; progress reaches listener in this process. */
    Report run(const Body& body, ProgressListener& listener);

    /** The log lines kept from the last run, oldest first. */
    const std::deque<std::string>& lastLogLines() const { return logLines; }

private:
    struct Progress {
        size_t done = 0;
        size_t total = 0;
        uint32_t lastFrame = 0;
        std::string stage;
    };

    void keepLine(const std::string& line);
    bool handleMessage(const std::string& line, Progress& progress, ProgressListener& listener);
    Report failureReport(const Progress& progress, const std::string& check,
                         const std::string& what) const;

    double timeoutSeconds;
    size_t lastLines;
    std::deque<std::string> logLines;
};

}  // namespace camhal
