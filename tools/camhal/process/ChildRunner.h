// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "tools/camhal/process/Reporter.h"

namespace camhal {

/** How a run in a child process ended. */
struct ChildOutcome {
    enum class End {
        /** The body returned and the child exited cleanly. */
        kFinished,
        /** The child died (a signal, or an exit before the body returned). */
        kCrashed,
        /** The child sent nothing for the kill deadline and was killed. */
        kKilled,
        /** No child could be started. */
        kNotStarted,
    };
    End end = End::kNotStarted;
    /** For every end but kFinished, what happened, e.g. "killed by signal 11 (Segmentation
     * fault)", "no progress for 15 s, the session process was killed". */
    std::string what;
    /** The last stage the child reached, and its last progress. */
    std::string lastStage;
    size_t framesDone = 0;
    size_t framesTotal = 0;
    uint32_t lastFrame = 0;
    /** The child's last log lines, oldest first. */
    std::deque<std::string> lastLogLines;

    /** " at stage S after frame N (D of T frames complete)", " at stage S before any frame
     * completed" when frames were wanted, or " at stage S" (without the stage when none was
     * reported), the where of a failure. */
    std::string where() const;
    /** "; last log lines:" and the lines, indented, or nothing. */
    std::string lastWords() const;
};

/**
 * Runs a body in a child process, so that the tool outlives a HAL that crashes or hangs. The body
 * reports to a Reporter whose every call crosses to the parent at once, through a pipe, one line a
 * message; the parent hands each to its own reporter as it arrives, so that the parent holds
 * everything up to the moment the child died. What the child writes to its standard output and
 * error (a HAL's own chatter) becomes log lines.
 *
 * A child that sends nothing but log lines for the kill deadline is killed; the parent's reporter
 * has whatever came before.
 *
 * Call run from a process that has no other threads yet: only the calling thread survives fork.
 */
class ChildRunner {
public:
    /** What the child runs. */
    using Body = std::function<void(Reporter& reporter)>;

    /** killAfterSeconds of silence make the child killed; lastLines log lines are kept. */
    explicit ChildRunner(double killAfterSeconds, size_t lastLines = 10);

    /** Runs body in a child; its reports reach parent in this process, in order. */
    [[nodiscard]] ChildOutcome run(const Body& body, Reporter& parent);

    /** While the child runs, the SIGINT and SIGTERM that Interrupt catches in this process are
     * passed on to it (for a body that stops when interrupted). Off by default. */
    void forwardInterrupts(bool on) { forwarding = on; }

private:
    double killAfterSeconds;
    size_t lastLines;
    bool forwarding = false;
};

}  // namespace camhal
