// SPDX-License-Identifier: Apache-2.0
/**
 * Vendor tag descriptor caches: several vendors' descriptors kept apart by the
 * vendor id that metadata buffers carry, and the registration of one cache for
 * the whole process (under the lock described in VendorTagDescriptor.h, which
 * includes this header).
 */
#pragma once

#include <stdint.h>

#include <unordered_map>

#include <utils/Errors.h>
#include <utils/LightRefBase.h>
#include <utils/StrongPointer.h>

#include "platform/Export.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace android::hardware {

namespace camera::common::helper {
class VendorTagDescriptor;
}  // namespace camera::common::helper

namespace camera2::params {

/**
 * Descriptors keyed by vendor id. Filled completely before it is shared (adding
 * takes no lock); afterwards only read, by any number of threads at once.
 */
class CAMDEV34_EXPORT VendorTagDescriptorCache {
public:
    using Descriptor = ::android::hardware::camera::common::helper::VendorTagDescriptor;

    VendorTagDescriptorCache();
    /** Releases the descriptors (defined where the descriptor type is complete). */
    ~VendorTagDescriptorCache();

    /**
     * Adds desc under id. OK; BAD_VALUE (logged) when id is already present,
     * which keeps the present entry, or when desc is null.
     */
    status_t addVendorDescriptor(metadata_vendor_id_t id, sp<Descriptor> desc);

    /**
     * Stores the descriptor of id (the object added, not a copy) in *desc: OK.
     * NAME_NOT_FOUND, silently, when id is absent; BAD_VALUE for a null desc.
     * *desc is untouched on failure.
     */
    status_t getVendorTagDescriptor(metadata_vendor_id_t id, sp<Descriptor>* desc);

    /**
     * The per-id queries answer from the descriptor of id. For an absent id they
     * log one line and answer 0, nothing, null, null and 0 (not -1).
     */
    int getTagCount(metadata_vendor_id_t id) const;
    void getTagArray(uint32_t* tagArray, metadata_vendor_id_t id) const;
    const char* getSectionName(uint32_t tag, metadata_vendor_id_t id) const;
    const char* getTagName(uint32_t tag, metadata_vendor_id_t id) const;
    int getTagType(uint32_t tag, metadata_vendor_id_t id) const;

    /** Dumps every descriptor in turn, in no particular order; nothing else. */
    void dump(int fd, int verbosity, int indentation) const;

protected:
    /** The descriptor of id, or null (logged with `caller`) when id is absent. */
    const Descriptor* descriptorFor(metadata_vendor_id_t id, const char* caller) const;

    /** Vendor id -> descriptor; entries are never replaced or removed. */
    std::unordered_map<metadata_vendor_id_t, sp<Descriptor>> descriptorsByVendorId;
    /** The callbacks the metadata library calls while this is the registered cache. */
    vendor_tag_cache_ops cacheQueryOps;
};

}  // namespace camera2::params

namespace camera::common::helper {

/** A reference-counted cache, with the operations that register one for the process. */
class CAMDEV34_EXPORT VendorTagDescriptorCache
    : public ::android::hardware::camera2::params::VendorTagDescriptorCache,
      public LightRefBase<VendorTagDescriptorCache> {
public:
    /**
     * Makes cache (may be null) the registered cache and hands its callback
     * table to the metadata library; returns the library's result. The
     * previously registered cache is released afterwards.
     */
    static status_t setAsGlobalVendorTagCache(const sp<VendorTagDescriptorCache>& cache);

    /** Withdraws the registration from the metadata library and drops the cache. */
    static void clearGlobalVendorTagCache();

    /** A new reference to the registered cache, or null. */
    static sp<VendorTagDescriptorCache> getGlobalVendorTagCache();
};

}  // namespace camera::common::helper

}  // namespace android::hardware
