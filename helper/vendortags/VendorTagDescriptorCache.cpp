// SPDX-License-Identifier: Apache-2.0
// The vendor tag descriptor cache: descriptors keyed by vendor id and the
// per-id queries the metadata library's cache callbacks are answered from.
#define LOG_TAG "CamComm1.0-VTDesc"

#include "helper/vendortags/VendorTagDescriptorCache.h"

#include "helper/vendortags/VendorTagDescriptor.h"

#include <log/log.h>

namespace android::hardware::camera2::params {

// Keeps one descriptor per vendor id and routes each tag query to the descriptor of the id it
// names. The cache is filled through addVendorDescriptor before it is shared, since nothing here
// takes a lock. The tag queries then go through descriptorFor, which logs a miss under the name of
// the query that asked, and each turns a null answer into its own fallback.
VendorTagDescriptorCache::VendorTagDescriptorCache() : cacheQueryOps{} {}

VendorTagDescriptorCache::~VendorTagDescriptorCache() = default;

status_t VendorTagDescriptorCache::addVendorDescriptor(metadata_vendor_id_t id,
                                                       sp<Descriptor> desc) {
    // Every query of the id would reach through the pointer later on.
    if (desc == nullptr) {
        ALOGE("%s: Vendor descriptor is null!", __func__);
        return BAD_VALUE;
    }
    // emplace inserts only when the id is free and says so in second, so one lookup both detects a
    // duplicate and leaves the first descriptor in place.
    if (!descriptorsByVendorId.emplace(id, desc).second) {
        ALOGE("%s: Vendor descriptor with same id already present!", __func__);
        return BAD_VALUE;
    }
    return OK;
}

status_t VendorTagDescriptorCache::getVendorTagDescriptor(metadata_vendor_id_t id,
                                                          sp<Descriptor>* desc) {
    if (desc == nullptr) {
        ALOGE("%s: Descriptor argument is null!", __func__);
        return BAD_VALUE;
    }
    // Uses find because operator[] would insert a null descriptor for an absent id, and dump would
    // later call through it.
    const auto it = descriptorsByVendorId.find(id);
    if (it == descriptorsByVendorId.end()) {
        return NAME_NOT_FOUND;
    }
    *desc = it->second;
    return OK;
}

const VendorTagDescriptorCache::Descriptor* VendorTagDescriptorCache::descriptorFor(
    metadata_vendor_id_t id, const char* caller) const {
    const auto it = descriptorsByVendorId.find(id);
    if (it == descriptorsByVendorId.end()) {
        ALOGE("%s: Vendor descriptor id is missing!", caller);
        return nullptr;
    }
    // The pointer is borrowed: the map's reference keeps the descriptor alive, so a query needs no
    // reference of its own.
    return it->second.get();
}

int VendorTagDescriptorCache::getTagCount(metadata_vendor_id_t id) const {
    const Descriptor* desc = descriptorFor(id, __func__);
    return desc == nullptr ? 0 : desc->getTagCount();
}

void VendorTagDescriptorCache::getTagArray(uint32_t* tagArray, metadata_vendor_id_t id) const {
    const Descriptor* desc = descriptorFor(id, __func__);
    // For an absent id tagArray stays unwritten, which matches the count of 0 from getTagCount.
    if (desc != nullptr) {
        desc->getTagArray(tagArray);
    }
}

const char* VendorTagDescriptorCache::getSectionName(uint32_t tag, metadata_vendor_id_t id) const {
    const Descriptor* desc = descriptorFor(id, __func__);
    return desc == nullptr ? nullptr : desc->getSectionName(tag);
}

const char* VendorTagDescriptorCache::getTagName(uint32_t tag, metadata_vendor_id_t id) const {
    const Descriptor* desc = descriptorFor(id, __func__);
    return desc == nullptr ? nullptr : desc->getTagName(tag);
}

int VendorTagDescriptorCache::getTagType(uint32_t tag, metadata_vendor_id_t id) const {
    const Descriptor* desc = descriptorFor(id, __func__);
    // 0 rather than -1 for an unknown vendor id: callers of the cache rely on it.
    return desc == nullptr ? 0 : desc->getTagType(tag);
}

void VendorTagDescriptorCache::dump(int fd, int verbosity, int indentation) const {
    for (const auto& entry : descriptorsByVendorId) {
        // Entries are called without a check because addVendorDescriptor refuses null.
        entry.second->dump(fd, verbosity, indentation);
    }
}

}  // namespace android::hardware::camera2::params
