// SPDX-License-Identifier: Apache-2.0
/**
 * IBase, the root of every interface, and what getDebugInfo reports.
 */
#pragma once

#include <stdint.h>

#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <array>
#include <functional>

#include "platform/Export.h"
#include "platform/hidl/HidlDeathRecipient.h"
#include "platform/hidl/HidlHandle.h"
#include "platform/hidl/HidlString.h"
#include "platform/hidl/HidlVec.h"
#include "platform/hidl/Return.h"

namespace android::hidl::base::V1_0 {

/** What getDebugInfo reports about the process that serves an interface. */
struct DebugInfo {
    enum class Architecture : int32_t { UNKNOWN = 0, IS_64BIT = 1, IS_32BIT = 2 };
    int32_t pid = 0;
    uint64_t ptr = 0;
    Architecture arch = Architecture::UNKNOWN;
};

/**
 * The root of every interface. Every interface names its one direct parent
 * as Parent and its own name as descriptor, and overrides interfaceChain to
 * answer its chain of descriptors (see answerInterfaceChain below). The
 * eleven operations keep this order, and the destructor follows them.
 */
class CAMDEV34_EXPORT IBase : virtual public ::android::RefBase {
public:
    static constexpr const char* descriptor = "android.hidl.base@1.0::IBase";

    /** A 32-byte interface hash; the host has no interface definition files. */
    using InterfaceHash = std::array<uint8_t, 32>;
    using interfaceChain_cb = std::function<void(
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& descriptors)>;
    using interfaceDescriptor_cb =
        std::function<void(const ::android::hardware::hidl_string& descriptor)>;
    using getHashChain_cb =
        std::function<void(const ::android::hardware::hidl_vec<InterfaceHash>& hashchain)>;
    using getDebugInfo_cb = std::function<void(const DebugInfo& info)>;

    /** False: every interface on the host is served in-process. */
    virtual bool isRemote() const { return false; }
    /** Answers this interface's descriptor, then its parents', ending with IBase's. */
    virtual ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb);
    /** Writes debugging state to fd; the base writes nothing. */
    virtual ::android::hardware::Return<void> debug(
        const ::android::hardware::hidl_handle& fd,
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options);
    /** Answers the first entry of interfaceChain, or its transport error. */
    virtual ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb);
    /** Answers one all-zero hash per entry of interfaceChain. */
    virtual ::android::hardware::Return<void> getHashChain(getHashChain_cb _hidl_cb);
    /** Nothing to instrument on the host; OK. */
    virtual ::android::hardware::Return<void> setHALInstrumentation();
    /** True for a non-null recipient: the link is accepted and never fires. */
    virtual ::android::hardware::Return<bool> linkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient, uint64_t cookie);
    /** OK: the object is alive. */
    virtual ::android::hardware::Return<void> ping();
    /** Answers this process's id, the object's address and the word size. */
    virtual ::android::hardware::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb);
    /** Nothing to refresh on the host; OK. */
    virtual ::android::hardware::Return<void> notifySyspropsChanged();
    /** True for a non-null recipient. */
    virtual ::android::hardware::Return<bool> unlinkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient);
    virtual ~IBase();

    /** The parent itself (null for a null parent). */
    static ::android::hardware::Return<::android::sp<IBase>> castFrom(
        const ::android::sp<IBase>& parent, bool emitError = false);
};

}  // namespace android::hidl::base::V1_0
