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
#include "platform/ThreadAnnotations.h"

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
    sp<VendorTagDescriptor> registeredDescriptor GUARDED_BY(registrationLock);
    sp<VendorTagDescriptorCache> registeredCache GUARDED_BY(registrationLock);
};

// Created on first use, and at load at the latest (below).
Registration& registration() {
    static Registration instance;
    return instance;
}

[[maybe_unused]] const bool registrationCreatedAtLoad = (registration(), true);

// What the registration keeps of each kind of registered object: where it is
// held, how the metadata library is told of its callback table, and the words
// its log lines use.
//
// held() is reached only through a LockedRegistration that is alive(), which
// holds registrationLock for as long as it exists. The analysis does not follow
// a lock that its holder takes on a condition (the registration may be gone),
// so held() is left out of it.
struct DescriptorSlot {
    using Object = VendorTagDescriptor;
    using Ops = vendor_tag_ops;
    static constexpr const char* kNotInitialized = "Vendor tag descriptor not initialized.";
    static constexpr const char* kNoun = "vendor tag descriptor";
    static sp<Object>& held(Registration& reg) NO_THREAD_SAFETY_ANALYSIS {
        return reg.registeredDescriptor;
    }
    static int install(const Ops* ops) { return set_camera_metadata_vendor_ops(ops); }
};

struct CacheSlot {
    using Object = VendorTagDescriptorCache;
    using Ops = vendor_tag_cache_ops;
    static constexpr const char* kNotInitialized = "Vendor tag descriptor cache not initialized.";
    static constexpr const char* kNoun = "vendor tag cache";
    static sp<Object>& held(Registration& reg) NO_THREAD_SAFETY_ANALYSIS {
        return reg.registeredCache;
    }
    static int install(const Ops* ops) { return set_camera_metadata_vendor_cache_ops(ops); }
};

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

    // The registered object of Slot or, logged with caller, null.
    template <typename Slot>
    const typename Slot::Object* registered(const char* caller) const {
        const typename Slot::Object* object = reg != nullptr ? Slot::held(*reg).get() : nullptr;
        if (object == nullptr) {
            ALOGE("%s: %s", caller, Slot::kNotInitialized);
        }
        return object;
    }

private:
    Registration* const reg;
    std::unique_lock<Mutex> lock;
};

// The body of every callback: query's answer from the registered object of
// Slot, or fallback (logged with caller) when none is registered.
template <typename Slot, typename Result, typename Query>
Result answer(const char* caller, Result fallback, Query query) {
    LockedRegistration reg;
    const typename Slot::Object* object = reg.registered<Slot>(caller);
    return object == nullptr ? fallback : query(*object);
}

// ---- Descriptor callbacks: the registered descriptor answers; ops is ignored.

int vendor_tag_descriptor_get_tag_count(const vendor_tag_ops* /*ops*/) {
    return answer<DescriptorSlot>(__func__, -1,
                                  [](const VendorTagDescriptor& d) { return d.getTagCount(); });
}

void vendor_tag_descriptor_get_all_tags(const vendor_tag_ops* /*ops*/, uint32_t* tagArray) {
    answer<DescriptorSlot>(__func__, false, [tagArray](const VendorTagDescriptor& d) {
        d.getTagArray(tagArray);
        return true;
    });
}

const char* vendor_tag_descriptor_get_section_name(const vendor_tag_ops* /*ops*/, uint32_t tag) {
    return answer<DescriptorSlot>(
        __func__, static_cast<const char*>(nullptr),
        [tag](const VendorTagDescriptor& d) { return d.getSectionName(tag); });
}

const char* vendor_tag_descriptor_get_tag_name(const vendor_tag_ops* /*ops*/, uint32_t tag) {
    return answer<DescriptorSlot>(
        __func__, static_cast<const char*>(nullptr),
        [tag](const VendorTagDescriptor& d) { return d.getTagName(tag); });
}

int vendor_tag_descriptor_get_tag_type(const vendor_tag_ops* /*ops*/, uint32_t tag) {
    return answer<DescriptorSlot>(
        __func__, -1, [tag](const VendorTagDescriptor& d) { return d.getTagType(tag); });
}

// ---- Cache callbacks: the registered cache answers for the vendor id.

int vendor_tag_descriptor_cache_get_tag_count(metadata_vendor_id_t id) {
    return answer<CacheSlot>(__func__, -1,
                             [id](const VendorTagDescriptorCache& c) { return c.getTagCount(id); });
}

void vendor_tag_descriptor_cache_get_all_tags(uint32_t* tagArray, metadata_vendor_id_t id) {
    answer<CacheSlot>(__func__, false, [tagArray, id](const VendorTagDescriptorCache& c) {
        c.getTagArray(tagArray, id);
        return true;
    });
}

