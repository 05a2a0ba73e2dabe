// SPDX-License-Identifier: Apache-2.0
#include "platform/hidl/Return.h"

#include <utility>

namespace android::hardware {

// Builds failed statuses and their text; the empty check precedes the move, so a failure made here
// has a non-empty description.
ReturnStatus ReturnStatus::fromTransportError(std::string description) {
    ReturnStatus status;
    status.ok = false;
    status.error = description.empty() ? std::string("transport error") : std::move(description);
    return status;
}

std::string ReturnStatus::description() const {
    return ok ? std::string("No error") : error;
}

}  // namespace android::hardware
