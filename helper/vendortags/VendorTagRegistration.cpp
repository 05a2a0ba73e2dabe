// SPDX-License-Identifier: Apache-2.0
// The process-wide registration of one vendor tag descriptor and one vendor
// tag descriptor cache with the camera metadata library, and the callbacks
// through which the library reaches them.
//
// Lock order: registrationLock is the only lock. It is held by every
// registration change and by every callback, including across the calls into
// the metadata library's set_camera_metadata_vendor_ops/_cache_ops (which do
// not call back), and is never taken twice by one thread.
//
// Unload: registrationLock, registeredDescriptor and registeredCache live in
// one object whose destructor releases the cache, then the descriptor, and
// then lets the lock be destroyed. The metadata library keeps calling the
// callbacks after that (registrations are not withdrawn), for instance from
// destructors of other static objects; a flag that outlives every static
// object then makes them answer as with nothing registered, without touching
// the destroyed lock.
#define LOG_TAG "CamComm1.0-VTDesc"

#include <string.h>

#include <atomic>
#include <mutex>

#include <log/log.h>
#include <utils/Mutex.h>

#include "helper/vendortags/VendorTagDescriptor.h"

namespace android::hardware::camera::common::helper {

namespace {

// Set once the registration below has been destroyed. Constant-initialised and
// trivially destructible, so it can be read at any time during static
// destruction, before and after that of the registration.
std::atomic<bool> registrationGone{false};

// The registered descriptor and cache, and the lock that guards both.
class Registration {
public:
    Registration() = default;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Releases the cache first, then the descriptor; the lock is destroyed last.
    ~Registration() {
        Mutex::Autolock lock(registrationLock);
        registrationGone.store(true, std::memory_order_release);
        registeredCache.clear();
        registeredDescriptor.clear();
    }

    Mutex registrationLock;
    sp<VendorTagDescriptor> registeredDescriptor;
    sp<VendorTagDescriptorCache> registeredCache;
};

// Created on first use, and at load at the latest (below).
Registration& registration() {
    static Registration instance;
    return instance;
}

[[maybe_unused]] const bool registrationCreatedAtLoad = (registration(), true);

// Holds registrationLock for its lifetime. alive() is false once the
// registration is gone; the lock is then not touched and both registered
// objects read as null.
class LockedRegistration {
public:
    LockedRegistration()
        : reg(registrationGone.load(std::memory_order_acquire) ? nullptr : &registration()) {
        if (reg != nullptr) {
            lock = std::unique_lock<Mutex>(reg->registrationLock);
        }
    }

    bool alive() const { return reg != nullptr; }
    Registration& get() const { return *reg; }

    // The registered descriptor or, logged with caller, null.
    const VendorTagDescriptor* descriptor(const char* caller) const {
        const VendorTagDescriptor* desc =
            reg != nullptr ? reg->registeredDescriptor.get() : nullptr;
        if (desc == nullptr) {
            ALOGE("%s: Vendor tag descriptor not initialized.", caller);
        }
        return desc;
    }

