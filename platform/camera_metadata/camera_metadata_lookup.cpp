// SPDX-License-Identifier: Apache-2.0
// Tag lookups of the camera metadata library and the registration of the
// vendor tag query tables.
//
// Standard tags (below VENDOR_SECTION_START) come from the standard tag table
// only. Vendor tags are asked of the registered tables. Registration and
// lookups may run concurrently: set_camera_metadata_vendor_ops() copies the
// caller's entries into an immutable snapshot that the library owns and
// publishes it with one atomic store; a lookup loads the snapshot once and
// calls only what it holds. Snapshots are never freed, so a lookup that
// loaded one just before it was replaced still calls valid entries. They are
// interned by content, so registering the same table again and again does
// not grow memory.
#include <atomic>
#include <deque>
#include <mutex>
#include <new>

#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_internal.h"
#include "platform/camera_metadata/camera_metadata_tag_info.h"

namespace {

// The entries of a vendor_tag_ops_t and the table pointer they are called with.
struct VendorOpsSnapshot {
    const vendor_tag_ops_t* ops;
    int (*get_tag_count)(const vendor_tag_ops_t*);
    void (*get_all_tags)(const vendor_tag_ops_t*, uint32_t*);
    const char* (*get_section_name)(const vendor_tag_ops_t*, uint32_t);
    const char* (*get_tag_name)(const vendor_tag_ops_t*, uint32_t);
    int (*get_tag_type)(const vendor_tag_ops_t*, uint32_t);

    bool operator==(const VendorOpsSnapshot& o) const {
        return ops == o.ops && get_tag_count == o.get_tag_count && get_all_tags == o.get_all_tags &&
               get_section_name == o.get_section_name && get_tag_name == o.get_tag_name &&
               get_tag_type == o.get_tag_type;
    }
};

// The entries of a vendor_tag_cache_ops_t.
struct CacheOpsSnapshot {
    int (*get_tag_count)(metadata_vendor_id_t);
    void (*get_all_tags)(uint32_t*, metadata_vendor_id_t);
    const char* (*get_section_name)(uint32_t, metadata_vendor_id_t);
    const char* (*get_tag_name)(uint32_t, metadata_vendor_id_t);
    int (*get_tag_type)(uint32_t, metadata_vendor_id_t);

    bool operator==(const CacheOpsSnapshot& o) const {
        return get_tag_count == o.get_tag_count && get_all_tags == o.get_all_tags &&
               get_section_name == o.get_section_name && get_tag_name == o.get_tag_name &&
               get_tag_type == o.get_tag_type;
    }
};

// Every snapshot ever registered; a deque never moves its elements.
struct SnapshotStore {
    std::mutex mutex;  // guards both lists
    std::deque<VendorOpsSnapshot> vendor;
    std::deque<CacheOpsSnapshot> cache;
};

// The store lives in static memory and is never destroyed, so snapshots stay
// valid for lookups made during process exit and stay reachable for leak
// checkers.
SnapshotStore& snapshotStore() {
    alignas(SnapshotStore) static unsigned char storage[sizeof(SnapshotStore)];
    static SnapshotStore* const store = new (storage) SnapshotStore();
    return *store;
}

std::atomic<const VendorOpsSnapshot*> gVendorOps{nullptr};
std::atomic<const CacheOpsSnapshot*> gCacheOps{nullptr};

// The interned copy of snapshot in list; the caller holds the store's mutex.
template <typename Snapshot>
const Snapshot* intern(std::deque<Snapshot>& list, const Snapshot& snapshot) {
    for (const Snapshot& known : list) {
        if (known == snapshot) {
            return &known;
        }
    }
    list.push_back(snapshot);
    return &list.back();
}

// The standard table's record of tag, or nullptr when the table has none.
const tag_info_t* standardTag(uint32_t tag) {
    const uint32_t section = tag >> 16;
    if (section >= ANDROID_SECTION_COUNT) {
        return nullptr;
    }
    const uint32_t start = camera_metadata_section_bounds[section][0];
    const uint32_t end = camera_metadata_section_bounds[section][1];
    if (tag < start || tag >= end || tag_info[section] == nullptr) {
        return nullptr;
    }
    return &tag_info[section][tag - start];
}

int validType(int type) {
    return type >= 0 && type < NUM_TYPES ? type : -1;
}

// Asks the registered tables about a vendor tag: the cache tables with the
// buffer's vendor id when both are there, otherwise the vendor tables.
template <typename Result, typename CacheEntry, typename VendorEntry>
Result askVendor(uint32_t tag, const camera_metadata_t* meta, Result none,
                 CacheEntry CacheOpsSnapshot::*cacheEntry,
                 VendorEntry VendorOpsSnapshot::*vendorEntry) {
    // The header is read here rather than through the exported getter, which
    // a call from inside the library reaches only through the PLT.
    const metadata_vendor_id_t id =
        meta != nullptr ? meta->vendor_id : CAMERA_METADATA_INVALID_VENDOR_ID;
    const CacheOpsSnapshot* cache = gCacheOps.load(std::memory_order_acquire);
    if (cache != nullptr && id != CAMERA_METADATA_INVALID_VENDOR_ID) {
        const CacheEntry entry = cache->*cacheEntry;
        return entry != nullptr ? entry(tag, id) : none;
    }
    const VendorOpsSnapshot* vendor = gVendorOps.load(std::memory_order_acquire);
    if (vendor != nullptr) {
        const VendorEntry entry = vendor->*vendorEntry;
        return entry != nullptr ? entry(vendor->ops, tag) : none;
    }
    return none;
}

}  // namespace

