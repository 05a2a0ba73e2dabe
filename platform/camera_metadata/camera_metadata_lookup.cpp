// SPDX-License-Identifier: Apache-2.0
// Tag lookups of the camera metadata library and the registration of the
// vendor tag query tables.
//
// Standard tags (below VENDOR_SECTION_START) come from the standard tag table
// only. Vendor tags are asked of the registered tables. Registration and
// lookups may run concurrently: set_camera_metadata_vendor_ops() copies the
// caller's entries into an immutable snapshot that the library owns and
// publishes it with one atomic store; a lookup loads the snapshot and calls
// only what it holds.
//
// A lookup takes no lock. It counts itself as running, in the counter of the
// epoch it began in (one of two, by the epoch's parity), for as long as it
// holds a snapshot: from before it loads one until the entry it called has
// returned. A registration that replaces a snapshot retires it and never
// waits for lookups (their entries may take the lock that a registering
// caller holds around the registration): it advances the epoch only when it
// finds the counter of the epoch before the current one at zero, and frees a
// retired snapshot at the second advance after its retirement. By then both
// counters have been seen at zero after it was retired, so every lookup that
// could have loaded it has returned; a lookup that begins later loads a newer
// snapshot (the counters, the published snapshots and the epoch are accessed
// sequentially consistently, which gives the order that argument needs).
//
// Memory: an index keyed by content holds the current snapshot of each kind
// and the retired ones not yet freed, nothing else. Registering a table equal
// to the current one (or to a retired one not yet freed) reuses that
// snapshot and allocates nothing. When no lookup runs across registrations,
// a replaced snapshot is freed by the next registration (of either kind), so
// at most two snapshots of each kind exist. A lookup that keeps running (an
// entry that blocks) holds back the freeing of the snapshots replaced while
// it runs, one per registration of a new table, until the second
// registration after it has returned.
#include <errno.h>
#include <sched.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <new>
#include <unordered_map>

#include "platform/Mutex.h"
#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_internal.h"
#include "platform/camera_metadata/camera_metadata_tag_info.h"

namespace {

// A hash of the words of a snapshot, each mixed in turn.
template <typename... Words>
size_t hashWords(Words... words) {
    uint64_t h = 0;
    ((h = (h ^ reinterpret_cast<uintptr_t>(words)) * 0x9e3779b97f4a7c15u, h ^= h >> 29), ...);
    return static_cast<size_t>(h);
}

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
    struct Hash {
        size_t operator()(const VendorOpsSnapshot& s) const {
            return hashWords(s.ops, s.get_tag_count, s.get_all_tags, s.get_section_name,
                             s.get_tag_name, s.get_tag_type);
        }
    };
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
    struct Hash {
        size_t operator()(const CacheOpsSnapshot& s) const {
            return hashWords(s.get_tag_count, s.get_all_tags, s.get_section_name, s.get_tag_name,
                             s.get_tag_type);
        }
    };
};

// What lookups read. Constant-initialised, so lookups work during static
// construction and destruction.
using ReaderCount = std::atomic<size_t>;
static_assert(ReaderCount::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<const void*>::is_always_lock_free,
              "lookups take no lock");
std::atomic<const VendorOpsSnapshot*> gVendorOps{nullptr};
std::atomic<const CacheOpsSnapshot*> gCacheOps{nullptr};
// Advanced only by registrations, under the snapshot store's mutex.
std::atomic<unsigned> gEpoch{0};

// Lookups running, by the parity of the epoch they began in, in stripes of a
// cache line each: a lookup counts itself in the stripe of the processor it
// runs on, so that lookups on different processors do not write one line.
constexpr size_t kReaderStripes = 16;
struct alignas(64) ReaderStripe {
    ReaderCount byParity[2];
};
ReaderStripe gReaders[kReaderStripes] = {};

// True when no lookup counted under the epoch parity is running.
bool noReaders(unsigned parity) {
    for (const ReaderStripe& stripe : gReaders) {
        if (stripe.byParity[parity].load(std::memory_order_seq_cst) != 0) {
            return false;
        }
    }
    return true;
}

// Counts a lookup as running for its lifetime. The epoch is read again after
// the count is taken: a lookup counted under an epoch that has just advanced
// would be counted where the next registration may not look.
class LookupSection {
public:
    LookupSection() {
        // Any stripe is correct (-1, no processor known, picks the last one);
        // the processor's own keeps the line in its cache.
        ReaderStripe& stripe = gReaders[static_cast<unsigned>(sched_getcpu()) % kReaderStripes];
        for (;;) {
            // Relaxed: the second read below is the one that decides.
            const unsigned epoch = gEpoch.load(std::memory_order_relaxed);
            count = &stripe.byParity[epoch & 1];
            count->fetch_add(1, std::memory_order_seq_cst);
            if (gEpoch.load(std::memory_order_seq_cst) == epoch) {
                return;
            }
            count->fetch_sub(1, std::memory_order_release);
        }
    }
    ~LookupSection() { count->fetch_sub(1, std::memory_order_release); }
    LookupSection(const LookupSection&) = delete;
    LookupSection& operator=(const LookupSection&) = delete;

private:
    ReaderCount* count = nullptr;
};