    // The registered cache or, logged with caller, null.
    const VendorTagDescriptorCache* cache(const char* caller) const {
        const VendorTagDescriptorCache* cache =
            reg != nullptr ? reg->registeredCache.get() : nullptr;
        if (cache == nullptr) {
            ALOGE("%s: Vendor tag descriptor cache not initialized.", caller);
        }
        return cache;
    }

private:
    Registration* const reg;
    std::unique_lock<Mutex> lock;
};

// ---- Descriptor callbacks: the registered descriptor answers; ops is ignored.

int vendor_tag_descriptor_get_tag_count(const vendor_tag_ops* /*ops*/) {
    LockedRegistration reg;
    const VendorTagDescriptor* desc = reg.descriptor(__func__);
    return desc == nullptr ? -1 : desc->getTagCount();
}

void vendor_tag_descriptor_get_all_tags(const vendor_tag_ops* /*ops*/, uint32_t* tagArray) {
    LockedRegistration reg;
    const VendorTagDescriptor* desc = reg.descriptor(__func__);
    if (desc != nullptr) {
        desc->getTagArray(tagArray);
    }
}

const char* vendor_tag_descriptor_get_section_name(const vendor_tag_ops* /*ops*/, uint32_t tag) {
    LockedRegistration reg;
    const VendorTagDescriptor* desc = reg.descriptor(__func__);
    return desc == nullptr ? nullptr : desc->getSectionName(tag);
}

const char* vendor_tag_descriptor_get_tag_name(const vendor_tag_ops* /*ops*/, uint32_t tag) {
    LockedRegistration reg;
    const VendorTagDescriptor* desc = reg.descriptor(__func__);
    return desc == nullptr ? nullptr : desc->getTagName(tag);
}

int vendor_tag_descriptor_get_tag_type(const vendor_tag_ops* /*ops*/, uint32_t tag) {
    LockedRegistration reg;
    const VendorTagDescriptor* desc = reg.descriptor(__func__);
    return desc == nullptr ? -1 : desc->getTagType(tag);
}

// ---- Cache callbacks: the registered cache answers for the vendor id.

int vendor_tag_descriptor_cache_get_tag_count(metadata_vendor_id_t id) {
    LockedRegistration reg;
    const VendorTagDescriptorCache* cache = reg.cache(__func__);
    return cache == nullptr ? -1 : cache->getTagCount(id);
}

void vendor_tag_descriptor_cache_get_all_tags(uint32_t* tagArray, metadata_vendor_id_t id) {
    LockedRegistration reg;
    const VendorTagDescriptorCache* cache = reg.cache(__func__);
    if (cache != nullptr) {
        cache->getTagArray(tagArray, id);
    }
}

const char* vendor_tag_descriptor_cache_get_section_name(uint32_t tag, metadata_vendor_id_t id) {
    LockedRegistration reg;
    const VendorTagDescriptorCache* cache = reg.cache(__func__);
    return cache == nullptr ? nullptr : cache->getSectionName(tag, id);
}

const char* vendor_tag_descriptor_cache_get_tag_name(uint32_t tag, metadata_vendor_id_t id) {
    LockedRegistration reg;
    const VendorTagDescriptorCache* cache = reg.cache(__func__);
    return cache == nullptr ? nullptr : cache->getTagName(tag, id);
}

int vendor_tag_descriptor_cache_get_tag_type(uint32_t tag, metadata_vendor_id_t id) {
    LockedRegistration reg;
    const VendorTagDescriptorCache* cache = reg.cache(__func__);
    // 0, not -1, with no cache registered: callers of the cache rely on it.
    return cache == nullptr ? 0 : cache->getTagType(tag, id);
}

}  // namespace

// ---- Registration of the descriptor.

status_t VendorTagDescriptor::setAsGlobalVendorTagDescriptor(const sp<VendorTagDescriptor>& desc) {
    LockedRegistration reg;
    if (!reg.alive()) {
        ALOGE("%s: Vendor tag registration was already destroyed.", __func__);
        return NO_INIT;
    }
    status_t res;
    if (desc != nullptr) {
        vendor_tag_ops& ops = desc->queryOps;
        ops.get_tag_count = vendor_tag_descriptor_get_tag_count;
        ops.get_all_tags = vendor_tag_descriptor_get_all_tags;
        ops.get_section_name = vendor_tag_descriptor_get_section_name;
        ops.get_tag_name = vendor_tag_descriptor_get_tag_name;
        ops.get_tag_type = vendor_tag_descriptor_get_tag_type;
        res = set_camera_metadata_vendor_ops(&ops);
    } else {
        res = set_camera_metadata_vendor_ops(nullptr);
    }
    // Only now, after the library has the new table, may the old descriptor go.
    reg.get().registeredDescriptor = desc;
    if (res != OK) {
        ALOGE("%s: Could not set vendor tag descriptor, received error %s (%d).", __func__,
              strerror(-res), res);
    }
    return res;
}

void VendorTagDescriptor::clearGlobalVendorTagDescriptor() {
    LockedRegistration reg;
    if (!reg.alive()) {
        return;
    }
    set_camera_metadata_vendor_ops(nullptr);
    reg.get().registeredDescriptor.clear();
}

sp<VendorTagDescriptor> VendorTagDescriptor::getGlobalVendorTagDescriptor() {
    LockedRegistration reg;
    return reg.alive() ? reg.get().registeredDescriptor : nullptr;
}

// ---- Registration of the cache.

status_t VendorTagDescriptorCache::setAsGlobalVendorTagCache(
    const sp<VendorTagDescriptorCache>& cache) {
    LockedRegistration reg;
    if (!reg.alive()) {
        ALOGE("%s: Vendor tag registration was already destroyed.", __func__);
        return NO_INIT;
    }
    status_t res;
    if (cache != nullptr) {
        vendor_tag_cache_ops& ops = cache->cacheQueryOps;
        ops.get_tag_count = vendor_tag_descriptor_cache_get_tag_count;
        ops.get_all_tags = vendor_tag_descriptor_cache_get_all_tags;
        ops.get_section_name = vendor_tag_descriptor_cache_get_section_name;
        ops.get_tag_name = vendor_tag_descriptor_cache_get_tag_name;
        ops.get_tag_type = vendor_tag_descriptor_cache_get_tag_type;
        res = set_camera_metadata_vendor_cache_ops(&ops);
    } else {
        res = set_camera_metadata_vendor_cache_ops(nullptr);
    }
    // Only now, after the library has the new table, may the old cache go.
    reg.get().registeredCache = cache;
    if (res != OK) {
        ALOGE("%s: Could not set vendor tag cache, received error %s (%d).", __func__,
              strerror(-res), res);
    }
    return res;
}

void VendorTagDescriptorCache::clearGlobalVendorTagCache() {
    LockedRegistration reg;
    if (!reg.alive()) {
        return;
    }
    set_camera_metadata_vendor_cache_ops(nullptr);
    reg.get().registeredCache.clear();
}

sp<VendorTagDescriptorCache> VendorTagDescriptorCache::getGlobalVendorTagCache() {
    LockedRegistration reg;
    return reg.alive() ? reg.get().registeredCache : nullptr;
}

}  // namespace android::hardware::camera::common::helper
