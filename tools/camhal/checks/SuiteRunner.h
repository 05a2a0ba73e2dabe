// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camhal/checks/Suite.h"
#include "tools/camhal/options/CaptureOptions.h"
#include "tools/camhal/report/SuiteReport.h"

namespace camhal {

/**
 * Runs one test in a child process of its own, against camera (empty for a module test): a
 * crash or a hang fails that test, with the signal or the stage, and the caller goes on with the
 * next. The test fails on any breach it records, on any breach of the frame rules it lists in a
 * session it drives, and on what the library dropped that those rules count; it is skipped when
 * it skips and nothing failed.
 */
[[nodiscard]] TestResult runTest(const TestCase& test, const std::string& camera,
                                 const CheckOptions& options);

/**
 * Loads the module in a child process and answers the ids of its cameras. False for a path that
 * is not a module (*usage says why, the user's mistake); a module that loads but fails has no
 * cameras (true, *ids empty, *failure saying why).
 */
[[nodiscard]] bool enumerateCameras(const CheckOptions& options, std::vector<std::string>* ids,
                                    std::string* usage, std::string* failure);

}  // namespace camhal
