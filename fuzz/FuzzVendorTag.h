// SPDX-License-Identifier: Apache-2.0
/**
 * The one vendor tag the metadata fuzz targets register, so that their
 * buffers reach the vendor lookups too: "com.fuzz.value", int64.
 */
#pragma once

#include <stdint.h>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::fuzz {

inline constexpr uint32_t kVendorTag = VENDOR_SECTION_START;

inline int vendorTagCount(const vendor_tag_ops_t*) {
    return 1;
}
inline void vendorAllTags(const vendor_tag_ops_t*, uint32_t* tags) {
    tags[0] = kVendorTag;
}
inline const char* vendorSectionName(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? "com.fuzz" : nullptr;
}
inline const char* vendorTagName(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? "value" : nullptr;
}
inline int vendorTagType(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kVendorTag ? TYPE_INT64 : -1;
}

/** The table to hand to set_camera_metadata_vendor_ops(). */
inline constexpr vendor_tag_ops_t kVendorOps = {vendorTagCount, vendorAllTags, vendorSectionName,
                                                vendorTagName,  vendorTagType, {}};

}  // namespace camdev34::fuzz
