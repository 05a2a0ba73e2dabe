// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/stress/Coverage.h"
#include "tools/camhal/stress/StressJudge.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/** What `camhal stress` reports: the verdict, the failure and its shrunk script, the coverage
 * and the figures. */
struct StressReport {
    std::string cameraId;
    /** The seed of a generated run; empty for a replay. */
    std::string seed;
    std::string replayPath;
    size_t stepsRun = 0;
    uint64_t framesSent = 0;
    /** One-shot faults the requests carried. */
    uint64_t faultsSent = 0;
    size_t processes = 0;
    double seconds = 0;

    bool failed = false;
    StressFailure failure;
    /** Where a generated run found it: "round 2, step 31 (capture still), frame 27". */
    std::string foundAt;
    /** The failing steps as found (their count) and as shrunk. */
    size_t failingSteps = 0;
    std::vector<Step> shrunk;
    /** The shrunk script's own failure (its step and frame in the shrunk script). */
    StressFailure shrunkFailure;
    bool reproduced = false;
    size_t shrinkTrials = 0;
    bool shrinkExhausted = false;
    /** Where the script was saved (empty: not saved). */
    std::string savedPath;

    /** Steps run a second of the run (shrinking left out). */
    double stepsPerSecond() const {
        return seconds > 0 ? static_cast<double>(stepsRun) / seconds : 0;
    }

    /** Where failure is in steps: "step 3 (capture still), frame 7". */
    static std::string where(const StressFailure& failure, const std::vector<Step>& steps);

    /** The report as text, the coverage's lines included. */
    std::string text(const Coverage& coverage) const;
    /** The report as JSON (result, failure, shrunk script, coverage, figures). */
    std::string toJson(const Coverage& coverage) const;
};

}  // namespace camhal
