// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/camhal/checks/FrameTracker.h"
#include "tools/camhal/checks/ShutterOrder.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/process/Reporter.h"
#include "tools/camhal/stress/Coverage.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/** The first failure of a stress run: the rule, where it was charged, and the evidence. */
struct StressFailure {
    /** The check name of the rule: "Capture.EveryBufferReturnedOnce", "Process.NoCrash", ... */
    std::string rule;
    /** The step it is charged to: the one that sent its frame, or the one running then. */
    size_t step = 0;
    bool hasFrame = false;
    uint32_t frame = 0;
    /** The first breach, as the rule words it. */
    std::string detail;
    /** The breaches found, "Rule: text", the first kKeptEvidence of them. */
    std::vector<std::string> evidence;
    /** Every breach found, those not kept as text included. */
    size_t breaches = 0;
};

/**
 * The tool's side of one session process of a stress run: it follows the capture events with
 * the frame rules (FrameTracker's, and the shutter order), takes the session's own failed
 * checks (result keys, refusals), counts what it checked, charges each breach to its step and
 * frame, and decides the process's end (a crash is Process.NoCrash, a process killed for its
 * silence Process.NoHang). Called from the thread that runs the child, only.
 */
class StressJudge : public Reporter {
public:
    /** Breaches kept as text in a failure's evidence. */
    static constexpr size_t kKeptEvidence = 16;

    /** steps is the whole script (its steps by index); coverage, when not null, counts; with
     * verbose the log lines of the session process go to standard error. */
    StressJudge(const std::vector<Step>& steps, Coverage* coverage, bool verbose = false);

    void info(const SessionInfo& info) override;
    void event(const CaptureEvent& event) override;
    void check(const Check& check) override;
    void usage(const std::string& message) override;
    void output(const std::string& line) override;
    void log(const std::string& line) override;

    /** Judges what is still missing once the process ended as outcome. Call once. */
    void finish(const ChildOutcome& outcome);

    [[nodiscard]] bool failed() const { return found.breaches > 0; }
    const StressFailure& failure() const { return found; }
    /** A mistake of the user's that the session process found (an unknown camera, ...). */
    const std::string& usageMessage() const { return usageText; }

    /** Steps run, requests sent, one-shot faults they carried. */
    size_t stepsRun() const { return steps; }
    uint64_t framesSent() const { return frames; }
    uint64_t faultsSent() const { return faults; }
    /** The last step reported. */
    size_t lastStep() const { return currentStep; }

private:
    /** Takes the breaches the tracker found since the last look. */
    void collectTrackerBreaches();
    void breach(const std::string& rule, const std::string& text);
    /** The step that sent frame, or the running one when it is unknown. */
    size_t stepOfFrame(uint32_t frame) const;
    void count(const std::string& rule, uint64_t times = 1);

    const std::vector<Step>& script;
    Coverage* coverage;
    bool verbose;
    std::unique_ptr<FrameTracker> tracker;
    ShutterOrder shutters;
    std::array<size_t, static_cast<size_t>(Rule::kRuleCount)> seen{};
    // First frame of each step's requests -> the step.
    std::map<uint32_t, size_t> frameSteps;
    size_t currentStep = 0;
    size_t steps = 0;
    uint64_t frames = 0;
    uint64_t faults = 0;
    StressFailure found;
    std::string usageText;
};

}  // namespace camhal