const char* get_local_camera_metadata_section_name(uint32_t tag, const camera_metadata_t* meta) {
    if (tag < VENDOR_SECTION_START) {
        return standardTag(tag) != nullptr ? camera_metadata_section_names[tag >> 16] : nullptr;
    }
    return askVendor<const char*>(tag, meta, nullptr, &CacheOpsSnapshot::get_section_name,
                                  &VendorOpsSnapshot::get_section_name);
}

const char* get_local_camera_metadata_tag_name(uint32_t tag, const camera_metadata_t* meta) {
    if (tag < VENDOR_SECTION_START) {
        const tag_info_t* info = standardTag(tag);
        return info != nullptr ? info->tag_name : nullptr;
    }
    return askVendor<const char*>(tag, meta, nullptr, &CacheOpsSnapshot::get_tag_name,
                                  &VendorOpsSnapshot::get_tag_name);
}

int get_local_camera_metadata_tag_type(uint32_t tag, const camera_metadata_t* meta) {
    if (tag < VENDOR_SECTION_START) {
        const tag_info_t* info = standardTag(tag);
        return info != nullptr ? validType(info->tag_type) : -1;
    }
    return validType(askVendor<int>(tag, meta, -1, &CacheOpsSnapshot::get_tag_type,
                                    &VendorOpsSnapshot::get_tag_type));
}

const char* get_camera_metadata_section_name(uint32_t tag) {
    return get_local_camera_metadata_section_name(tag, nullptr);
}

const char* get_camera_metadata_tag_name(uint32_t tag) {
    return get_local_camera_metadata_tag_name(tag, nullptr);
}

int get_camera_metadata_tag_type(uint32_t tag) {
    return get_local_camera_metadata_tag_type(tag, nullptr);
}

int set_camera_metadata_vendor_ops(const vendor_tag_ops_t* query_ops) {
    SnapshotStore& store = snapshotStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (query_ops == nullptr) {
        gVendorOps.store(nullptr, std::memory_order_release);
        return 0;
    }
    const VendorOpsSnapshot snapshot{query_ops,
                                     query_ops->get_tag_count,
                                     query_ops->get_all_tags,
                                     query_ops->get_section_name,
                                     query_ops->get_tag_name,
                                     query_ops->get_tag_type};
    gVendorOps.store(intern(store.vendor, snapshot), std::memory_order_release);
    return 0;
}

int set_camera_metadata_vendor_cache_ops(const vendor_tag_cache_ops_t* query_cache_ops) {
    SnapshotStore& store = snapshotStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    if (query_cache_ops == nullptr) {
        gCacheOps.store(nullptr, std::memory_order_release);
        return 0;
    }
    const CacheOpsSnapshot snapshot{query_cache_ops->get_tag_count, query_cache_ops->get_all_tags,
                                    query_cache_ops->get_section_name,
                                    query_cache_ops->get_tag_name, query_cache_ops->get_tag_type};
    gCacheOps.store(intern(store.cache, snapshot), std::memory_order_release);
    return 0;
}