// The snapshots of one kind: the current one, published in `published`, and
// the retired ones not yet freed, all in one index keyed by content. Every
// member runs under the snapshot store's mutex. The index's elements never
// move, so a published snapshot is the key of its element.
template <typename Snapshot>
class SnapshotRegistry {
public:
    explicit SnapshotRegistry(std::atomic<const Snapshot*>& published) : published(published) {}

    /**
     * Publishes the snapshot equal to wanted, or none for nullptr, and retires
     * the one it replaces. 0, or -ENOMEM when no snapshot could be made (the
     * current one then stays).
     */
    int publish(const Snapshot* wanted) {
        const Snapshot* now = published.load(std::memory_order_relaxed);
        if (wanted != nullptr && now != nullptr && *wanted == *now) {
            return 0;
        }
        // A snapshot found in the index is a retired one, not freed yet.
        State* nextState = nullptr;
        const Snapshot* next = nullptr;
        if (wanted != nullptr) {
            auto found = index.find(*wanted);
            if (found != index.end()) {
                --retired;
            } else {
                try {
                    found = index.emplace(*wanted, State::kCurrent).first;
                } catch (const std::bad_alloc&) {
                    return -ENOMEM;
                }
            }
            found->second = State::kCurrent;
            nextState = &found->second;
            next = &found->first;
        }
        if (next == now) {
            return 0;  // nothing was and nothing is registered
        }
        published.store(next, std::memory_order_seq_cst);
        if (currentState != nullptr) {
            *currentState = State::kRetiredNow;
            ++retired;
        }
        currentState = nextState;
        return 0;
    }

    /** True when some snapshot waits to be freed. */
    bool hasRetired() const { return retired != 0; }

    /**
     * For an epoch advance: frees the snapshots retired before the previous
     * advance and marks those retired since as retired before this one.
     */
    void advance() {
        for (auto it = index.begin(); it != index.end();) {
            if (it->second == State::kRetiredBefore) {
                it = index.erase(it);
                --retired;
                continue;
            }
            if (it->second == State::kRetiredNow) {
                it->second = State::kRetiredBefore;
            }
            ++it;
        }
    }

private:
    // kRetiredNow: since the last epoch advance; kRetiredBefore: before it.
    enum class State : uint8_t { kCurrent, kRetiredNow, kRetiredBefore };

    std::atomic<const Snapshot*>& published;
    std::unordered_map<Snapshot, State, typename Snapshot::Hash> index;
    State* currentState = nullptr;
    size_t retired = 0;
};

struct SnapshotStore {
    camdev34::Mutex mutex;  // guards both registries and the epoch's advances
    SnapshotRegistry<VendorOpsSnapshot> vendor GUARDED_BY(mutex){gVendorOps};
    SnapshotRegistry<CacheOpsSnapshot> cache GUARDED_BY(mutex){gCacheOps};
};

// The store lives in static memory and is never destroyed, so the current
// snapshots stay valid for lookups made during process exit and stay
// reachable for leak checkers.
SnapshotStore& snapshotStore() {
    alignas(SnapshotStore) static unsigned char storage[sizeof(SnapshotStore)];
    static SnapshotStore* const store = new (storage) SnapshotStore();
    return *store;
}

// After a registration: advances the epoch, freeing what is retired for
// long enough, unless a lookup that began before the last advance still runs.
// Never waits. The caller holds the store's mutex.
void reclaim(SnapshotStore& store) REQUIRES(store.mutex) {
    if (!store.vendor.hasRetired() && !store.cache.hasRetired()) {
        return;
    }
    const unsigned epoch = gEpoch.load(std::memory_order_relaxed);
    if (!noReaders((epoch + 1) & 1)) {
        return;
    }
    store.vendor.advance();
    store.cache.advance();
    gEpoch.store(epoch + 1, std::memory_order_seq_cst);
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
    // Held until the entry has returned: the snapshot stays valid all along.
    const LookupSection section;
    const CacheOpsSnapshot* cache = gCacheOps.load(std::memory_order_seq_cst);
    if (cache != nullptr && id != CAMERA_METADATA_INVALID_VENDOR_ID) {
        const CacheEntry entry = cache->*cacheEntry;
        return entry != nullptr ? entry(tag, id) : none;
    }
    const VendorOpsSnapshot* vendor = gVendorOps.load(std::memory_order_seq_cst);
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
    const camdev34::MutexLock lock(store.mutex);
    int res = 0;
    if (query_ops == nullptr) {
        res = store.vendor.publish(nullptr);
    } else {
        const VendorOpsSnapshot snapshot{query_ops,
                                         query_ops->get_tag_count,
                                         query_ops->get_all_tags,
                                         query_ops->get_section_name,
                                         query_ops->get_tag_name,
                                         query_ops->get_tag_type};
        res = store.vendor.publish(&snapshot);
    }
    reclaim(store);
    return res;
}

int set_camera_metadata_vendor_cache_ops(const vendor_tag_cache_ops_t* query_cache_ops) {
    SnapshotStore& store = snapshotStore();
    const camdev34::MutexLock lock(store.mutex);
    int res = 0;
    if (query_cache_ops == nullptr) {
        res = store.cache.publish(nullptr);
    } else {
        const CacheOpsSnapshot snapshot{
            query_cache_ops->get_tag_count, query_cache_ops->get_all_tags,
            query_cache_ops->get_section_name, query_cache_ops->get_tag_name,
            query_cache_ops->get_tag_type};
        res = store.cache.publish(&snapshot);
    }
    reclaim(store);
    return res;
}