const char* vendor_tag_descriptor_cache_get_section_name(uint32_t tag, metadata_vendor_id_t id) {
    return answer<CacheSlot>(
        __func__, static_cast<const char*>(nullptr),
        [tag, id](const VendorTagDescriptorCache& c) { return c.getSectionName(tag, id); });
}

const char* vendor_tag_descriptor_cache_get_tag_name(uint32_t tag, metadata_vendor_id_t id) {
    return answer<CacheSlot>(
        __func__, static_cast<const char*>(nullptr),
        [tag, id](const VendorTagDescriptorCache& c) { return c.getTagName(tag, id); });
}

int vendor_tag_descriptor_cache_get_tag_type(uint32_t tag, metadata_vendor_id_t id) {
    // 0, not -1, with no cache registered: callers of the cache rely on it.
    return answer<CacheSlot>(__func__, 0, [tag, id](const VendorTagDescriptorCache& c) {
        return c.getTagType(tag, id);
    });
}

// Points the five callback entries of a descriptor's or a cache's table at the
// given callbacks; the reserved entries stay as they are. Returns the table.
template <typename Ops>
const Ops* pointAt(Ops& ops, decltype(Ops::get_tag_count) getTagCount,
                   decltype(Ops::get_all_tags) getAllTags,
                   decltype(Ops::get_section_name) getSectionName,
                   decltype(Ops::get_tag_name) getTagName, decltype(Ops::get_tag_type) getTagType) {
    ops.get_tag_count = getTagCount;
    ops.get_all_tags = getAllTags;
    ops.get_section_name = getSectionName;
    ops.get_tag_name = getTagName;
    ops.get_tag_type = getTagType;
    return &ops;
}

// Makes object (may be null) the registered object of Slot. Under the lock,
// fill points object's own callback table at the callbacks and returns it; the
// library gets that table (null for a null object) first, and only then may
// the previous object go.
template <typename Slot, typename Fill>
status_t registerObject(const sp<typename Slot::Object>& object, Fill fill, const char* caller) {
    LockedRegistration reg;
    if (!reg.alive()) {
        ALOGE("%s: Vendor tag registration was already destroyed.", caller);
        return NO_INIT;
    }
    status_t res = Slot::install(object != nullptr ? fill() : nullptr);
    Slot::held(reg.get()) = object;
    if (res != OK) {
        ALOGE("%s: Could not set %s, received error %s (%d).", caller, Slot::kNoun, strerror(-res),
              res);
    }
    return res;
}

// Withdraws the table of Slot from the library and drops the registered object.
template <typename Slot>
void clearObject() {
    LockedRegistration reg;
    if (!reg.alive()) {
        return;
    }
    Slot::install(nullptr);
    Slot::held(reg.get()).clear();
}

// A new reference to the registered object of Slot, or null.
template <typename Slot>
sp<typename Slot::Object> registeredObject() {
    LockedRegistration reg;
    return reg.alive() ? Slot::held(reg.get()) : nullptr;
}

}  // namespace

// ---- Registration of the descriptor.

status_t VendorTagDescriptor::setAsGlobalVendorTagDescriptor(const sp<VendorTagDescriptor>& desc) {
    return registerObject<DescriptorSlot>(
        desc,
        [&desc] {
            return pointAt(desc->queryOps, vendor_tag_descriptor_get_tag_count,
                           vendor_tag_descriptor_get_all_tags,
                           vendor_tag_descriptor_get_section_name,
                           vendor_tag_descriptor_get_tag_name, vendor_tag_descriptor_get_tag_type);
        },
        __func__);
}

void VendorTagDescriptor::clearGlobalVendorTagDescriptor() {
    clearObject<DescriptorSlot>();
}

sp<VendorTagDescriptor> VendorTagDescriptor::getGlobalVendorTagDescriptor() {
    return registeredObject<DescriptorSlot>();
}

// ---- Registration of the cache.

status_t VendorTagDescriptorCache::setAsGlobalVendorTagCache(
    const sp<VendorTagDescriptorCache>& cache) {
    return registerObject<CacheSlot>(
        cache,
        [&cache] {
            return pointAt(cache->cacheQueryOps, vendor_tag_descriptor_cache_get_tag_count,
                           vendor_tag_descriptor_cache_get_all_tags,
                           vendor_tag_descriptor_cache_get_section_name,
                           vendor_tag_descriptor_cache_get_tag_name,
                           vendor_tag_descriptor_cache_get_tag_type);
        },
        __func__);
}

void VendorTagDescriptorCache::clearGlobalVendorTagCache() {
    clearObject<CacheSlot>();
}

sp<VendorTagDescriptorCache> VendorTagDescriptorCache::getGlobalVendorTagCache() {
    return registeredObject<CacheSlot>();
}

}  // namespace android::hardware::camera::common::helper
