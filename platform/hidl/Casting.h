// SPDX-License-Identifier: Apache-2.0
/**
 * Interface casting: the bodies of every interface's interfaceChain and
 * castFrom, and the castFrom overloads an interface takes over from its
 * ancestors.
 */
#pragma once

#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "platform/Export.h"
#include "platform/hidl/HidlString.h"
#include "platform/hidl/HidlVec.h"
#include "platform/hidl/IBase.h"
#include "platform/hidl/Return.h"

namespace android::hardware::details {

using ::android::hidl::base::V1_0::IBase;

/** Logs one error line about a cast to target that failed for reason. */
CAMDEV34_EXPORT void logCastFailure(const char* target, const char* reason);

/** Appends I's descriptor and those of its parents, down to IBase. */
template <typename I>
void appendDescriptorChain(std::vector<hidl_string>& chain) {
    chain.emplace_back(I::descriptor);
    if constexpr (!std::is_same_v<I, IBase>) {
        static_assert(std::is_base_of_v<typename I::Parent, I>, "Parent must be a base of I");
        appendDescriptorChain<typename I::Parent>(chain);
    }
}

/** I's descriptor chain: I first, IBase last. */
template <typename I>
hidl_vec<hidl_string> descriptorChain() {
    std::vector<hidl_string> chain;
    appendDescriptorChain<I>(chain);
    return hidl_vec<hidl_string>(chain);
}

/** The body of I::interfaceChain: answers I's chain; an empty callback is refused. */
template <typename I>
Return<void> answerInterfaceChain(const IBase::interfaceChain_cb& callback) {
    if (!callback) {
        return Return<void>::fromTransportError("interfaceChain: empty callback");
    }
    callback(descriptorChain<I>());
    return Void();
}

/**
 * The body of every I::castFrom. A null parent gives OK and null. Otherwise
 * the parent's interfaceChain decides: a transport error is handed back, a
 * chain that names I gives the parent as an I (a static down-cast, which
 * relies on the object answering its true chain), any other chain gives OK
 * and null. With emitError, a failed cast logs one error line.
 */
template <typename I, typename P>
Return<sp<I>> castInterface(const sp<P>& parent, bool emitError) {
    static_assert(std::is_base_of_v<P, I>, "castFrom goes from a parent interface down to I");
    if (parent == nullptr) {
        return sp<I>();
    }
    if constexpr (std::is_same_v<P, I>) {
        return parent;
    } else {
        bool found = false;
        Return<void> ret = parent->interfaceChain([&found](const hidl_vec<hidl_string>& chain) {
            found = std::find(chain.begin(), chain.end(), I::descriptor) != chain.end();
        });
        if (!ret.isOk()) {
            if (emitError) {
                logCastFailure(I::descriptor, "transport error in interfaceChain");
            }
            return Return<sp<I>>::fromTransportError(ret.description());
        }
        if (!found) {
            if (emitError) {
                logCastFailure(I::descriptor, "object does not implement it");
            }
            return sp<I>();
        }
        return sp<I>(static_cast<I*>(parent.get()));
    }
}

/** One castFrom overload of interface I: from an sp<From>, through castInterface. */
template <typename I, typename From>
struct CastFromOne {
    /** parent as an I when its chain names I, else null; see castInterface. */
    static Return<sp<I>> castFrom(const sp<From>& parent, bool emitError = false) {
        return castInterface<I>(parent, emitError);
    }
};

/** The castFrom overloads of I from Ancestor and from each of Ancestor's parents, to IBase. */
template <typename I, typename Ancestor>
struct CastFromAncestors : CastFromOne<I, Ancestor>,
                           CastFromAncestors<I, typename Ancestor::Parent> {
    using CastFromOne<I, Ancestor>::castFrom;
    using CastFromAncestors<I, typename Ancestor::Parent>::castFrom;
};

template <typename I>
struct CastFromAncestors<I, IBase> : CastFromOne<I, IBase> {
    using CastFromOne<I, IBase>::castFrom;
};

/**
 * The castFrom overloads of interface I, whose direct parent is Parent: one
 * from I itself (the pointer as it is) and one from each ancestor. I derives
 * from Castable<I, Parent> as well as from Parent, and brings the overloads
 * in with `using Castable::castFrom;`, which hides those of its parents.
 */
template <typename I, typename Parent>
struct Castable : CastFromOne<I, I>, CastFromAncestors<I, Parent> {
    using CastFromOne<I, I>::castFrom;
    using CastFromAncestors<I, Parent>::castFrom;
};

}  // namespace android::hardware::details
