// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {
namespace {

using ::android::BAD_VALUE;
using ::android::NAME_NOT_FOUND;
using ::android::OK;
using ::android::status_t;
using ::android::hardware::camera::common::helper::CameraMetadata;

// Checks the static name-to-tag lookup getTagFromName by its status, its output and its log lines.
// Each table row goes through check(), which runs one lookup under a log capture and compares all
// three. Standard names are looked up without a vendor descriptor; the fixture then builds one
// from fake tags whose section names overlap each other and a standard section, so that the choice
// of section shows in the results. The output starts as a marker value, which a failed lookup must
// leave in place.
constexpr uint32_t kUntouched = 0x12345678;

struct Case {
    const char* name;
    status_t status;
    uint32_t tag;        // kUntouched unless OK
    const char* logged;  // the one line expected, or null for none
};

void check(const Case& c, const HelperDescriptor* vendorTags) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    LogCapture logs;
    uint32_t tag = kUntouched;
    EXPECT_EQ(CameraMetadata::getTagFromName(c.name, vendorTags, &tag), c.status);
    EXPECT_EQ(tag, c.tag);
    const std::vector<LogLine> lines = logs.lines();
    if (c.logged == nullptr) {
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(lines.empty()) << lines.front().text;
    } else {
        // An ASSERT, because it leaves this function before lines[0] could be read from an empty
        // list; the caller still goes on to its next row.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.logged);
    }
}

// Every standard tag is found under its own full name: the index must agree
// with the tables wherever one section name is a prefix of another.
TEST(TagLookupTest, EveryStandardTagRoundTrips) {
    size_t checked = 0;
    for (size_t section = 0; section < ANDROID_SECTION_COUNT; ++section) {
        // The bounds are half-open: end is one past the section's last tag.
        const uint32_t begin = camera_metadata_section_bounds[section][0];
        const uint32_t end = camera_metadata_section_bounds[section][1];
        for (uint32_t tag = begin; tag < end; ++tag) {
            const std::string name = std::string(camera_metadata_section_names[section]) + "." +
                                     get_camera_metadata_tag_name(tag);
            uint32_t found = kUntouched;
            ASSERT_EQ(CameraMetadata::getTagFromName(name.c_str(), nullptr, &found), OK) << name;
            EXPECT_EQ(found, tag) << name;
            ++checked;
        }
    }
    // Guards against loops that never ran, since empty tables would let the test pass without a
    // single lookup.
    EXPECT_GT(checked, 100u);
}

// A matched section with nothing after it, or with only the separator, gives BAD_VALUE; an unknown
// section or tag gives NAME_NOT_FOUND. Matching is case-sensitive in both parts, and no outcome
// here logs a line.
TEST(TagLookupTest, StandardNames) {
    // Columns: name, status, tag, logged.
    const Case cases[] = {
        {"android.control.aeAvailableModes", OK, ANDROID_CONTROL_AE_AVAILABLE_MODES, nullptr},
        // The separator is not examined.
        {"android.controlXaeAvailableModes", OK, ANDROID_CONTROL_AE_AVAILABLE_MODES, nullptr},
        {"android.shading.mode", OK, ANDROID_SHADING_MODE, nullptr},
        {"android.control.aeavailablemodes", NAME_NOT_FOUND, kUntouched, nullptr},
        {"android.control.noSuchTag", NAME_NOT_FOUND, kUntouched, nullptr},
        {"android.control", BAD_VALUE, kUntouched, nullptr},
        {"android.control.", BAD_VALUE, kUntouched, nullptr},
        {"Android.control.aeAvailableModes", NAME_NOT_FOUND, kUntouched, nullptr},
        {"vendor.cam.mode", NAME_NOT_FOUND, kUntouched, nullptr},
        {"", NAME_NOT_FOUND, kUntouched, nullptr},
        // android.jpegr is the longest match; android.jpeg's quality is not tried.
        {"android.jpegrquality", NAME_NOT_FOUND, kUntouched, nullptr},
        // android.statistics.info is chosen, not android.statistics.
        {"android.statistics.info.availableLensShadingMapModes", OK,
         ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES, nullptr},
    };
    for (const Case& c : cases) {
        check(c, nullptr);
    }
}

TEST(TagLookupTest, NullArguments) {
    uint32_t tag = kUntouched;
    EXPECT_EQ(CameraMetadata::getTagFromName(nullptr, nullptr, &tag), BAD_VALUE);
    EXPECT_EQ(CameraMetadata::getTagFromName("android.shading.mode", nullptr, nullptr), BAD_VALUE);
    EXPECT_EQ(tag, kUntouched);
}

// "vendor.cam.ext.gain" can be split as vendor.cam plus ext.gain or as vendor.cam.ext plus gain,
// and only the first pair exists as a tag. The android.control rows repeat a standard section,
// once with a tag it has and once with one it lacks.
class VendorTagLookupTest : public ::testing::Test {
protected:
    FakeVendorTagOps hal{{
        {0x80000000, "vendor.cam", "mode", TYPE_BYTE},
        {0x80000001, "vendor.cam", "ext.gain", TYPE_BYTE},
        {0x80010000, "vendor.cam.ext", "mode", TYPE_BYTE},
        {0x80020000, "android.control", "aeAvailableModes", TYPE_BYTE},
        {0x80020001, "android.control", "vendorOnly", TYPE_BYTE},
    }};
    // Members are initialized in declaration order, so hal has to stay above this one.
    sp<HelperDescriptor> desc = hal.build();
};

// The tag name is what follows the section and one separator character: "vendor.cam.ex" matches
// vendor.cam, and the remaining "ex" is what the log line names. A line is logged only when a
// vendor section was chosen but lacks the tag.
TEST_F(VendorTagLookupTest, LongestSectionWinsWithoutFallback) {
    // Columns: name, status, tag, logged.
    const Case cases[] = {
        {"vendor.cam.mode", OK, 0x80000000, nullptr},
        {"vendor.camXmode", OK, 0x80000000, nullptr},
        {"vendor.cam.ext.mode", OK, 0x80010000, nullptr},
        // vendor.cam.ext is chosen; vendor.cam's ext.gain is not tried.
        {"vendor.cam.ext.gain", NAME_NOT_FOUND, kUntouched,
         "lookupTag: Tag name 'gain' does not exist."},
        {"vendor.cam.ex", NAME_NOT_FOUND, kUntouched, "lookupTag: Tag name 'ex' does not exist."},
        {"vendor.cam.Mode", NAME_NOT_FOUND, kUntouched,
         "lookupTag: Tag name 'Mode' does not exist."},
        {"Vendor.cam.mode", NAME_NOT_FOUND, kUntouched, nullptr},
        {"vendor.cam", BAD_VALUE, kUntouched, nullptr},
        {"vendor.cam.", BAD_VALUE, kUntouched, nullptr},
        {"vendor.cam.ext", BAD_VALUE, kUntouched, nullptr},
        // A vendor section named like a standard one never wins.
        {"android.control.aeAvailableModes", OK, ANDROID_CONTROL_AE_AVAILABLE_MODES, nullptr},
        {"android.control.vendorOnly", NAME_NOT_FOUND, kUntouched, nullptr},
        {"android.shading.mode", OK, ANDROID_SHADING_MODE, nullptr},
    };
    ASSERT_NE(desc, nullptr);
    for (const Case& c : cases) {
        check(c, desc.get());
    }
}

}  // namespace
}  // namespace camdev34::test
