// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>

#include <vector>

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * An open-addressing table with linear probing and backward-shift deletion, for the records a
 * session keeps of what is in flight: a steady stream of frames allocates nothing (the table
 * only grows, when more records are in flight at once than ever before, and stays at most half
 * full). Records move when others are inserted or erased: hold no pointer across a change. Not
 * thread-safe.
 *
 * Traits gives the record and its key:
 *   using Key = ...; using Record = ...;
 *   static constexpr size_t kInitialSlots;        // a power of two
 *   static Key keyOf(const Record&);
 *   static Record fresh(Key);                     // a record of that key, all else zero
 *   static size_t hash(Key);                      // spread; its low bits pick the slot
 */
template <typename Traits>
class OpenTable {
public:
    using Key = typename Traits::Key;
    using Record = typename Traits::Record;

    Record* find(Key key) {
        const size_t i = indexOf(key);
        return i == kNotFound ? nullptr : &slots[i].record;
    }
    const Record* find(Key key) const {
        const size_t i = indexOf(key);
        return i == kNotFound ? nullptr : &slots[i].record;
    }

    /** The record of key: the one there is (*existed true), or a fresh one. */
    Record& emplace(Key key, bool* existed) {
        const size_t found = indexOf(key);
        *existed = found != kNotFound;
        if (*existed) {
            return slots[found].record;
        }
        if ((count + 1) * 2 > slots.size()) {
            grow();
        }
        const size_t mask = slots.size() - 1;
        size_t i = home(key);
        while (slots[i].used) {
            i = (i + 1) & mask;
        }
        slots[i].used = true;
        slots[i].record = Traits::fresh(key);
        ++count;
        return slots[i].record;
    }

    /** Takes the record of key out: true, or false when there was none. */
    bool erase(Key key) {
        size_t hole = indexOf(key);
        if (hole == kNotFound) {
            return false;
        }
        // Every later entry of the chain whose home does not lie between the hole and itself
        // moves into the hole, so that no chain is broken and no tombstone is left behind.
        const size_t mask = slots.size() - 1;
        for (size_t i = (hole + 1) & mask; slots[i].used; i = (i + 1) & mask) {
            const size_t want = home(Traits::keyOf(slots[i].record));
            const bool stays = hole <= i ? (hole < want && want <= i) : (hole < want || want <= i);
            if (!stays) {
                slots[hole] = slots[i];
                hole = i;
            }
        }
        slots[hole].used = false;
        --count;
        return true;
    }

    /** Takes every record out; the storage stays. */
    void clear() {
        for (Slot& slot : slots) {
            slot.used = false;
        }
        count = 0;
    }

    /** True when predicate holds for some record. */
    template <typename Predicate>
    bool any(Predicate predicate) const {
        for (const Slot& slot : slots) {
            if (slot.used && predicate(slot.record)) {
                return true;
            }
        }
        return false;
    }

    size_t size() const { return count; }
    bool empty() const { return count == 0; }

private:
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    struct Slot {
        bool used = false;
        Record record;
    };

    size_t home(Key key) const { return Traits::hash(key) & (slots.size() - 1); }

    size_t indexOf(Key key) const {
        if (slots.empty()) {
            return kNotFound;
        }
        const size_t mask = slots.size() - 1;
        for (size_t i = home(key);; i = (i + 1) & mask) {
            if (!slots[i].used) {
                return kNotFound;
            }
            if (Traits::keyOf(slots[i].record) == key) {
                return i;
            }
        }
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots);
        slots.resize(old.empty() ? Traits::kInitialSlots : old.size() * 2);
        count = 0;
        bool existed = false;
        for (const Slot& slot : old) {
            if (slot.used) {
                emplace(Traits::keyOf(slot.record), &existed) = slot.record;
            }
        }
    }

    std::vector<Slot> slots;  // size is 0 or a power of two
    size_t count = 0;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
