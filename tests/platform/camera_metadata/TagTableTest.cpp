// SPDX-License-Identifier: Apache-2.0
// The standard tag table: fixed ids, density and bounds of the sections, and
// what the lookups answer for ids outside every section.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_tag_info.h"

namespace {

// Cross-checks the static arrays tag_info, camera_metadata_section_bounds and
// camera_metadata_section_names against the lookup functions, so that both routes to a tag's name,
// type and section have to agree. A tag id carries its section number in the upper 16 bits and its
// index within the section in the lower 16; together they select a row of tag_info. The
// parameterized test pins chosen tags to literal values, while plain tests pin enum values, walk
// the sections and probe ids that belong to no tag. The tests only read the tables, so they can
// run in any order.
uint32_t sectionOf(uint32_t tag) {
    return tag >> 16;
}
// For example, 0x10013 splits into section 1 and index 0x13, so its row is tag_info[1][19].
uint32_t indexOf(uint32_t tag) {
    return tag & 0xffff;
}
// The bounds are a half-open range, so the difference is the number of tags, and 0 for an empty
// section. The section is used as an array index unchecked: callers must pass one below
// ANDROID_SECTION_COUNT.
uint32_t tagCount(uint32_t section) {
    return camera_metadata_section_bounds[section][1] - camera_metadata_section_bounds[section][0];
}

// Tags whose ids and types other components and the camera framework rely on.
struct FixedTag {
    // The constant comes from the header and the id is written out by hand, so a tag inserted
    // ahead of this one in the header shows up as a mismatch between the two.
    uint32_t constant;
    uint32_t id;
    // Must start with "android.", because fixedTagName skips that many characters without looking
    // at them.
    const char* section;
    const char* name;
    int type;
};

const FixedTag kFixedTags[] = {
    {ANDROID_CONTROL_AE_AVAILABLE_MODES, 0x10013, "android.control", "aeAvailableModes", TYPE_BYTE},
    {ANDROID_CONTROL_AF_AVAILABLE_MODES, 0x10017, "android.control", "afAvailableModes", TYPE_BYTE},
    {ANDROID_CONTROL_AVAILABLE_SCENE_MODES, 0x10019, "android.control", "availableSceneModes",
     TYPE_BYTE},
    {ANDROID_CONTROL_AWB_AVAILABLE_MODES, 0x1001b, "android.control", "awbAvailableModes",
     TYPE_BYTE},
    {ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS, 0x10023, "android.control",
     "availableHighSpeedVideoConfigurations", TYPE_INT32},
    {ANDROID_CONTROL_AE_LOCK_AVAILABLE, 0x10024, "android.control", "aeLockAvailable", TYPE_BYTE},
    {ANDROID_CONTROL_AWB_LOCK_AVAILABLE, 0x10025, "android.control", "awbLockAvailable", TYPE_BYTE},
    {ANDROID_CONTROL_AVAILABLE_MODES, 0x10026, "android.control", "availableModes", TYPE_BYTE},
    {ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE, 0x10027, "android.control",
     "postRawSensitivityBoostRange", TYPE_INT32},
    {ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST, 0x10028, "android.control",
     "postRawSensitivityBoost", TYPE_INT32},
    {ANDROID_REQUEST_AVAILABLE_CAPABILITIES, 0xc000c, "android.request", "availableCapabilities",
     TYPE_BYTE},
    {ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, 0xc000d, "android.request", "availableRequestKeys",
     TYPE_INT32},
    {ANDROID_REQUEST_AVAILABLE_RESULT_KEYS, 0xc000e, "android.request", "availableResultKeys",
     TYPE_INT32},
    {ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, 0xc000f, "android.request",
     "availableCharacteristicsKeys", TYPE_INT32},
    {ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, 0xd000a, "android.scaler",
     "availableStreamConfigurations", TYPE_INT32},
    {ANDROID_SENSOR_OPAQUE_RAW_SIZE, 0xe001e, "android.sensor", "opaqueRawSize", TYPE_INT32},
    {ANDROID_SHADING_MODE, 0x100000, "android.shading", "mode", TYPE_BYTE},
    {ANDROID_SHADING_AVAILABLE_MODES, 0x100002, "android.shading", "availableModes", TYPE_BYTE},
    {ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES, 0x120007, "android.statistics.info",
     "availableLensShadingMapModes", TYPE_BYTE},
    {ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, 0x1a0000, "android.logicalMultiCamera",
     "physicalIds", TYPE_BYTE},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FixedTag. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const FixedTag& t, std::ostream* os) {
    *os << t.section << '.' << t.name;
}

class FixedTagTest : public ::testing::TestWithParam<FixedTag> {};

TEST_P(FixedTagTest, HasItsIdNameSectionAndType) {
    const FixedTag& t = GetParam();
    ASSERT_EQ(t.constant, t.id);
    // The section is checked before the index because tagCount reads the bounds array with it.
    // Both checks are fatal, since the array reads below would otherwise run out of range.
    ASSERT_LT(sectionOf(t.id), static_cast<uint32_t>(ANDROID_SECTION_COUNT));
    ASSERT_LT(indexOf(t.id), tagCount(sectionOf(t.id)));

    const tag_info_t& row = tag_info[sectionOf(t.id)][indexOf(t.id)];
    EXPECT_STREQ(row.tag_name, t.name);
    EXPECT_EQ(row.tag_type, t.type);
    EXPECT_STREQ(camera_metadata_section_names[sectionOf(t.id)], t.section);

    // The same expectations again through the lookup functions, which take the whole id instead of
    // a section and an index.
    EXPECT_STREQ(get_camera_metadata_tag_name(t.id), t.name);
    EXPECT_EQ(get_camera_metadata_tag_type(t.id), t.type);
    EXPECT_STREQ(get_camera_metadata_section_name(t.id), t.section);
}

std::string fixedTagName(const ::testing::TestParamInfo<FixedTag>& info) {
    // Test names must be unique and free of dots. Section "android.statistics.info" with
    // "availableLensShadingMapModes" gives "statistics_info_availableLensShadingMapModes".
    std::string name =
        std::string(info.param.section + std::strlen("android.")) + "_" + info.param.name;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(TagTable, FixedTagTest, ::testing::ValuesIn(kFixedTags), fixedTagName);

// The values other components compare entries against.
TEST(TagTable, FixedEnumValues) {
    EXPECT_EQ(ANDROID_CONTROL_MODE_OFF, 0);
    EXPECT_EQ(ANDROID_CONTROL_MODE_AUTO, 1);
    EXPECT_EQ(ANDROID_CONTROL_MODE_USE_SCENE_MODE, 2);
    EXPECT_EQ(ANDROID_CONTROL_SCENE_MODE_DISABLED, 0);
    EXPECT_EQ(ANDROID_CONTROL_AE_MODE_OFF, 0);
    EXPECT_EQ(ANDROID_CONTROL_AF_MODE_OFF, 0);
    EXPECT_EQ(ANDROID_CONTROL_AWB_MODE_OFF, 0);
    EXPECT_EQ(ANDROID_CONTROL_AE_LOCK_AVAILABLE_TRUE, 1);
    EXPECT_EQ(ANDROID_CONTROL_AWB_LOCK_AVAILABLE_TRUE, 1);
    EXPECT_EQ(ANDROID_SHADING_MODE_OFF, 0);
    EXPECT_EQ(ANDROID_SHADING_MODE_FAST, 1);
    EXPECT_EQ(ANDROID_SHADING_MODE_HIGH_QUALITY, 2);
    EXPECT_EQ(ANDROID_STATISTICS_LENS_SHADING_MAP_MODE_OFF, 0);
    EXPECT_EQ(ANDROID_STATISTICS_LENS_SHADING_MAP_MODE_ON, 1);
    EXPECT_EQ(ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT, 0);
    EXPECT_EQ(ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_INPUT, 1);
    EXPECT_EQ(ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA, 11);
}

TEST(TagTable, SectionsAreInNumberOrder) {
    // The position in this list is the section number: "android.request" is entry 12, which
    // matches the 0xc at the top of its tag id 0xc000c.
    const char* const expected[] = {
        "android.colorCorrection",
        "android.control",
        "android.demosaic",
        "android.edge",
        "android.flash",
        "android.flash.info",
        "android.hotPixel",
        "android.jpeg",
        "android.lens",
        "android.lens.info",
        "android.noiseReduction",
        "android.quirks",
        "android.request",
        "android.scaler",
        "android.sensor",
        "android.sensor.info",
        "android.shading",
        "android.statistics",
        "android.statistics.info",
        "android.tonemap",
        "android.led",
        "android.info",
        "android.blackLevel",
        "android.sync",
        "android.reprocess",
        "android.depth",
        "android.logicalMultiCamera",
        "android.distortionCorrection",
        "android.heic",
        "android.heic.info",
        "android.automotive",
        "android.automotive.lens",
        "android.extension",
        "android.jpegr",
        "android.sharedSession",
    };
    // The loop below runs to ANDROID_SECTION_COUNT, so a section added without a name here must
    // stop the build rather than read past the list.
    static_assert(sizeof(expected) / sizeof(expected[0]) == ANDROID_SECTION_COUNT,
                  "35 standard sections");
    for (uint32_t s = 0; s < ANDROID_SECTION_COUNT; ++s) {
        EXPECT_STREQ(camera_metadata_section_names[s], expected[s]) << "section " << s;
    }
}

// A name as the naming rule makes it: a lower-case letter, then letters and digits.
bool isLowerCamelCase(const char* name) {
    // An empty name fails here too, as its first character is the terminator. The casts matter
    // because the cctype functions are undefined for negative char values.
    if (name == nullptr || !std::islower(static_cast<unsigned char>(name[0])))
        return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

TEST(TagTable, SectionsAreDenseWithUniqueWellFormedNames) {
    for (uint32_t s = 0; s < ANDROID_SECTION_COUNT; ++s) {
        SCOPED_TRACE(camera_metadata_section_names[s]);
        const uint32_t begin = camera_metadata_section_bounds[s][0];
        const uint32_t end = camera_metadata_section_bounds[s][1];
        ASSERT_EQ(begin, s << 16);
        ASSERT_GE(end, begin);
        // The end is exclusive, so a full section of 0x10000 tags may end exactly where the next
        // one begins.
        ASSERT_LE(end, (s + 1) << 16);
        // An empty section has no rows to check, so it is not required to have a row table either.
        if (end == begin) {
            continue;
        }
        ASSERT_NE(tag_info[s], nullptr);

        // Created afresh for each section: names need to be unique only within one, and
        // "availableModes" does occur in both android.control and android.shading.
        std::set<std::string> names;
        for (uint32_t tag = begin; tag < end; ++tag) {
            const tag_info_t& row = tag_info[s][tag - begin];
            // Fatal because the std::string built from the name below must not be given a null
            // pointer.
            ASSERT_TRUE(isLowerCamelCase(row.tag_name)) << std::hex << tag;
            EXPECT_LT(row.tag_type, NUM_TYPES) << std::hex << tag;
            EXPECT_TRUE(names.insert(row.tag_name).second) << "duplicate " << row.tag_name;

            EXPECT_STREQ(get_camera_metadata_tag_name(tag), row.tag_name);
            EXPECT_EQ(get_camera_metadata_tag_type(tag), row.tag_type);
            EXPECT_STREQ(get_camera_metadata_section_name(tag), camera_metadata_section_names[s]);
        }
    }
}

// Ids just past a section's last tag, at the top of a section's id range, in a
// section number beyond the standard ones, or in the vendor range (no vendor
// operations are installed in this test).
TEST(TagTable, IdsOutsideTheSectionsAreUnknown) {
    const uint32_t beyondStandard[] = {
        ANDROID_SECTION_COUNT << 16,
        (ANDROID_SECTION_COUNT << 16) + 1,
        0x7fff0000u,
        0x7fffffffu,
        0x80000000u,
        0x80010005u,
        0xffffffffu,
    };
    // A set, because the two ids added per section below coincide when a section has 0xffff tags.
    std::set<uint32_t> unknown(std::begin(beyondStandard), std::end(beyondStandard));
    for (uint32_t s = 0; s < ANDROID_SECTION_COUNT; ++s) {
        // A full section has no unused index: its end is already the first id of the next section,
        // and its top id is a real tag.
        if (tagCount(s) < 0x10000) {
            unknown.insert(camera_metadata_section_bounds[s][1]);
            unknown.insert((s << 16) | 0xffff);
        }
    }
    for (uint32_t tag : unknown) {
        EXPECT_EQ(get_camera_metadata_tag_name(tag), nullptr) << std::hex << tag;
        EXPECT_EQ(get_camera_metadata_tag_type(tag), -1) << std::hex << tag;
    }
    // Section names are checked for these ids only. An unused id inside a standard section still
    // carries a valid section number, and this test leaves open what the section lookup answers
    // for it.
    for (uint32_t tag : beyondStandard) {
        EXPECT_EQ(get_camera_metadata_section_name(tag), nullptr) << std::hex << tag;
    }
}

}  // namespace
