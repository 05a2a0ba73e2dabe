// SPDX-License-Identifier: Apache-2.0
/**
 * Vendor tag tables for the registration tests: many distinct tables that
 * each answer with their own name, whose entries check that they are called
 * with a live table that holds them, and a few distinct cache tables.
 */
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::test {

/** The one tag every table here knows. */
constexpr uint32_t kTableTag = VENDOR_SECTION_START + 5;
/** Sets of entries: the vendor table number i holds set i % kEntrySets. */
constexpr int kEntrySets = 4;
/** The magic every table here carries. */
constexpr uint32_t kLiveTable = 0x71fe0a5eu;

/** A vendor table that knows its number and holds one set of entries. */
struct NamedVendorTable {
    vendor_tag_ops_t ops;  // first member: the entries find the rest from the pointer they get
    uint32_t magic;
    int entrySet;
    char name[32];
};

/** Entry calls that were handed something other than a table that holds them. */
inline std::atomic<int> gBadEntryCalls{0};

/** The table an entry of set Set is called with, after checking it. */
template <int Set>
const NamedVendorTable& calledTable(const vendor_tag_ops_t* ops) {
    const NamedVendorTable& table = *reinterpret_cast<const NamedVendorTable*>(ops);
    if (table.magic != kLiveTable || table.entrySet != Set) {
        ++gBadEntryCalls;
    }
    return table;
}

template <int Set>
int tableTagCount(const vendor_tag_ops_t* ops) {
    calledTable<Set>(ops);
    return 1;
}
template <int Set>
void tableAllTags(const vendor_tag_ops_t* ops, uint32_t* tags) {
    calledTable<Set>(ops);
    tags[0] = kTableTag;
}
template <int Set>
const char* tableSectionName(const vendor_tag_ops_t* ops, uint32_t tag) {
    calledTable<Set>(ops);
    return tag == kTableTag ? "com.tables" : nullptr;
}
/** The table's own name: "table<number>". */
template <int Set>
const char* tableTagName(const vendor_tag_ops_t* ops, uint32_t tag) {
    const NamedVendorTable& table = calledTable<Set>(ops);
    return tag == kTableTag ? table.name : nullptr;
}
/** The type numbered as the entry set: byte, int32, float or int64. */
template <int Set>
int tableTagType(const vendor_tag_ops_t* ops, uint32_t tag) {
    calledTable<Set>(ops);
    return tag == kTableTag ? Set : -1;
}

template <int Set>
constexpr vendor_tag_ops_t kTableEntries = {tableTagCount<Set>,    tableAllTags<Set>,
                                            tableSectionName<Set>, tableTagName<Set>,
                                            tableTagType<Set>,     {}};

/** count distinct live tables, numbered from 0. */
inline std::vector<NamedVendorTable> makeVendorTables(size_t count) {
    static const vendor_tag_ops_t entrySets[kEntrySets] = {kTableEntries<0>, kTableEntries<1>,
                                                           kTableEntries<2>, kTableEntries<3>};
    std::vector<NamedVendorTable> tables(count);
    for (size_t i = 0; i < count; ++i) {
        tables[i].ops = entrySets[i % kEntrySets];
        tables[i].magic = kLiveTable;
        tables[i].entrySet = static_cast<int>(i % kEntrySets);
        snprintf(tables[i].name, sizeof(tables[i].name), "table%zu", i);
    }
    return tables;
}

/** The cache entries of set Set: every vendor id has kTableTag, named "cache<Set>". */
template <int Set>
int cacheTableTagCount(metadata_vendor_id_t) {
    return 1;
}
template <int Set>
void cacheTableAllTags(uint32_t* tags, metadata_vendor_id_t) {
    tags[0] = kTableTag;
}
template <int Set>
const char* cacheTableSectionName(uint32_t tag, metadata_vendor_id_t) {
    return tag == kTableTag ? "com.cache.tables" : nullptr;
}
template <int Set>
const char* cacheTableTagName(uint32_t tag, metadata_vendor_id_t) {
    static const char* const names[kEntrySets] = {"cache0", "cache1", "cache2", "cache3"};
    return tag == kTableTag ? names[Set] : nullptr;
}
template <int Set>
int cacheTableTagType(uint32_t tag, metadata_vendor_id_t) {
    return tag == kTableTag ? Set : -1;
}

template <int Set>
constexpr vendor_tag_cache_ops_t kCacheEntries = {
    cacheTableTagCount<Set>, cacheTableAllTags<Set>, cacheTableSectionName<Set>,
    cacheTableTagName<Set>,  cacheTableTagType<Set>, {}};

/** The kEntrySets distinct cache tables. */
inline const vendor_tag_cache_ops_t kCacheTables[kEntrySets] = {kCacheEntries<0>, kCacheEntries<1>,
                                                                kCacheEntries<2>, kCacheEntries<3>};

}  // namespace camdev34::test
