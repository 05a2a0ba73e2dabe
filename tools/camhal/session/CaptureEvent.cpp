// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/CaptureEvent.h"

namespace camhal {

std::string errorKindName(int32_t code) {
    switch (code) {
        case kErrorDevice:
            return "device";
        case kErrorRequest:
            return "request";
        case kErrorResult:
            return "result";
        case kErrorBuffer:
            return "buffer";
        default:
            return "code " + std::to_string(code);
    }
}

}  // namespace camhal
