// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/camhal/options/CaptureOptions.h"
#include "tools/camhal/process/Reporter.h"

namespace camhal {

/**
 * `camhal capture`: runs the session (in a child process unless options.inProcess), prints the
 * report and answers kExitPassed when every check held, kExitFailed when the HAL failed one,
 * kExitUsage for a mistake of the user's that only the module shows (an unknown camera, a
 * stream the camera does not advertise, a fault or frame rate the module has no tag for).
 */
[[nodiscard]] int runCapture(const CaptureOptions& options);

/**
 * The capture session itself, in the calling process: loads the module, checks the options
 * against it, picks the default streams when none are given, runs the session and writes the
 * snapshot and the trace, reporting everything to reporter as it happens.
 */
void captureBody(const CaptureOptions& options, Reporter& reporter);

}  // namespace camhal
