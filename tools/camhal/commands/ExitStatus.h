// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace camhal {

/** Exit statuses of the tool: everything held, the HAL failed something, the user erred. */
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

/** Prints a usage error (one line, then the usage line) on standard error; kExitUsage. */
[[nodiscard]] int usageError(const std::string& message);

}  // namespace camhal
