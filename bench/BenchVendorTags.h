// SPDX-License-Identifier: Apache-2.0
// A vendor section of kBenchTagCount tags for the metadata benchmarks, which
// need more distinct tags than the standard table has. Tag i is
// VENDOR_SECTION_START + i, of the type kBenchTypes[i % 4]: the four value
// types that libcamera's controls share with the metadata library.
#pragma once

#include <stdint.h>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::bench {

inline constexpr uint32_t kBenchTagCount = 8192;
inline constexpr uint8_t kBenchTypes[4] = {TYPE_INT32, TYPE_BYTE, TYPE_FLOAT, TYPE_INT64};

inline uint32_t benchTag(uint32_t i) {
    return VENDOR_SECTION_START + i;
}

inline uint8_t benchType(uint32_t i) {
    return kBenchTypes[i % 4];
}

inline bool isBenchTag(uint32_t tag) {
    return tag >= VENDOR_SECTION_START && tag - VENDOR_SECTION_START < kBenchTagCount;
}

inline int benchTagCount(const vendor_tag_ops_t*) {
    return static_cast<int>(kBenchTagCount);
}

inline void benchAllTags(const vendor_tag_ops_t*, uint32_t* tags) {
    for (uint32_t i = 0; i < kBenchTagCount; ++i) {
        tags[i] = benchTag(i);
    }
}

inline const char* benchSectionName(const vendor_tag_ops_t*, uint32_t tag) {
    return isBenchTag(tag) ? "com.bench" : nullptr;
}

inline const char* benchTagName(const vendor_tag_ops_t*, uint32_t tag) {
    return isBenchTag(tag) ? "value" : nullptr;
}

inline int benchTagType(const vendor_tag_ops_t*, uint32_t tag) {
    return isBenchTag(tag) ? benchType(tag - VENDOR_SECTION_START) : -1;
}

inline constexpr vendor_tag_ops_t kBenchVendorOps = {benchTagCount, benchAllTags, benchSectionName,
                                                     benchTagName,  benchTagType, {}};

/** Registers the section with the metadata library; call before building buffers. */
inline void registerBenchTags() {
    set_camera_metadata_vendor_ops(&kBenchVendorOps);
}

}  // namespace camdev34::bench
