// SPDX-License-Identifier: Apache-2.0
/**
 * What the CameraMetadata tests share: the tags they use (vendor tags of
 * every type among them), views of the held buffer and the fixture that
 * registers the vendor tags and captures the container's log lines.
 */
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/metadata/CameraMetadata.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace android::hardware::camera::common::helper {

using camdev34::test::kErrorPriority;
using camdev34::test::LogCapture;
using camdev34::test::LogLine;

inline const std::string kLogTag = "CamComm1.0-MD";

constexpr uint32_t kByteTag = ANDROID_CONTROL_AE_AVAILABLE_MODES;
constexpr uint32_t kOtherByteTag = ANDROID_CONTROL_AF_AVAILABLE_MODES;
constexpr uint32_t kInt32Tag = ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS;
// Past the last standard section: no table knows it.
constexpr uint32_t kUnknownTag = ANDROID_SECTION_COUNT << 16;

// Vendor tags, one of each type (kVendorTag + type), so that every typed
// update has a tag of its own type and of every other.
constexpr uint32_t kVendorTag = VENDOR_SECTION_START;
const char* const kVendorTagNames[NUM_TYPES] = {"byteValue",  "int32Value",  "floatValue",
                                                "int64Value", "doubleValue", "rationalValue"};

// The HAL's vendor tag table that lists them.
inline camdev34::test::FakeVendorTagOps& vendorTags() {
    static camdev34::test::FakeVendorTagOps ops([] {
        std::vector<camdev34::test::FakeTag> listing;
        for (int type = 0; type < NUM_TYPES; ++type) {
            listing.push_back(
                {kVendorTag + type, "com.camdev34.test", kVendorTagNames[type], type});
        }
        return listing;
    }());
    return ops;
}

struct Capacity {
    size_t entries;
    size_t data;
    bool operator==(const Capacity& o) const { return entries == o.entries && data == o.data; }
};

inline std::ostream& operator<<(std::ostream& os, const Capacity& c) {
    return os << "(" << c.entries << ", " << c.data << ")";
}

// The held buffer, observed through a lend that is returned at once.
inline const camera_metadata_t* heldBufferOf(const CameraMetadata& metadata) {
    const camera_metadata_t* buffer = metadata.getAndLock();
    EXPECT_EQ(OK, metadata.unlock(buffer));
    return buffer;
}

inline Capacity capacityOf(const CameraMetadata& metadata) {
    const camera_metadata_t* buffer = heldBufferOf(metadata);
    return {get_camera_metadata_entry_capacity(buffer), get_camera_metadata_data_capacity(buffer)};
}

inline std::vector<uint8_t> bytesOf(const CameraMetadata& metadata, uint32_t tag) {
    const camera_metadata_ro_entry_t entry = metadata.find(tag);
    return std::vector<uint8_t>(entry.data.u8, entry.data.u8 + entry.count);
}

inline std::vector<int32_t> int32sOf(const CameraMetadata& metadata, uint32_t tag) {
    const camera_metadata_ro_entry_t entry = metadata.find(tag);
    return std::vector<int32_t>(entry.data.i32, entry.data.i32 + entry.count);
}

inline std::string pointerText(const void* pointer) {
    char text[32];
    snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

inline std::string decimal(uint32_t tag) {
    return std::to_string(static_cast<int32_t>(tag));
}

// Calls the typed update of this element type with two values.
inline status_t updateAs(CameraMetadata& metadata, int type, uint32_t tag) {
    static const uint8_t u8[] = {1, 2};
    static const int32_t i32[] = {1, 2};
    static const float f[] = {1.0f, 2.0f};
    static const int64_t i64[] = {1, 2};
    static const double d[] = {1.0, 2.0};
    static const camera_metadata_rational_t r[] = {{1, 2}, {3, 4}};
    switch (type) {
        case TYPE_BYTE:
            return metadata.update(tag, u8, 2);
        case TYPE_INT32:
            return metadata.update(tag, i32, 2);
        case TYPE_FLOAT:
            return metadata.update(tag, f, 2);
        case TYPE_INT64:
            return metadata.update(tag, i64, 2);
        case TYPE_DOUBLE:
            return metadata.update(tag, d, 2);
        default:
            return metadata.update(tag, r, 2);
    }
}

class CameraMetadataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, set_camera_metadata_vendor_ops(vendorTags().ops())); }
    void TearDown() override {
        set_camera_metadata_vendor_ops(nullptr);
        set_camera_metadata_vendor_cache_ops(nullptr);
    }

    // The texts logged under the container's tag; every one must be an error.
    std::vector<std::string> logged() const {
        std::vector<std::string> texts;
        for (const LogLine& line : log.linesWithTag(kLogTag)) {
            EXPECT_EQ(kErrorPriority, line.priority) << line.text;
            texts.push_back(line.text);
        }
        return texts;
    }

    static CameraMetadata withBytes(std::vector<uint8_t> values) {
        CameraMetadata metadata;
        EXPECT_EQ(OK, metadata.update(kByteTag, values.data(), values.size()));
        return metadata;
    }

    LogCapture log;
};

using Texts = std::vector<std::string>;

}  // namespace android::hardware::camera::common::helper
