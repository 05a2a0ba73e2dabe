// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/camhal/process/Reporter.h"
#include "tools/camhal/stress/StressScript.h"

namespace camhal {

/**
 * The session side of a stress run, in the child process. Besides the capture events and checks,
 * it tells the tool where it is with output lines: "step I" as step I starts, "session" as a
 * session opens (its shutters start afresh), "skip I" when step I had no configuration to act
 * on, "flush I" as step I is about to flush or close the session (what is in flight may then
 * fail), "stuck I" when what was in flight at step I did not come back even after a flush (the
 * steps after it are not run), and, from the probe, "model JSON".
 */
namespace stressline {
constexpr char kStep[] = "step";
constexpr char kSession[] = "session";
constexpr char kSkip[] = "skip";
constexpr char kFlush[] = "flush";
constexpr char kStuck[] = "stuck";
constexpr char kModel[] = "model";
}  // namespace stressline

/** Where a stress session runs: the module, the camera and the deadline of silence. */
struct StressTarget {
    std::string modulePath;
    std::string cameraId;
    double timeoutSeconds = 2;
    /** Echo the library's and the HAL's log lines on standard error. */
    bool verbose = false;
};

/**
 * Loads the module and reports the camera's model (a "model" line): its advertised outputs,
 * templates that build, request keys and their values, and the fault tags the module has. An
 * unknown camera or a path that is no module is a usage report; a module that fails, a check.
 */
void probeCamera(const StressTarget& target, Reporter& reporter);

/**
 * Loads the module, opens a session on the camera and runs the steps (none of them kRestart),
 * numbered from firstStep, then waits for what is in flight and closes. Each capture's
 * requests take the frame numbers after the last, from 0; the one-shot faults a request carries
 * are announced (SessionInfo faults, "KIND@FRAME") before it is sent. A result key the camera
 * does not list fails the check Capture.ResultKeysListed; a configuration, a template, a request
 * or a flush the camera refuses, its Session check.
 */
void runStressSteps(const StressTarget& target, const std::vector<Step>& steps, size_t firstStep,
                    Reporter& reporter);

}  // namespace camhal
