// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/SetOption.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FakeVendorTagOps.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using camdev34::test::FakeVendorTagOps;
using camdev34::test::HelperDescriptor;

// Vendor tags are numbered from VENDOR_SECTION_START up, so these two cannot collide with the
// android.* tags used in the same tables.
constexpr uint32_t kScoreTag = VENDOR_SECTION_START;
constexpr uint32_t kEnabledTag = VENDOR_SECTION_START + 1;

// Gives each test a descriptor for two vendor tags of different types. Building it does not
// register it for the process: a test either passes the pointer to the parser or registers it
// itself.
class SetOptionTest : public ::testing::Test {
protected:
    FakeVendorTagOps hal{{
        {kScoreTag, "com.example.focus", "score", TYPE_INT32},
        {kEnabledTag, "com.example.focus", "enabled", TYPE_BYTE},
    }};
    // Must stay below hal, because members are initialised in declaration order and build() is
    // called on the finished hal.
    android::sp<HelperDescriptor> vendorTags = hal.build();
};

// Takes each text through parsing and back to text. The tag's type decides how the values are
// read, so the rows cover byte, int32, int64, float, double and rational tags, as well as vendor
// tags.
TEST_F(SetOptionTest, ParsesValuesOfTheTagsType) {
    struct Case {
        const char* text;
        uint32_t tag;
        uint8_t type;
        // Counts the values given, not bytes: "15,30" is 2 and "1/2,-3/4,0/1" is 3, since a
        // rational is one value.
        size_t count;
        // The output is normalised and may differ from the input: 0x10 becomes 16, -.5 becomes
        // -0.5, and aeMode 2 becomes ON_AUTO_FLASH. A value without a name, such as aeMode 9,
        // stays a number.
        const char* formatted;  // names for enumerated values, numbers in decimal
    };
    // Columns: text, tag, type, count, formatted.
    const Case kCases[] = {
        {"android.control.aeMode=ON", ANDROID_CONTROL_AE_MODE, TYPE_BYTE, 1,
         "android.control.aeMode=ON"},
        {"android.control.aeMode=2", ANDROID_CONTROL_AE_MODE, TYPE_BYTE, 1,
         "android.control.aeMode=ON_AUTO_FLASH"},
        // A number the tag has no name for is still a byte.
        {"android.control.aeMode=9", ANDROID_CONTROL_AE_MODE, TYPE_BYTE, 1,
         "android.control.aeMode=9"},
        {"android.control.aeAntibandingMode=50HZ", ANDROID_CONTROL_AE_ANTIBANDING_MODE, TYPE_BYTE,
         1, "android.control.aeAntibandingMode=50HZ"},
        {"android.request.availableCapabilities=BACKWARD_COMPATIBLE,0xb",
         ANDROID_REQUEST_AVAILABLE_CAPABILITIES, TYPE_BYTE, 2,
         "android.request.availableCapabilities=BACKWARD_COMPATIBLE,LOGICAL_MULTI_CAMERA"},
        {"android.control.aeTargetFpsRange=15,30", ANDROID_CONTROL_AE_TARGET_FPS_RANGE, TYPE_INT32,
         2, "android.control.aeTargetFpsRange=15,30"},
        {"android.control.aeRegions=0x10,0,-100,2147483647,1", ANDROID_CONTROL_AE_REGIONS,
         TYPE_INT32, 5, "android.control.aeRegions=16,0,-100,2147483647,1"},
        {"android.sync.maxLatency=UNKNOWN", ANDROID_SYNC_MAX_LATENCY, TYPE_INT32, 1,
         "android.sync.maxLatency=UNKNOWN"},
        {"android.sensor.exposureTime=9223372036854775807", ANDROID_SENSOR_EXPOSURE_TIME,
         TYPE_INT64, 1, "android.sensor.exposureTime=9223372036854775807"},
        {"android.sync.frameNumber=CONVERGING", ANDROID_SYNC_FRAME_NUMBER, TYPE_INT64, 1,
         "android.sync.frameNumber=CONVERGING"},
        {"android.lens.focalLength=4.38", ANDROID_LENS_FOCAL_LENGTH, TYPE_FLOAT, 1,
         "android.lens.focalLength=4.38"},
        {"android.colorCorrection.gains=1.5,1,-.5,2e-7", ANDROID_COLOR_CORRECTION_GAINS, TYPE_FLOAT,
         4, "android.colorCorrection.gains=1.5,1,-0.5,2e-07"},
        {"android.jpeg.gpsCoordinates=37.4219,-122.084,10", ANDROID_JPEG_GPS_COORDINATES,
         TYPE_DOUBLE, 3, "android.jpeg.gpsCoordinates=37.4219,-122.084,10"},
        {"android.colorCorrection.transform=1/2,-3/4,0/1", ANDROID_COLOR_CORRECTION_TRANSFORM,
         TYPE_RATIONAL, 3, "android.colorCorrection.transform=1/2,-3/4,0/1"},
        // Vendor tags by their section and name, values as numbers.
        {"com.example.focus.score=-7", kScoreTag, TYPE_INT32, 1, "com.example.focus.score=-7"},
        {"com.example.focus.enabled=1", kEnabledTag, TYPE_BYTE, 1, "com.example.focus.enabled=1"},
    };
    // Fatal, because the vendor rows at the end of the table can only be resolved through this
    // descriptor.
    ASSERT_NE(vendorTags, nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        SetOption option;
        std::string error;
        // Fatal, so the checks below never look at an option that was not filled; the parser's own
        // message is printed as the reason.
        ASSERT_TRUE(parseSetOption(c.text, vendorTags.get(), &option, &error)) << error;
        EXPECT_EQ(option.tag, c.tag);
        EXPECT_EQ(option.type, c.type);
        EXPECT_EQ(option.count(), c.count);
        EXPECT_EQ(formatSetOption(option), c.formatted);
    }
}

