// SPDX-License-Identifier: Apache-2.0
#include "platform/hidl/IBase.h"

#include <unistd.h>

#include "platform/hidl/Casting.h"

namespace android::hidl::base::V1_0 {

using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

// Supplies the default behaviour of the root interface, which subclasses inherit unless they
// override it. Operations with nothing to do return OK at once, while those that report data call
// the callback before returning. interfaceDescriptor and getHashChain both query the virtual
// interfaceChain first, so they follow the object's actual type.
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
    // Stays empty if the chain has no entries; the callback then receives an empty string and the
    // result is still OK.
    hidl_string first;
    Return<void> ret = interfaceChain([&first](const hidl_vec<hidl_string>& chain) {
        if (chain.size() > 0) {
            first = chain[0];
        }
    });
    // A failed chain query is passed on unchanged and _hidl_cb is not called, so callers must
    // check the result before relying on an answer.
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
    // Only the number of descriptors matters here, so the lambda keeps the size and not the
    // strings.
    size_t length = 0;
    Return<void> ret =
        interfaceChain([&length](const hidl_vec<hidl_string>& chain) { length = chain.size(); });
    if (!ret.isOk()) {
        return ret;
    }
    _hidl_cb(hidl_vec<InterfaceHash>(length));
    return Void();
}

Return<void> IBase::setHALInstrumentation() {
    return Void();
}

Return<bool> IBase::linkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient,
                                uint64_t /*cookie*/) {
    // Neither the recipient nor the cookie is stored, so unlinkToDeath has nothing to look up and
    // applies the same null test.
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

}  // namespace android::hidl::base::V1_0
