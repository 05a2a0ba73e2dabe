// SPDX-License-Identifier: Apache-2.0
// Names of the values of enumerated tags: both directions of the lookup, what
// has no name, how names are cut and bounded, and agreement with the header.
#include <errno.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/camera_metadata/camera_metadata.h"

namespace {

struct NamedValue {
    uint32_t tag;
    uint32_t value;
    const char* name;
};

// Across sections and types; names that start with a digit, values above the
// first few, and negative values of int32 and int64 tags.
const NamedValue kNamedValues[] = {
    {ANDROID_CONTROL_AE_STATE, 2, "CONVERGED"},
    {ANDROID_CONTROL_AE_MODE, 1, "ON"},
    {ANDROID_CONTROL_AE_MODE, 5, "ON_EXTERNAL_FLASH"},
    {ANDROID_CONTROL_AE_ANTIBANDING_MODE, 1, "50HZ"},
    {ANDROID_CONTROL_SCENE_MODE, 17, "HDR"},
    {ANDROID_COLOR_CORRECTION_ABERRATION_MODE, 2, "HIGH_QUALITY"},
    {ANDROID_FLASH_INFO_AVAILABLE, 1, "TRUE"},
    {ANDROID_LENS_FACING, 1, "FRONT"},
    {ANDROID_REQUEST_AVAILABLE_CAPABILITIES, 11, "LOGICAL_MULTI_CAMERA"},
    {ANDROID_SCALER_ROTATE_AND_CROP, 1, "90"},
    {ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, 1, "INPUT"},
    {ANDROID_SENSOR_REFERENCE_ILLUMINANT1, 21, "D65"},
    {ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT, 5, "MONO"},
    {ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL, 3, "LEVEL_3"},
    {ANDROID_SYNC_MAX_LATENCY, static_cast<uint32_t>(-1), "UNKNOWN"},
    {ANDROID_SYNC_FRAME_NUMBER, static_cast<uint32_t>(-1), "CONVERGING"},
    {ANDROID_LOGICAL_MULTI_CAMERA_SENSOR_SYNC_TYPE, 1, "CALIBRATED"},
    {ANDROID_AUTOMOTIVE_LENS_FACING, 5, "INTERIOR"},
    {ANDROID_JPEGR_AVAILABLE_JPEG_R_STREAM_CONFIGURATIONS, 0, "OUTPUT"},
};

TEST(EnumNames, ValueToNameAndBack) {
    for (const NamedValue& c : kNamedValues) {
        SCOPED_TRACE(std::string(get_camera_metadata_tag_name(c.tag)) + " " + c.name);
        char name[32];
        ASSERT_EQ(camera_metadata_enum_snprint(c.tag, c.value, name, sizeof(name)), 0);
        EXPECT_STREQ(name, c.name);
        uint32_t value = 0xdead;
        ASSERT_EQ(camera_metadata_enum_value(c.name, std::strlen(c.name), c.tag, &value), 0);
        EXPECT_EQ(value, c.value);
    }
}

TEST(EnumNames, RefusesValuesAndTagsWithoutNames) {
    const struct {
        uint32_t tag;
        uint32_t value;
        bool enumerated;
    } kUnnamed[] = {
        {ANDROID_CONTROL_AE_STATE, 6, true},                             // one past the last
        {ANDROID_CONTROL_AE_MODE, 255, true},                            // far past it
        {ANDROID_SENSOR_REFERENCE_ILLUMINANT1, 5, true},                 // in a gap
        {ANDROID_SYNC_MAX_LATENCY, static_cast<uint32_t>(-2), true},     // a value of another tag
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, 1, false},                  // lists aeMode values
        {ANDROID_SENSOR_EXPOSURE_TIME, 0, false},                        // int64, not enumerated
        {ANDROID_COLOR_CORRECTION_GAINS, 0, false},                      // float
        {VENDOR_SECTION_START, 0, false},                                // vendor tags have none
        {static_cast<uint32_t>(ANDROID_SECTION_COUNT) << 16, 0, false},  // no such section
        {ANDROID_CONTROL_END, 0, false},                                 // past a section's tags
    };
    for (const auto& c : kUnnamed) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag << " " << c.value);
        char name[16] = "untouched";
        EXPECT_EQ(camera_metadata_enum_snprint(c.tag, c.value, name, sizeof(name)), -ENOENT);
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(camera_metadata_enum_value_at(c.tag, 0, nullptr, nullptr),
                  c.enumerated ? 0 : -ENOENT);
    }

    const struct {
        const char* name;
        uint32_t tag;
    } kUnknownNames[] = {
        {"on", ANDROID_CONTROL_AE_MODE},         // names are exact, case included
        {"O", ANDROID_CONTROL_AE_MODE},          // a prefix of OFF and ON
        {"ONN", ANDROID_CONTROL_AE_MODE},        // ON and more
        {"", ANDROID_CONTROL_AE_MODE},           // no name at all
        {"CONVERGED", ANDROID_CONTROL_AE_MODE},  // a name of aeState
        {"ON", ANDROID_CONTROL_AE_AVAILABLE_MODES},
        {"ON", VENDOR_SECTION_START},
    };
    for (const auto& c : kUnknownNames) {
        SCOPED_TRACE(c.name);
        uint32_t value = 0xdead;
        EXPECT_EQ(camera_metadata_enum_value(c.name, std::strlen(c.name), c.tag, &value), -ENOENT);
        EXPECT_EQ(value, 0xdeadu);
    }
}

