// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/camhal/checks/FrameTracker.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/process/Reporter.h"
#include "tools/camhal/report/Report.h"

namespace camhal {

/**
 * Builds the report of a capture run from what the run reports as it happens: the session's
 * set-up, every event (counted and followed by the frame rules), the checks the run decided. A
 * run that dies or is killed leaves everything up to that moment: every count, every check it
 * decided, every rule already broken; what it never reached is reported as not checked, beside
 * the process check that failed. Stages, progress, printed lines and log lines are passed on to
 * echo (a progress bar), when given. What it holds does not grow with the frames of the run:
 * counts, the frame rules' bounded state and a histogram of latencies. Thread-safe.
 */
class CaptureCollector : public Reporter {
public:
    explicit CaptureCollector(Reporter* echo = nullptr) : echo(echo) {}

    void stage(const std::string& name) override;
    void progress(size_t done, size_t total, uint32_t lastFrame) override;
    void info(const SessionInfo& info) override;
    void event(const CaptureEvent& event) override;
    void check(const Check& check) override;
    void usage(const std::string& message) override;
    void output(const std::string& line) override;
    void print(const std::string& text) override;
    void log(const std::string& line) override;

    /** The first usage error the run reported, if any. */
    [[nodiscard]] bool usageError(std::string* message) const;

    /**
     * The report. outcome says how a run in a child process ended (null for a run in this
     * process, which ended when it returned).
     */
    Report finish(const ChildOutcome* outcome);

private:
    mutable std::mutex lock;
    Reporter* echo;
    Report report;
    SessionInfo session;
    bool haveSession = false;
    std::unique_ptr<FrameTracker> tracker;
    LatencyHistogram latencies;
    std::vector<Check> runChecks;
    bool captured = false;
    std::string usageMessage;
    std::string lastStage;
};

}  // namespace camhal
