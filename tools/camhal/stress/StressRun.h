// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/stress/Coverage.h"
#include "tools/camhal/stress/StepRunner.h"
#include "tools/camhal/stress/StressJudge.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/** What running a script found. */
struct ScriptRun {
    /** A mistake of the user's the session process found (then nothing else counts). */
    std::string usage;
    bool failed = false;
    StressFailure failure;
    size_t stepsRun = 0;
    uint64_t framesSent = 0;
    uint64_t faultsSent = 0;
    size_t processes = 0;
};

/**
 * Runs the script: the steps between restarts each in a session process of their own (so a crash
 * or a hang is a failure like any other), judged as they run, stopping at the first process that
 * fails. Steps are numbered by their index in steps. Coverage, when not null, counts what ran.
 */
ScriptRun runScript(const StressTarget& target, const std::vector<Step>& steps, Coverage* coverage);

/** A shrunk failing script and what it took. */
struct Shrunk {
    std::vector<Step> steps;
    /** The failure of the shrunk script, run once more at the end. */
    StressFailure failure;
    /** False when the last run of the shrunk script did not fail the same rule. */
    bool reproduced = false;
    size_t trials = 0;
    bool exhausted = false;
};

/**
 * Reduces a script that fails rule (charged to step charged) to a smallest one that still fails
 * it: first the guess that the charged step and the configuration it ran in suffice, else the
 * steps up to the charged one, else all of them; then delta debugging over the steps, then over
 * each step's parts (a capture's entries, faults, extra requests and batch; a configuration's
 * streams), at most maxTrials runs in all.
 */
Shrunk shrinkScript(const StressTarget& target, const std::vector<Step>& steps, size_t charged,
                    const std::string& rule, size_t maxTrials);

}  // namespace camhal
