// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "tools/camhal/CaptureOptions.h"
#include "tools/camhal/ProgressListener.h"
#include "tools/camhal/Report.h"

namespace camhal {

/** Exit statuses of the tool. */
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/**
 * `camhal list`: one line per camera (facing, orientation, device version, resource cost,
 * conflicting devices, logical multi-camera and its physical cameras), then, with
 * characteristics set, its static characteristics as the module wrapper completes them.
 * kExitPassed, or kExitFailed with the reason on standard error.
 */
int runList(const std::string& modulePath, bool characteristics);

/** `camhal vendor-tags`: the module's vendor tags as registered. kExitPassed or kExitFailed. */
int runVendorTags(const std::string& modulePath);

/**
 * `camhal capture`: runs the session (in a child process unless options.inProcess), prints the
 * report to standard output and answers kExitPassed when every check held, else kExitFailed.
 */
int runCapture(const CaptureOptions& options);

/**
 * The capture session itself, in the calling process: loads the module, picks the default
 * streams when none are given, runs the session, writes the snapshot and the trace. Every
 * failure is a failed check of the report.
 */
Report runCaptureSession(const CaptureOptions& options, int waitMs, ProgressListener& listener);

}  // namespace camhal
