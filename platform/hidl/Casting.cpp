// SPDX-License-Identifier: Apache-2.0
#include "platform/hidl/Casting.h"

#include <log/log.h>

namespace android::hardware::details {

namespace {

// Logs the cast failures that castInterface reports when emitError is set, out of line so the
// header's templates need no logging include.
const char* const kLogTag = "HidlSupport";

}  // namespace

void logCastFailure(const char* target, const char* reason) {
    // Both strings are printed with %s, so they must be non-null and null-terminated.
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "castFrom: cannot cast to %s: %s", target,
                        reason);
}

}  // namespace android::hardware::details
