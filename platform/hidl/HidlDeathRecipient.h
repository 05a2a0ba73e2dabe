// SPDX-License-Identifier: Apache-2.0
/**
 * hidl_death_recipient, told when a linked interface dies.
 */
#pragma once

#include <stdint.h>

#include <utils/RefBase.h>

namespace android::hidl::base::V1_0 {
class IBase;
}  // namespace android::hidl::base::V1_0

namespace android::hardware {

/**
 * Told when a linked interface dies. In-process interfaces never die while
 * referenced, so no recipient is ever called on the host.
 */
class hidl_death_recipient : virtual public RefBase {
public:
    virtual void serviceDied(uint64_t cookie, const wp<hidl::base::V1_0::IBase>& who) = 0;
};

}  // namespace android::hardware