TEST(EnumNames, BoundsOfNamesAndBuffers) {
    // The name is the first size characters, or fewer up to a NUL.
    uint32_t value = 0;
    EXPECT_EQ(camera_metadata_enum_value("ON_AUTO_FLASH", 2, ANDROID_CONTROL_AE_MODE, &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(camera_metadata_enum_value("OFF\0ON", 6, ANDROID_CONTROL_AE_MODE, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(camera_metadata_enum_value(nullptr, 2, ANDROID_CONTROL_AE_MODE, &value), -EINVAL);
    EXPECT_EQ(camera_metadata_enum_value("ON", 2, ANDROID_CONTROL_AE_MODE, nullptr), -EINVAL);

    // "CONVERGED" and its NUL take ten bytes; less cuts it.
    char name[16];
    EXPECT_EQ(camera_metadata_enum_snprint(ANDROID_CONTROL_AE_STATE, 2, name, 10), 0);
    EXPECT_STREQ(name, "CONVERGED");
    EXPECT_EQ(camera_metadata_enum_snprint(ANDROID_CONTROL_AE_STATE, 2, name, 9), -ENOSPC);
    EXPECT_STREQ(name, "CONVERGE");
    EXPECT_EQ(camera_metadata_enum_snprint(ANDROID_CONTROL_AE_STATE, 2, nullptr, 0), -ENOSPC);
    EXPECT_EQ(camera_metadata_enum_snprint(ANDROID_CONTROL_AE_STATE, 2, nullptr, 4), -EINVAL);
}

// Walks the list the header's constants are made from alongside the library's
// listing of each tag's values.
class ListWalk {
public:
    void visit(uint32_t tag, uint32_t value, const char* name) {
        if (tag != lastTag) {
            endOfTag();
            lastTag = tag;
            index = 0;
        }
        char text[64];
        EXPECT_EQ(camera_metadata_enum_snprint(tag, value, text, sizeof(text)), 0) << name;
        EXPECT_STREQ(text, name);
        uint32_t listedValue = 0;
        const char* listedName = nullptr;
        ASSERT_EQ(camera_metadata_enum_value_at(tag, index++, &listedValue, &listedName), 0)
            << name;
        EXPECT_EQ(listedValue, value);
        EXPECT_STREQ(listedName, name);
    }
    // The library lists no more values of the tag than the list has.
    void endOfTag() {
        if (lastTag != 0) {
            EXPECT_EQ(camera_metadata_enum_value_at(lastTag, index, nullptr, nullptr), -ENOENT)
                << std::hex << lastTag;
        }
    }

private:
    uint32_t lastTag = 0;
    size_t index = 0;
};

// Every constant of the header has its name in the library.
TEST(EnumNames, EveryConstantOfTheHeaderIsNamed) {
    ListWalk walk;
#define METADATA_ENUM_VALUE(section, tag, name, value) \
    walk.visit(tag, static_cast<uint32_t>(tag##_##name), #name);
#include "platform/camera_metadata/camera_metadata_enums.def"
    walk.endOfTag();
}

}  // namespace
