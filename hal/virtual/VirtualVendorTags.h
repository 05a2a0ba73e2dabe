// SPDX-License-Identifier: Apache-2.0
// The virtual camera's vendor tags: sensor values it reports and the settings
// it understands beyond the standard ones, including fault injection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/camera_metadata/camera_vendor_tags.h"

namespace camdev34::hal::virtualcamera {

/** Vendor sections of the virtual camera, in section number order. */
enum VendorSection : uint32_t {
    kSectionSensor = 0,
    kSectionFault = 1,
    kSectionCount,
};

/** Section names, indexed by VendorSection. */
extern const char* const kVendorSectionNames[kSectionCount];

/** First tag id of a vendor section. */
constexpr uint32_t vendorSectionStart(uint32_t section) {
    return VENDOR_SECTION_START + (section << 16);
}

/** The vendor tags, in id order. */
enum VendorTag : uint32_t {
    kTagSensorTemperature = vendorSectionStart(kSectionSensor),
    kTagSensorFrameCounter,
    kTagSensorFrameRate,
    kTagSensorEnd,
    kTagFaultDropBuffer = vendorSectionStart(kSectionFault),
    kTagFaultFailRequest,
    kTagFaultFailResult,
    kTagFaultReversePartials,
    kTagFaultDelayMs,
    kTagFaultEnd,
};

/** Frames a second when a request names no frame rate. */
constexpr int32_t kDefaultFrameRate = 30;
/** Highest frame rate a request may ask for; 0 asks for frames as fast as they can be made. */
constexpr int32_t kMaxFrameRate = 240;
/** Longest delay a request may inject into its frame. */
constexpr int32_t kMaxFaultDelayMs = 10000;

/** One vendor tag: where it lives, its value type and what it means. */
struct VendorTagInfo {
    uint32_t tag;
    uint32_t section;  // VendorSection
    const char* name;
    int type;  // TYPE_BYTE ... TYPE_RATIONAL
    const char* meaning;
};

/**
 * Every vendor tag of the virtual camera, in id order. The one table the module's vendor tag
 * operations, the device and anything that shows the tags (the tool, the README) read.
 *
 * | tag        | section.name                              | type  | meaning |
 * |------------|-------------------------------------------|-------|---------|
 * | 0x80000000 | com.camdev34.virtual.sensor.temperature   | float | result: sensor temperature,
 * degrees Celsius | | 0x80000001 | com.camdev34.virtual.sensor.frameCounter  | int64 | result:
 * frames the sensor produced since the device opened, this one included | | 0x80000002 |
 * com.camdev34.virtual.sensor.frameRate     | int32 | request (echoed): frames a second, 1 to 240;
 * 0 as fast as possible; 30 when absent | | 0x80010000 | com.camdev34.virtual.fault.dropBuffer |
 * int32 | request, one shot: index in the request's output buffers of the buffer to lose
 * (ERROR_BUFFER, buffer status ERROR) | | 0x80010001 | com.camdev34.virtual.fault.failRequest    |
 * byte  | request, one shot: 1 fails the whole request (ERROR_REQUEST, no metadata, every buffer in
 * error) | | 0x80010002 | com.camdev34.virtual.fault.failResult     | byte  | request, one shot: 1
 * loses the result metadata (ERROR_RESULT; the buffers still come) | | 0x80010003 |
 * com.camdev34.virtual.fault.reversePartials| byte  | request, one shot: 1 sends the final partial
 * result (2) before the first (1) | | 0x80010004 | com.camdev34.virtual.fault.delayMs        |
 * int32 | request, one shot: milliseconds to hold the frame back before its shutter, 0 to 10000 |
 */
extern const VendorTagInfo kVendorTags[];
/** Number of entries of kVendorTags. */
extern const size_t kVendorTagCount;

/** The table entry of a vendor tag, or nullptr when the tag is not one of ours. */
const VendorTagInfo* findVendorTag(uint32_t tag);

/** Fills ops with the vendor tag queries over kVendorTags (reserved entries cleared). */
void fillVendorTagOps(vendor_tag_ops_t* ops);

/**
 * Makes the process's metadata library know the vendor tags when nobody registered them yet
 * (a client that registers its own descriptor later replaces this). True when the tags' types
 * are known afterwards.
 */
bool ensureVendorTagsKnown();

}  // namespace camdev34::hal::virtualcamera
