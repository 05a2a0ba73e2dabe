// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/SessionCallback.h"

namespace camhal {

using android::hardware::hidl_vec;
using android::hardware::Return;
using android::hardware::Void;

Return<void> SessionCallback::processCaptureResult_3_4(
    const hidl_vec<V3_4::CaptureResult>& results) {
    target->onResults(results);
    return Void();
}

Return<void> SessionCallback::processCaptureResult(const hidl_vec<V3_2::CaptureResult>& results) {
    // Slot i takes result i, which keeps the session's order; results.size() of 0 still reaches
    // the target, as an empty batch.
    hidl_vec<V3_4::CaptureResult> converted(results.size());
    for (size_t i = 0; i < results.size(); ++i) {
        converted[i].v3_2 = results[i];
    }
    target->onResults(converted);
    return Void();
}

Return<void> SessionCallback::notify(const hidl_vec<V3_2::NotifyMsg>& messages) {
    target->onNotify(messages);
    return Void();
}

}  // namespace camhal
