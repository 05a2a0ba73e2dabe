// SPDX-License-Identifier: Apache-2.0
// Internal interface for tests/tools/camhal/faultymodule: the misbehaving module wraps the
// virtual camera and sets its fault tags.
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
    kTagFaultLoseBuffer,
    kTagFaultDuplicateBuffer,
    kTagFaultLateShutter,
    kTagFaultBadPartial,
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
 * operations, the device and anything that shows the tags (the tool, the README) read. Each entry
 * carries its own meaning; in short:
 *
 *   0x80000000 sensor.temperature       float  result: sensor temperature
 *   0x80000001 sensor.frameCounter      int64  result: frames produced since open
 *   0x80000002 sensor.frameRate         int32  request (echoed): frames a second, 0 to 240
 *   0x80010000 fault.dropBuffer         int32  one shot: buffer lost and reported (ERROR_BUFFER)
 *   0x80010001 fault.failRequest        byte   one shot: the request fails (ERROR_REQUEST)
 *   0x80010002 fault.failResult         byte   one shot: the metadata is lost (ERROR_RESULT)
 *   0x80010003 fault.reversePartials    byte   one shot: partial 2 before partial 1
 *   0x80010004 fault.delayMs            int32  one shot: the frame held back, 0 to 10000 ms
 *   0x80010005 fault.loseBuffer         int32  one shot: buffer never returned, nothing said
 *   0x80010006 fault.duplicateBuffer    int32  one shot: buffer returned twice
 *   0x80010007 fault.lateShutter        byte   one shot: shutter after the final result
 *   0x80010008 fault.badPartial         byte   one shot: first partial numbered count + 1
 *
 * The first five faults are ones a correct camera reports; the last four are protocol faults,
 * the mistakes of a buggy camera that a client must catch.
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
