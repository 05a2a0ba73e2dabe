// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "helper/vendortags/VendorTagDescriptor.h"

namespace camdev34::test {

/**
 * Reaches the protected tables of descriptors and caches through pointers to
 * members; no object of these classes is ever created.
 */
struct DescriptorInternals : ::android::hardware::camera::common::helper::VendorTagDescriptor {
    using Base = ::android::hardware::camera2::params::VendorTagDescriptor;
    static vendor_tag_ops& opsOf(Base& desc) { return desc.*(&DescriptorInternals::queryOps); }
    static std::unordered_map<uint32_t, int32_t>& typesOf(Base& desc) {
        return desc.*(&DescriptorInternals::typeOfTag);
    }
};

struct CacheInternals : ::android::hardware::camera::common::helper::VendorTagDescriptorCache {
    using Base = ::android::hardware::camera2::params::VendorTagDescriptorCache;
    static vendor_tag_cache_ops& opsOf(Base& cache) {
        return cache.*(&CacheInternals::cacheQueryOps);
    }
};

}  // namespace camdev34::test
