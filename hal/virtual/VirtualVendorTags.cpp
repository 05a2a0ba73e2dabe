// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/VirtualVendorTags.h"

#include <mutex>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::hal::virtualcamera {

// Serves one static tag table both through direct lookup and as the callbacks that the metadata
// library calls. The callbacks that take a tag resolve it through findVendorTag, while the count
// and the listing come straight from the table. fillVendorTagOps installs the callbacks in a
// caller's struct, and ensureVendorTagsKnown registers a process-wide set of them only when the
// library does not already report the expected types.
const char* const kVendorSectionNames[kSectionCount] = {
    "com.camdev34.virtual.sensor",
    "com.camdev34.virtual.fault",
};

// Each entry's section indexes kVendorSectionNames without a bounds check, so it must stay below
// kSectionCount.
const VendorTagInfo kVendorTags[] = {
    {kTagSensorTemperature, kSectionSensor, "temperature", TYPE_FLOAT,
     "result: sensor temperature, degrees Celsius"},
    {kTagSensorFrameCounter, kSectionSensor, "frameCounter", TYPE_INT64,
     "result: frames the sensor produced since the device opened, this one included"},
    {kTagSensorFrameRate, kSectionSensor, "frameRate", TYPE_INT32,
     "request (echoed): frames a second, 1 to 240; 0 as fast as possible; 30 when absent"},
    {kTagFaultDropBuffer, kSectionFault, "dropBuffer", TYPE_INT32,
     "request, one shot: index in the request's output buffers of the buffer to lose "
     "(ERROR_BUFFER, buffer status ERROR)"},
    {kTagFaultFailRequest, kSectionFault, "failRequest", TYPE_BYTE,
     "request, one shot: 1 fails the whole request (ERROR_REQUEST, no metadata, every buffer "
     "in error)"},
    {kTagFaultFailResult, kSectionFault, "failResult", TYPE_BYTE,
     "request, one shot: 1 loses the result metadata (ERROR_RESULT; the buffers still come)"},
    {kTagFaultReversePartials, kSectionFault, "reversePartials", TYPE_BYTE,
     "request, one shot: 1 sends the final partial result (2) before the first (1)"},
    {kTagFaultDelayMs, kSectionFault, "delayMs", TYPE_INT32,
     "request, one shot: milliseconds to hold the frame back before its shutter, 0 to 10000"},
    {kTagFaultLoseBuffer, kSectionFault, "loseBuffer", TYPE_INT32,
     "request, one shot: index in the request's output buffers of the buffer never to return, "
     "with no notification about it"},
    {kTagFaultDuplicateBuffer, kSectionFault, "duplicateBuffer", TYPE_INT32,
     "request, one shot: index in the request's output buffers of the buffer to return twice, "
     "in two results"},
    {kTagFaultLateShutter, kSectionFault, "lateShutter", TYPE_BYTE,
     "request, one shot: 1 sends the frame's results and buffers before its shutter"},
    {kTagFaultBadPartial, kSectionFault, "badPartial", TYPE_BYTE,
     "request, one shot: 1 numbers the first partial result one past the partial result "
     "count"},
};
const size_t kVendorTagCount = sizeof(kVendorTags) / sizeof(kVendorTags[0]);

// Scans the table for an exact id, so gaps between sections find nothing: 0x80000002 gives
// frameRate, but 0x80000003 (kTagSensorEnd) gives nullptr. The result points into static storage
// and must not be freed.
const VendorTagInfo* findVendorTag(uint32_t tag) {
    for (size_t i = 0; i < kVendorTagCount; ++i) {
        if (kVendorTags[i].tag == tag) {
            return &kVendorTags[i];
        }
    }
    return nullptr;
}

namespace {

int tagCount(const vendor_tag_ops_t*) {
    return static_cast<int>(kVendorTagCount);
}

// No array size is passed in, so the caller must provide room for as many ids as tagCount reports,
// here 12.
void allTags(const vendor_tag_ops_t*, uint32_t* tags) {
    if (tags == nullptr) {
        return;
    }
    for (size_t i = 0; i < kVendorTagCount; ++i) {
        tags[i] = kVendorTags[i].tag;
    }
}

const char* sectionName(const vendor_tag_ops_t*, uint32_t tag) {
    const VendorTagInfo* info = findVendorTag(tag);
    return info != nullptr ? kVendorSectionNames[info->section] : nullptr;
}

const char* tagName(const vendor_tag_ops_t*, uint32_t tag) {
    const VendorTagInfo* info = findVendorTag(tag);
    return info != nullptr ? info->name : nullptr;
}

// An unknown tag answers -1 because 0 is itself a valid type, TYPE_BYTE.
int tagType(const vendor_tag_ops_t*, uint32_t tag) {
    const VendorTagInfo* info = findVendorTag(tag);
    return info != nullptr ? info->type : -1;
}

// The table handed to the metadata library when the module registers its own tags; it must
// outlive every lookup, so it lives as long as the module.
vendor_tag_ops_t gRegisteredOps;
// Keeps concurrent first callers from filling the table together, and later calls from rewriting
// it while the library may be reading it.
std::once_flag gRegisteredOpsFilled;

// Compares types, not mere presence: a single tag that is unknown or has another type makes the
// whole answer false.
bool typesKnown() {
    for (size_t i = 0; i < kVendorTagCount; ++i) {
        if (get_camera_metadata_tag_type(kVendorTags[i].tag) != kVendorTags[i].type) {
            return false;
        }
    }
    return true;
}

}  // namespace

void fillVendorTagOps(vendor_tag_ops_t* ops) {
    if (ops == nullptr) {
        return;
    }
    *ops = vendor_tag_ops_t{};
    ops->get_tag_count = tagCount;
    ops->get_all_tags = allTags;
    ops->get_section_name = sectionName;
    ops->get_tag_name = tagName;
    ops->get_tag_type = tagType;
}

bool ensureVendorTagsKnown() {
    if (typesKnown()) {
        return true;
    }
    std::call_once(gRegisteredOpsFilled, [] { fillVendorTagOps(&gRegisteredOps); });
    // Runs on each call that finds the types unknown, not just the first, so the tags come back if
    // another registration displaced them. It replaces whatever operations were set before.
    set_camera_metadata_vendor_ops(&gRegisteredOps);
    return typesKnown();
}

}  // namespace camdev34::hal::virtualcamera
