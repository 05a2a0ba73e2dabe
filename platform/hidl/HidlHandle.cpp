// SPDX-License-Identifier: Apache-2.0
#include "platform/hidl/HidlHandle.h"

#include <log/log.h>

#include <utility>

namespace android::hardware {

namespace {

const char* const kLogTag = "HidlSupport";

}  // namespace

hidl_handle::hidl_handle(const hidl_handle& other) {
    *this = other;
}

hidl_handle::hidl_handle(hidl_handle&& other) noexcept {
    *this = std::move(other);
}

hidl_handle::~hidl_handle() {
    release();
}

hidl_handle& hidl_handle::operator=(const hidl_handle& other) {
    // Releasing first would close the very handle about to be referred to.
    if (this == &other || (nativeHandle != nullptr && other.nativeHandle == nativeHandle)) {
        return *this;
    }
    release();
    if (!other.ownsHandle || other.nativeHandle == nullptr) {
        nativeHandle = other.nativeHandle;
        return *this;
    }
    // An owning copy must not share descriptors that the source will close.
    native_handle_t* clone = native_handle_clone(other.nativeHandle);
    if (clone == nullptr) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s: native_handle_clone failed",
                            __FUNCTION__);
        return *this;
    }
    nativeHandle = clone;
    ownsHandle = true;
    return *this;
}

hidl_handle& hidl_handle::operator=(hidl_handle&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    if (nativeHandle != nullptr && other.nativeHandle == nativeHandle) {
        // Two holders of one handle become one; whichever owned it, this one
        // keeps it alive now.
        ownsHandle = ownsHandle || other.ownsHandle;
        other.nativeHandle = nullptr;
        other.ownsHandle = false;
        return *this;
    }
    release();
    nativeHandle = other.nativeHandle;
    ownsHandle = other.ownsHandle;
    other.nativeHandle = nullptr;
    other.ownsHandle = false;
    return *this;
}

hidl_handle& hidl_handle::operator=(const native_handle_t* handle) {
    if (handle != nativeHandle) {
        release();
        nativeHandle = handle;
    }
    return *this;
}

void hidl_handle::setTo(native_handle_t* handle, bool shouldOwn) {
    if (handle != nativeHandle) {
        release();
        nativeHandle = handle;
    }
    ownsHandle = shouldOwn && handle != nullptr;
}

void hidl_handle::release() {
    if (ownsHandle && nativeHandle != nullptr) {
        native_handle_close(nativeHandle);
        native_handle_delete(const_cast<native_handle_t*>(nativeHandle));
    }
    nativeHandle = nullptr;
    ownsHandle = false;
}

}  // namespace android::hardware