// Compares whole messages, so a change to the parser's wording, to its punctuation or to the list
// of value names it prints must be made here too.
TEST_F(SetOptionTest, RefusesWithOneLineNamingTheTagAndTheMistake) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Several rows sit just outside a limit: 256 for a byte, 2147483648 for int32 and
    // 9223372036854775808 for int64, each one past the maximum. 1e39 would fit a double but not a
    // float, whose largest value is about 3.4e38. Names are case-sensitive, so "on" fails where
    // "ON" would pass. Spaces are not trimmed: "1, 2" reports " 2", hence the double space in that
    // message. An empty item between commas and an empty list after "=" get different messages.
    const Case kCases[] = {
        {"android.control.aeMode=SIDEWAYS",
         "--set android.control.aeMode=SIDEWAYS: SIDEWAYS is not a value of android.control.aeMode "
         "(OFF, ON, ON_AUTO_FLASH, ON_ALWAYS_FLASH, ON_AUTO_FLASH_REDEYE, ON_EXTERNAL_FLASH)"},
        {"android.control.aeLock=OFF,on",
         "--set android.control.aeLock=OFF,on: on is not a value of android.control.aeLock (OFF, "
         "ON)"},
        {"android.control.aeMode=256",
         "--set android.control.aeMode=256: android.control.aeMode expects byte values (0 to "
         "255), 256 is not one"},
        {"android.control.aeAvailableModes=ON",
         "--set android.control.aeAvailableModes=ON: android.control.aeAvailableModes expects byte "
         "values (0 to 255), ON is not one"},
        {"android.control.aeFoo=1", "--set android.control.aeFoo=1: no such tag"},
        {"android.controlXaeMode=ON", "--set android.controlXaeMode=ON: no such tag"},
        {"android.control=1", "--set android.control=1: no such tag"},
        {"com.example.focus.blur=1", "--set com.example.focus.blur=1: no such tag"},
        {"android.control.aeExposureCompensation=1.5",
         "--set android.control.aeExposureCompensation=1.5: "
         "android.control.aeExposureCompensation expects int32 values, 1.5 is not one"},
        {"android.control.aeExposureCompensation=2147483648",
         "--set android.control.aeExposureCompensation=2147483648: "
         "android.control.aeExposureCompensation expects int32 values, 2147483648 is not one"},
        {"android.control.aeExposureCompensation=+1",
         "--set android.control.aeExposureCompensation=+1: "
         "android.control.aeExposureCompensation expects int32 values, +1 is not one"},
        {"android.control.aeTargetFpsRange=15,,30",
         "--set android.control.aeTargetFpsRange=15,,30: android.control.aeTargetFpsRange "
         "expects int32 values, an empty value is not one"},
        {"android.sensor.exposureTime=9223372036854775808",
         "--set android.sensor.exposureTime=9223372036854775808: android.sensor.exposureTime "
         "expects int64 values, 9223372036854775808 is not one"},
        {"android.lens.focalLength=fast",
         "--set android.lens.focalLength=fast: android.lens.focalLength expects float values, "
         "fast is not one"},
        {"android.lens.focalLength=1e39",
         "--set android.lens.focalLength=1e39: android.lens.focalLength expects float values, "
         "1e39 is not one"},
        {"android.jpeg.gpsCoordinates=1, 2",
         "--set android.jpeg.gpsCoordinates=1, 2: android.jpeg.gpsCoordinates expects double "
         "values,  2 is not one"},
        {"android.jpeg.gpsCoordinates=nan",
         "--set android.jpeg.gpsCoordinates=nan: android.jpeg.gpsCoordinates expects double "
         "values, nan is not one"},
        {"android.colorCorrection.transform=1/0",
         "--set android.colorCorrection.transform=1/0: android.colorCorrection.transform expects "
         "rational values (n/d, d not 0), 1/0 is not one"},
        {"android.colorCorrection.transform=3",
         "--set android.colorCorrection.transform=3: android.colorCorrection.transform expects "
         "rational values (n/d, d not 0), 3 is not one"},
        {"com.example.focus.score=ON",
         "--set com.example.focus.score=ON: com.example.focus.score expects int32 values, ON is "
         "not one"},
        {"android.control.aeMode=",
         "--set android.control.aeMode=: no values for android.control.aeMode"},
        {"android.control.aeMode", "--set android.control.aeMode: not TAG=VALUE[,VALUE...]"},
        {"=ON", "--set =ON: not TAG=VALUE[,VALUE...]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        SetOption option;
        // A marker value: if the parser wrote the tag before it found the mistake, the check at
        // the end of the loop would no longer see 1234.
        option.tag = 1234;
        std::string error;
        EXPECT_FALSE(parseSetOption(c.text, vendorTags.get(), &option, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(option.tag, 1234u);
    }
}

// Follows vendor tags from unregistered to registered, using the parser without an explicit
// descriptor, and then applies the parsed options to one settings buffer.
TEST_F(SetOptionTest, VendorTagsOfTheProcessAndApplyingToSettings) {
    SetOption score;
    std::string error;
    // Before the module's vendor tags are registered, its tags have no name.
    EXPECT_FALSE(parseSetOption("com.example.focus.score=7", &score, &error));
    // The same text parses once the descriptor is registered, so this failure comes from the
    // missing registration and not from the spelling.
    EXPECT_EQ(error, "--set com.example.focus.score=7: no such tag");

    // The registration is process-wide, so it outlives this fixture unless it is cleared, which
    // the last line of the test does.
    ASSERT_EQ(HelperDescriptor::setAsGlobalVendorTagDescriptor(vendorTags), android::OK);
    ASSERT_TRUE(parseSetOption("com.example.focus.score=7", &score, &error)) << error;
    SetOption mode;
    // Sets the same tag as mode to a different value, to show what applying a tag twice does.
    SetOption modeAgain;
    SetOption fps;
    ASSERT_TRUE(parseSetOption("android.control.aeMode=ON", &mode, &error)) << error;
    ASSERT_TRUE(parseSetOption("android.control.aeMode=OFF", &modeAgain, &error)) << error;
    ASSERT_TRUE(parseSetOption("android.control.aeTargetFpsRange=15,30", &fps, &error)) << error;

    CameraMetadata settings;
    // The order matters: modeAgain comes after mode, so OFF must win over ON. The two options
    // between them show that the replacement does not depend on the entries being adjacent.
    for (const SetOption* option : {&mode, &fps, &score, &modeAgain}) {
        ASSERT_TRUE(applySetOption(*option, &settings, &error)) << error;
    }
    // Four options but three entries, because the second aeMode replaces the first instead of
    // adding a duplicate.
    EXPECT_EQ(settings.entryCount(), 3u);
    // The cast picks the const overload of find, which returns the read-only entry type declared
    // here.
    camera_metadata_ro_entry_t entry =
        static_cast<const CameraMetadata&>(settings).find(ANDROID_CONTROL_AE_MODE);
    // Fatal, since a tag that is not found gives a count of 0 and there would be no data to read
    // below.
    ASSERT_EQ(entry.count, 1u);
    EXPECT_EQ(entry.data.u8[0], ANDROID_CONTROL_AE_MODE_OFF);  // the later option replaced it
    entry = static_cast<const CameraMetadata&>(settings).find(ANDROID_CONTROL_AE_TARGET_FPS_RANGE);
    ASSERT_EQ(entry.count, 2u);
    EXPECT_EQ(entry.data.i32[0], 15);
    EXPECT_EQ(entry.data.i32[1], 30);
    // The vendor value is stored as an int32, the type its descriptor declares, just like a
    // platform tag.
    entry = static_cast<const CameraMetadata&>(settings).find(kScoreTag);
    ASSERT_EQ(entry.count, 1u);
    EXPECT_EQ(entry.data.i32[0], 7);

    // Settings lent out refuse every change.
    const camera_metadata_t* lent = settings.getAndLock();
    // fps was applied without trouble above, so only the lock can make it fail now.
    EXPECT_FALSE(applySetOption(fps, &settings, &error));
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves any
    // detail after it free.
    EXPECT_EQ(
        error.rfind("--set android.control.aeTargetFpsRange=15,30: the settings refused it", 0), 0u)
        << error;
    // The buffer has to be given back with the same pointer that getAndLock returned before
    // settings can be changed again.
    settings.unlock(lent);
    // Leaves the process without vendor tags, as the first check of this test expects to find it.
    HelperDescriptor::clearGlobalVendorTagDescriptor();
}

}  // namespace
}  // namespace camhal
