// SPDX-License-Identifier: Apache-2.0
// The keys derived for older devices, and the logical multi-camera test.
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helper/module/ModuleTestFixture.h"

namespace camdev34::test {
namespace {

using android::sp;
using android::hardware::camera::common::helper::CameraModule;

// Checks which characteristics CameraModule adds to its cached copy for older devices, and how it
// recognises a logical multi-camera and collects its physical ids. Each DeriveCase feeds entries
// to a fake camera, reads them back through getCameraInfo and compares tags that must be present,
// absent or untouched. Each LogicalCase builds metadata directly and passes it to the static
// isLogicalMultiCamera with a set that already holds an id. A final test covers the null set.
constexpr uint32_t kAeModes = ANDROID_CONTROL_AE_AVAILABLE_MODES;
constexpr uint32_t kAfModes = ANDROID_CONTROL_AF_AVAILABLE_MODES;
constexpr uint32_t kAwbModes = ANDROID_CONTROL_AWB_AVAILABLE_MODES;
// A list holding only 0 counts as having no real scene mode: {0} adds no USE_SCENE_MODE, while {1}
// and {0, 1} do.
constexpr uint32_t kSceneModes = ANDROID_CONTROL_AVAILABLE_SCENE_MODES;
constexpr uint32_t kControlModes = ANDROID_CONTROL_AVAILABLE_MODES;
constexpr uint32_t kAeLock = ANDROID_CONTROL_AE_LOCK_AVAILABLE;
constexpr uint32_t kAwbLock = ANDROID_CONTROL_AWB_LOCK_AVAILABLE;
// The module reports groups of four values and the cached copy holds groups of five, with a batch
// size of 1 appended. Six input values make one complete group, so the result has five values and
// the two left over are dropped; eight input values give ten.
constexpr uint32_t kHighSpeed = ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS;
// Added as {100, 100} for the 3.3 cases with a raw output that lack it. A range already listed,
// such as {200, 300}, stays as it is and no key is appended for it.
constexpr uint32_t kBoostRange = ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE;
// This list also steers the shading modes: with 0x100000 in it the shading modes become {1, 2, 0}
// and the map modes {0, 1}, without it {1, 2} and {0}.
constexpr uint32_t kRequestKeys = ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS;
constexpr uint32_t kResultKeys = ANDROID_REQUEST_AVAILABLE_RESULT_KEYS;
constexpr uint32_t kCharKeys = ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS;
// Groups of four: format, width, height and direction, where 0 is output and 1 is input. A group
// cut short, like {0x24, 20, 10}, adds nothing.
constexpr uint32_t kStreamConfigs = ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS;
// Groups of three: width, height and size in bytes, at two bytes per pixel. For 20 x 10 that is
// 400, and for 640 x 480 it is 614400. Only outputs of format 0x24 count, so
// Device31RawOpaqueSizes skips the 4000 x 3000 input and the 0x22 output.
constexpr uint32_t kOpaqueRawSize = ANDROID_SENSOR_OPAQUE_RAW_SIZE;
constexpr uint32_t kShadingModes = ANDROID_SHADING_AVAILABLE_MODES;
constexpr uint32_t kMapModes = ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES;

// The characteristics keys every device before 3.3 gains, in order.
const std::vector<int64_t> kControlKeys = {0x10024, 0x10025, 0x10026, 0x100002, 0x120007};

// Takes the first list by value, so appending changes a copy and kControlKeys stays intact for the
// other cases. Order is kept, which matters because key lists are compared element by element.
std::vector<int64_t> concat(std::vector<int64_t> a, const std::vector<int64_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DeriveCase {
    const char* name;
    // Decides which derivations run: below 3.3 the control, shading and map modes are completed,
    // at 3.3 only the raw-related entries are, and at 3.4 the copy is left alone.
    uint32_t deviceVersion;
    std::vector<TestEntry> hal;
    // Only the listed tags are compared, so an entry the case doesn't mention may change unnoticed
    // unless unchanged is set.
    std::vector<TestEntry> expected;  // entries of the cached copy
    std::vector<uint32_t> absent;     // tags the cached copy must not have
    // False makes no claim that the copy differs; it just skips the full comparison.
    bool unchanged;                   // the copy holds exactly the module's entries
};

void PrintTo(const DeriveCase& c, std::ostream* os) {
    *os << c.name;
}

class DeriveKeysTest : public CameraModuleTest, public ::testing::WithParamInterface<DeriveCase> {};

TEST_P(DeriveKeysTest, CompletesTheCachedCharacteristics) {
    const DeriveCase& c = GetParam();
    // The reference is kept because the buffer behind it is the module's original, needed for the
    // comparison at the end.
    FakeCamera& camera = addFakeCamera(0, c.deviceVersion, c.hal);
    // The module version must be 2.0 or later for keys to be derived; the trace case at 0x1ff
    // shows no derivation.
    sp<CameraModule> module = wrap(0x205);

    camera_info_t info;
    // Stops the test on failure, since info would otherwise be read without having been filled in.
    ASSERT_EQ(module->getCameraInfo(0, &info), 0);
    const camera_metadata_t* chars = info.static_camera_characteristics;
    for (const TestEntry& entry : c.expected) {
        // valuesOf returns an optional, so a missing tag shows up as a failed comparison instead
        // of a read of absent data.
        EXPECT_EQ(valuesOf(chars, entry.tag), entry.values) << std::hex << "tag 0x" << entry.tag;
    }
    for (uint32_t tag : c.absent) {
        EXPECT_FALSE(valuesOf(chars, tag).has_value()) << std::hex << "tag 0x" << tag;
    }
    if (c.unchanged) {
        EXPECT_TRUE(sameEntries(chars, camera.buffer));
    }
}

// The control mode order is fixed: AUTO (1), then USE_SCENE_MODE (2), then OFF (0). Scene modes
// {0, 1} with OFF in all three lists give {1, 2, 0}; when AF lists only 1, OFF is left out and {1}
// remains. Key lists are appended to without looking for duplicates, so a list already holding
// 0x10027 ends up with it twice. Control keys come before the raw ones, 0xe001e and 0x10027.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeriveKeysTest,
    ::testing::Values(
        // Control modes: AUTO, USE_SCENE_MODE for a real scene mode, OFF when AE,
        // AF and AWB all list OFF.
        DeriveCase{
            "Device32SceneDisabledAllManual",
            0x302,
            {{kSceneModes, {0}}, {kAeModes, {1, 0}}, {kAfModes, {0, 1}}, {kAwbModes, {1, 0}}},
            {{kControlModes, {1, 0}}, {kAeLock, {1}}, {kAwbLock, {1}}},
            {},
            false},
        DeriveCase{"Device32SceneDisabledNoManualAf",
                   0x302,
                   {{kSceneModes, {0}}, {kAeModes, {0}}, {kAfModes, {1}}, {kAwbModes, {0}}},
                   {{kControlModes, {1}}},
                   {},
                   false},
        DeriveCase{"Device32SceneModesAllManual",
                   0x302,
                   {{kSceneModes, {0, 1}}, {kAeModes, {0}}, {kAfModes, {0}}, {kAwbModes, {0}}},
                   {{kControlModes, {1, 2, 0}}},
                   {},
                   false},
        DeriveCase{"Device32OneRealSceneMode",
                   0x302,
                   {{kSceneModes, {1}}},
                   {{kControlModes, {1, 2}}},
                   {},
                   false},
        // Without the shading mode request key; every key list was absent.
        DeriveCase{"Device30Minimal",
                   0x300,
                   {{kAeModes, {0}}},
                   {{kControlModes, {1}},
                    {kShadingModes, {1, 2}},
                    {kMapModes, {0}},
                    {kCharKeys, kControlKeys}},
                   {kRequestKeys, kResultKeys, kHighSpeed},
                   false},
        DeriveCase{"Device32LensShading",
                   0x302,
                   {{kRequestKeys, {0x100000}}},
                   {{kShadingModes, {1, 2, 0}}, {kMapModes, {0, 1}}, {kRequestKeys, {0x100000}}},
                   {},
                   false},
        // A trailing incomplete group is dropped; the tag is listed in no key list.
        DeriveCase{"Device32HighSpeedBatchSize",
                   0x302,
                   {{kHighSpeed, {640, 480, 120, 120, 1280, 720}}, {kCharKeys, {5}}},
                   {{kHighSpeed, {640, 480, 120, 120, 1}}, {kCharKeys, concat({5}, kControlKeys)}},
                   {},
                   false},
        // Every complete group is rebuilt, the last one included.
        DeriveCase{"Device32HighSpeedOneGroup",
                   0x302,
                   {{kHighSpeed, {640, 480, 120, 120}}, {kCharKeys, {5}}},
                   {{kHighSpeed, {640, 480, 120, 120, 1}}, {kCharKeys, concat({5}, kControlKeys)}},
                   {},
                   false},
        DeriveCase{"Device32HighSpeedTwoGroups",
                   0x302,
                   {{kHighSpeed, {640, 480, 120, 120, 1280, 720, 60, 240}}, {kCharKeys, {5}}},
                   {{kHighSpeed, {640, 480, 120, 120, 1, 1280, 720, 60, 240, 1}},
                    {kCharKeys, concat({5}, kControlKeys)}},
                   {},
                   false},
        DeriveCase{"Device32RawOpaqueKeysAfterControlKeys",
                   0x302,
                   {{kStreamConfigs, {0x24, 20, 10, 0}}},
                   {{kCharKeys, concat(kControlKeys, {0xe001e, 0x10027})}},
                   {},
                   false},
        DeriveCase{"Device33RawOpaqueOutput",
                   0x303,
                   {{kStreamConfigs, {0x24, 20, 10, 0}}},
                   {{kOpaqueRawSize, {20, 10, 400}},
                    {kBoostRange, {100, 100}},
                    {kCharKeys, {0xe001e, 0x10027}},
                    {kRequestKeys, {0x10028}},
                    {kResultKeys, {0x10028}}},
                   {kAeLock, kControlModes, kShadingModes},
                   false},
        // Input configurations and opaque sizes in configuration order.
        DeriveCase{"Device31RawOpaqueSizes",
                   0x301,
                   {{kStreamConfigs,
                     {0x24, 20, 10, 0, 0x24, 4000, 3000, 1, 0x22, 64, 48, 0, 0x24, 640, 480, 0}}},
                   {{kOpaqueRawSize, {20, 10, 400, 640, 480, 614400}}},
                   {},
                   false},
        DeriveCase{"Device33InputOnlyRaw16",
                   0x303,
                   {{kStreamConfigs, {0x20, 20, 10, 1}}},
                   {},
                   {kBoostRange, kCharKeys},
                   true},
        DeriveCase{"Device33IncompleteConfiguration",
                   0x303,
                   {{kStreamConfigs, {0x24, 20, 10}}},
                   {},
                   {kOpaqueRawSize},
                   true},
        DeriveCase{"Device33BoostRangeListed",
                   0x303,
                   {{kStreamConfigs, {0x25, 20, 10, 0}}, {kBoostRange, {200, 300}}},
                   {{kBoostRange, {200, 300}}},
                   {},
                   true},
        DeriveCase{"Device33OpaqueSizeListed",
                   0x303,
                   {{kStreamConfigs, {0x24, 20, 10, 0}}, {kOpaqueRawSize, {1, 2, 3}}},
                   {{kOpaqueRawSize, {1, 2, 3}}, {kBoostRange, {100, 100}}, {kCharKeys, {0x10027}}},
                   {},
                   false},
        DeriveCase{"Device33KeysAppendedAgain",
                   0x303,
                   {{kStreamConfigs, {0x26, 8, 8, 0}},
                    {kCharKeys, {0x10027}},
                    {kRequestKeys, {0x10028}},
                    {kResultKeys, {0x10028}}},
                   {{kCharKeys, {0x10027, 0x10027}},
                    {kRequestKeys, {0x10028, 0x10028}},
                    {kResultKeys, {0x10028, 0x10028}}},
                   {},
                   false},
        DeriveCase{"Device34LeftAsCopied",
                   0x304,
                   {{kSceneModes, {0, 1}}, {kStreamConfigs, {0x24, 20, 10, 0}}},
                   {},
                   {kControlModes, kOpaqueRawSize},
                   true}),
    [](const ::testing::TestParamInfo<DeriveCase>& info) { return info.param.name; });

// ---- Logical multi-camera detection ----------------------------------------

struct LogicalCase {
    const char* name;
    // Value 11 is what makes a camera logical: the cases containing it expect true, and {0, 1, 6}
    // expects false even though ids are present.
    std::vector<int64_t> capabilities;  // empty: entry absent
    // Separates a missing id entry from one with no values. Both still count as logical and add no
    // id.
    bool hasIds;
    // Holds NUL bytes, so the cases pass an explicit length; without it the string would end at
    // the first NUL. The literals are split after "\0" because a digit right behind it would be
    // read as part of the octal escape.
    std::string ids;
    bool logical;
    std::unordered_set<std::string> idsAfter;  // the set started as {"x"}
};

void PrintTo(const LogicalCase& c, std::ostream* os) {
    *os << c.name;
}

// Needs no fake module, because isLogicalMultiCamera is static and works on the metadata it is
// given.
class LogicalMultiCameraTest : public ::testing::TestWithParam<LogicalCase> {};

// An id is taken only when a NUL closes it, and empty ones are skipped. The bytes 2, NUL, NUL, 3
// therefore give just "2": the second NUL closes an empty id and the 3 is never closed.
TEST_P(LogicalMultiCameraTest, SplitsTheIdsAtNuls) {
    const LogicalCase& c = GetParam();
    std::vector<TestEntry> entries;
    if (!c.capabilities.empty()) {
        entries.push_back({ANDROID_REQUEST_AVAILABLE_CAPABILITIES, c.capabilities});
    }
    if (c.hasIds) {
        // Copying by iterator keeps the embedded NULs, one metadata value per byte.
        entries.push_back({ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS,
                           std::vector<int64_t>(c.ids.begin(), c.ids.end())});
    }
    CameraMetadata metadata = buildMetadata(entries);

    // The starting "x" shows that ids are added to the caller's set instead of replacing it, and
    // that the set stays untouched when the answer is false. It also lets DuplicatesCollapse
    // report an id that is already there.
    std::unordered_set<std::string> ids = {"x"};
    EXPECT_EQ(CameraModule::isLogicalMultiCamera(metadata, &ids), c.logical);
    EXPECT_EQ(ids, c.idsAfter);
}

using Ids = std::unordered_set<std::string>;

// Columns: name, capabilities, hasIds, ids, logical, idsAfter.
INSTANTIATE_TEST_SUITE_P(
    Characteristics, LogicalMultiCameraTest,
    ::testing::Values(
        LogicalCase{"TwoIds",
                    {0, 11},
                    true,
                    std::string("2\0"
                                "3\0",
                                4),
                    true,
                    Ids{"x", "2", "3"}},
        LogicalCase{"TextAfterLastNulIgnored",
                    {0, 11},
                    true,
                    std::string("2\0\0"
                                "3",
                                4),
                    true,
                    Ids{"x", "2"}},
        LogicalCase{"LeadingNulAndLongIds",
                    {11},
                    true,
                    std::string("\0"
                                "12\0"
                                "34\0",
                                7),
                    true,
                    Ids{"x", "12", "34"}},
        LogicalCase{"DuplicatesCollapse",
                    {11},
                    true,
                    std::string("x\0"
                                "2\0"
                                "2\0",
                                6),
                    true,
                    Ids{"x", "2"}},
        LogicalCase{"NoIdsEntry", {11}, false, "", true, Ids{"x"}},
        LogicalCase{"EmptyIdsEntry", {11}, true, "", true, Ids{"x"}},
        LogicalCase{"NotLogical", {0, 1, 6}, true, std::string("2\0", 2), false, Ids{"x"}},
        LogicalCase{"NoCapabilities", {}, true, std::string("2\0", 2), false, Ids{"x"}}),
    [](const ::testing::TestParamInfo<LogicalCase>& info) { return info.param.name; });

// The metadata carries capability 11, which would otherwise give true, so the false result comes
// from the null set alone.
TEST(LogicalMultiCameraNullSetTest, IsRefusedWithALogLine) {
    LogCapture log;
    CameraMetadata metadata = buildMetadata({{ANDROID_REQUEST_AVAILABLE_CAPABILITIES, {11}}});
    EXPECT_FALSE(CameraModule::isLogicalMultiCamera(metadata, nullptr));
    // Exactly one matching line is required, so both a silent refusal and a repeated message fail.
    EXPECT_EQ(log.count(kErrorPriority, kModuleTag,
                        "isLogicalMultiCamera: physicalCameraIds must not be null"),
              1u);
}

}  // namespace
}  // namespace camdev34::test
