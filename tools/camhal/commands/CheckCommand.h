// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/camhal/options/CaptureOptions.h"

namespace camhal {

/**
 * `camhal check`: lists the suite's tests (--list), or runs the selected ones, each in a child
 * process of its own, on every camera the module lists (or those --camera names), --repeat
 * times. Prints a line a test and a closing line "N passed, M failed, K skipped" (or, with
 * --json, the whole report), writes JUnit XML with --junit. kExitPassed when nothing failed
 * (skips included), kExitFailed when a test failed, kExitUsage for a mistake of the user's (a
 * path that is not a module, an unknown camera, a filter that selects nothing, a JUnit file that
 * cannot be written).
 */
[[nodiscard]] int runCheck(const CheckOptions& options);

}  // namespace camhal
