// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/RequestFaults.h"

#include <cerrno>

#include "hal/virtual/VirtualVendorTags.h"

namespace camdev34::hal::virtualcamera {

namespace {

// The single value of a vendor entry, as an int64 whatever its integer type.
bool readValue(const camera_metadata_t* settings, uint32_t tag, int64_t* value, bool* present) {
    camera_metadata_ro_entry_t entry{};
    *present = false;
    // An absent tag counts as success with *present false, so callers can tell "not asked for"
    // from "malformed", which returns false.
    if (find_camera_metadata_ro_entry(settings, tag, &entry) != 0) {
        return true;
    }
    // The expected type comes from the vendor tag table, so an entry with another type, or with
    // zero or several values, fails before its data is read.
    const VendorTagInfo* info = findVendorTag(tag);
    if (info == nullptr || entry.type != info->type || entry.count != 1) {
        return false;
    }
    *present = true;
    switch (entry.type) {
        case TYPE_BYTE:
            *value = entry.data.u8[0];
            return true;
        case TYPE_INT32:
            *value = entry.data.i32[0];
            return true;
        default:
            return false;
    }
}

// Folds null settings, an absent entry and a malformed one into the fallback, so a reader that
// must tell malformed from absent needs readValue itself.
int64_t valueOr(const camera_metadata_t* settings, uint32_t tag, int64_t fallback) {
    int64_t value = 0;
    bool present = false;
    if (settings == nullptr || !readValue(settings, tag, &value, &present) || !present) {
        return fallback;
    }
    return value;
}

// Both ends are inclusive.
struct Range {
    uint32_t tag;
    int64_t min;
    int64_t max;
};

}  // namespace

int RequestFaults::checkSettings(const camera_metadata_t* settings, size_t numOutputBuffers) {
    if (settings == nullptr) {
        return 0;
    }
    // The buffer count is made signed before one is subtracted: three buffers allow -1 to 2, and
    // zero buffers give an upper end of -1, so only "none" passes. In size_t the subtraction would
    // wrap to a huge limit.
    const Range ranges[] = {
        {kTagSensorFrameRate, 0, kMaxFrameRate},
        {kTagFaultDropBuffer, -1, static_cast<int64_t>(numOutputBuffers) - 1},
        {kTagFaultFailRequest, 0, 1},
        {kTagFaultFailResult, 0, 1},
        {kTagFaultReversePartials, 0, 1},
        {kTagFaultDelayMs, 0, kMaxFaultDelayMs},
        {kTagFaultLoseBuffer, -1, static_cast<int64_t>(numOutputBuffers) - 1},
        {kTagFaultDuplicateBuffer, -1, static_cast<int64_t>(numOutputBuffers) - 1},
        {kTagFaultLateShutter, 0, 1},
        {kTagFaultBadPartial, 0, 1},
    };
    for (const Range& range : ranges) {
        int64_t value = 0;
        bool present = false;
        if (!readValue(settings, range.tag, &value, &present)) {
            return -EINVAL;
        }
        // An absent entry has no value to check and passes, whatever its range.
        if (present && (value < range.min || value > range.max)) {
            return -EINVAL;
        }
    }
    return 0;
}

RequestFaults RequestFaults::fromSettings(const camera_metadata_t* settings) {
    RequestFaults faults;
    // The narrowing casts here lose nothing, because readValue only yields bytes and 32-bit
    // integers. The fallbacks match the defaults of the struct's fields, so null settings give a
    // RequestFaults whose any() is false.
    faults.dropBuffer = static_cast<int32_t>(valueOr(settings, kTagFaultDropBuffer, -1));
    faults.failRequest = valueOr(settings, kTagFaultFailRequest, 0) != 0;
    faults.failResult = valueOr(settings, kTagFaultFailResult, 0) != 0;
    faults.reversePartials = valueOr(settings, kTagFaultReversePartials, 0) != 0;
    faults.delayMs = static_cast<int32_t>(valueOr(settings, kTagFaultDelayMs, 0));
    faults.loseBuffer = static_cast<int32_t>(valueOr(settings, kTagFaultLoseBuffer, -1));
    faults.duplicateBuffer = static_cast<int32_t>(valueOr(settings, kTagFaultDuplicateBuffer, -1));
    faults.lateShutter = valueOr(settings, kTagFaultLateShutter, 0) != 0;
    faults.badPartial = valueOr(settings, kTagFaultBadPartial, 0) != 0;
    return faults;
}

// A rate of 0 is within the range checkSettings accepts and comes back as 0; only a missing or
// unreadable entry turns into the default.
int32_t RequestFaults::frameRateOf(const camera_metadata_t* settings) {
    return static_cast<int32_t>(valueOr(settings, kTagSensorFrameRate, kDefaultFrameRate));
}

}  // namespace camdev34::hal::virtualcamera
