// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "tools/camhal/stress/StressOptions.h"

namespace camhal {

/**
 * `camhal stress`: runs random valid sessions against the camera, generated from its own
 * characteristics and the seed (or the script --replay names, as written), each step checked
 * against the frame rules as it runs, in session processes of their own. On the first failure
 * the script is shrunk to the smallest one that still fails the same rule, printed (and saved
 * with --save). Prints the verdict, the coverage and the figures, or with --json all of it as
 * JSON. kExitPassed when nothing was found, kExitFailed when something was, kExitUsage for a
 * mistake of the user's (an unreadable or malformed script, a stream the camera does not
 * advertise, a fault the module has no tag for, a file that cannot be written).
 */
[[nodiscard]] int runStress(const StressOptions& options);

}  // namespace camhal
