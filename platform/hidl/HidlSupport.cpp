// SPDX-License-Identifier: Apache-2.0
#include "platform/hidl/HidlSupport.h"

#include <log/log.h>
#include <unistd.h>

namespace android {
namespace hardware {

namespace {

// Implements handle ownership, the transport status and the default answers of the root interface.
// A hidl_handle pairs a pointer with an ownership flag, and its assignments pass through release()
// before taking a different handle, so an owned one is closed exactly when it is replaced. In
// IBase, the descriptor and hash answers are derived from the virtual interfaceChain, so a
// subclass that overrides the chain changes both.
const char* const kLogTag = "HidlSupport";

}  // namespace

// The assignment reads nativeHandle and ownsHandle before writing them, so both must already hold
// their empty values when this body runs.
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
    // A borrowed handle is copied as a bare pointer and stays borrowed, because release() has just
    // cleared ownsHandle.
    if (!other.ownsHandle || other.nativeHandle == nullptr) {
        nativeHandle = other.nativeHandle;
        return *this;
    }
    // An owning copy must not share descriptors that the source will close.
    native_handle_t* clone = native_handle_clone(other.nativeHandle);
    // The previous handle is already gone here, so a failed clone leaves this holder empty; the
    // caller learns of it only from the log or by checking the handle.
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
        // The source must forget the handle, or its destructor could close descriptors that this
        // holder still refers to.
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
    // Assigning the pointer already held keeps its ownership as it was; a different pointer is
    // borrowed, since release() leaves ownsHandle false.
    if (handle != nativeHandle) {
        release();
        nativeHandle = handle;
    }
    return *this;
}

void hidl_handle::setTo(native_handle_t* handle, bool shouldOwn) {
    // Releasing an owned handle that is passed in again would close it while it is being kept. For
    // the same pointer only the flag changes: setTo(h, false) on an owned h gives up ownership
    // without closing it.
    if (handle != nativeHandle) {
        release();
        nativeHandle = handle;
    }
    ownsHandle = shouldOwn && handle != nullptr;
}

void hidl_handle::release() {
    if (ownsHandle && nativeHandle != nullptr) {
        // Closing comes before deleting because the descriptor numbers are stored in the structure
        // that the delete frees.
        native_handle_close(nativeHandle);
        native_handle_delete(const_cast<native_handle_t*>(nativeHandle));
    }
    // Clearing both members makes a repeated release() harmless, and a borrowed handle is simply
    // forgotten.
    nativeHandle = nullptr;
    ownsHandle = false;
}

ReturnStatus ReturnStatus::fromTransportError(std::string description) {
    ReturnStatus status;
    status.ok = false;
    status.error = description.empty() ? std::string("transport error") : std::move(description);
    return status;
}

std::string ReturnStatus::description() const {
    return ok ? std::string("No error") : error;
}

namespace details {

void logCastFailure(const char* target, const char* reason) {
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "castFrom: cannot cast to %s: %s", target,
                        reason);
}

}  // namespace details
}  // namespace hardware

namespace hidl::base::V1_0 {

using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

Return<void> IBase::interfaceChain(interfaceChain_cb _hidl_cb) {
    return ::android::hardware::details::answerInterfaceChain<IBase>(_hidl_cb);
}

Return<void> IBase::debug(const hidl_handle& /*fd*/, const hidl_vec<hidl_string>& /*options*/) {
    return Void();
}

Return<void> IBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    if (!_hidl_cb) {
        return Return<void>::fromTransportError("interfaceDescriptor: empty callback");
    }
    hidl_string first;
    // The lambda writes to a local by reference, so it must run before interfaceChain returns and
    // must not be kept by an override.
    Return<void> ret = interfaceChain([&first](const hidl_vec<hidl_string>& chain) {
        if (chain.size() > 0) {
            first = chain[0];
        }
    });
    if (!ret.isOk()) {
        return ret;
    }
    _hidl_cb(first);
    return Void();
}

Return<void> IBase::getHashChain(getHashChain_cb _hidl_cb) {
    if (!_hidl_cb) {
        return Return<void>::fromTransportError("getHashChain: empty callback");
    }
    size_t length = 0;
    Return<void> ret =
        interfaceChain([&length](const hidl_vec<hidl_string>& chain) { length = chain.size(); });
    if (!ret.isOk()) {
        return ret;
    }
    // The sized constructor value-initialises its elements, so a chain of two descriptors gives
    // two arrays of 32 zero bytes.
    _hidl_cb(hidl_vec<InterfaceHash>(length));
    return Void();
}

Return<void> IBase::setHALInstrumentation() {
    return Void();
}

Return<bool> IBase::linkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient,
                                uint64_t /*cookie*/) {
    return recipient != nullptr;
}

Return<void> IBase::ping() {
    return Void();
}

Return<void> IBase::getDebugInfo(getDebugInfo_cb _hidl_cb) {
    if (!_hidl_cb) {
        return Return<void>::fromTransportError("getDebugInfo: empty callback");
    }
    DebugInfo info;
    info.pid = static_cast<int32_t>(getpid());
    // Going through uintptr_t lets the address widen to 64 bits whatever the pointer size.
    info.ptr = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    info.arch =
        sizeof(void*) == 8 ? DebugInfo::Architecture::IS_64BIT : DebugInfo::Architecture::IS_32BIT;
    _hidl_cb(info);
    return Void();
}

Return<void> IBase::notifySyspropsChanged() {
    return Void();
}

Return<bool> IBase::unlinkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient) {
    return recipient != nullptr;
}

IBase::~IBase() = default;

Return<sp<IBase>> IBase::castFrom(const sp<IBase>& parent, bool emitError) {
    return ::android::hardware::details::castInterface<IBase, IBase>(parent, emitError);
}

}  // namespace hidl::base::V1_0
}  // namespace android
