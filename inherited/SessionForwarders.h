// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>  // utils/StrongPointer.h uses uintptr_t without including <stdint.h>
#include <utility>

#include <utils/StrongPointer.h>

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * The body of every published session interface: each method of the version 3.2 session
 * interface I forwards to the same-named method of parent (a session of type P), passing
 * every argument through unchanged. The interfaces of later versions add their own methods
 * on top (SessionForwarder_3_3 and the version 3.4 trampoline).
 */
template <typename I, typename P>
class SessionForwarder_3_2 : public I {
public:
    explicit SessionForwarder_3_2(sp<P> parent) : parent(std::move(parent)) {}
    Return<void> constructDefaultRequestSettings(
        RequestTemplate type, typename I::constructDefaultRequestSettings_cb cb) override {
        return parent->constructDefaultRequestSettings(type, cb);
    }
    Return<void> configureStreams(const StreamConfiguration& requested,
                                  typename I::configureStreams_cb cb) override {
        return parent->configureStreams(requested, cb);
    }
    Return<void> processCaptureRequest(const hidl_vec<CaptureRequest>& requests,
                                       const hidl_vec<BufferCache>& cachesToRemove,
                                       typename I::processCaptureRequest_cb cb) override {
        return parent->processCaptureRequest(requests, cachesToRemove, cb);
    }
    Return<void> getCaptureRequestMetadataQueue(
        typename I::getCaptureRequestMetadataQueue_cb cb) override {
        return parent->getCaptureRequestMetadataQueue(cb);
    }
    Return<void> getCaptureResultMetadataQueue(
        typename I::getCaptureResultMetadataQueue_cb cb) override {
        return parent->getCaptureResultMetadataQueue(cb);
    }
    Return<typename I::Status> flush() override { return parent->flush(); }
    Return<void> close() override { return parent->close(); }

protected:
    const sp<P> parent;
};

/** SessionForwarder_3_2 plus the version 3.3 configuration. */
template <typename I, typename P>
class SessionForwarder_3_3 : public SessionForwarder_3_2<I, P> {
public:
    using SessionForwarder_3_2<I, P>::SessionForwarder_3_2;
    Return<void> configureStreams_3_3(const StreamConfiguration& requested,
                                      typename I::configureStreams_3_3_cb cb) override {
        return this->parent->configureStreams_3_3(requested, cb);
    }
};

}  // namespace android::hardware::camera::device::V3_2::implementation
