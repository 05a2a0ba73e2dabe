// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "tools/camhal/options/CaptureOptions.h"
#include "tools/camhal/process/Reporter.h"
#include "tools/camhal/session/Provider.h"

namespace camhal {

/**
 * `camhal list`: one line per camera (facing, orientation, device version, resource cost,
 * conflicting devices, logical multi-camera and its physical cameras), then, with
 * characteristics set, its static characteristics as the module wrapper completes them. The
 * module runs in a child process, so a module that crashes is reported by name. kExitPassed;
 * kExitFailed for a module that fails or crashes; kExitUsage for a path that is not a module.
 */
[[nodiscard]] int runList(const CaptureOptions& options, bool characteristics);

/** `camhal vendor-tags`: the module's vendor tags as registered, in a child process likewise. */
[[nodiscard]] int runVendorTags(const CaptureOptions& options);

/**
 * Loads the module for a command running in the child: true when loaded; otherwise a path that
 * is no module is reported as a usage error, and a module that fails as the failed check
 * "Provider.LoadModule" naming the reason.
 */
[[nodiscard]] bool loadModule(Provider& provider, const std::string& path, Reporter& reporter);

}  // namespace camhal
