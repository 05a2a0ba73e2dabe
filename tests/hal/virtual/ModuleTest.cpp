// SPDX-License-Identifier: Apache-2.0
// The module entries of the virtual camera: cameras, their characteristics,
// physical cameras, vendor tags, torch and stream combinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hal/virtual/VirtualCameraModule.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "tests/hal/virtual/MetadataValues.h"

namespace camdev34::test {
namespace {

namespace vc = hal::virtualcamera;

// Exercises the virtual camera through the global module record HMI, calling its entries as a
// camera service would and comparing return codes, metadata and callbacks with fixed expectations.
// The fixture runs init before each test body. Ids 0 and 1 are answered by get_camera_info, while
// 2 and 3 are physical cameras behind get_physical_camera_info, and each entry refuses the other's
// ids. Most checks read a characteristics buffer through valuesOf, and hasConfiguration searches
// its stream list for an output entry. The torch test alone gathers its results in a global list,
// filled by a callback.
bool hasConfiguration(const camera_metadata_t* metadata, int32_t format, int32_t width,
                      int32_t height) {
    const std::vector<int32_t> configs =
        valuesOf<int32_t>(metadata, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS);
    // The list is flat, four values an entry: format, width, height, direction. Testing i + 3
    // keeps the last read in bounds, so 8 values give entries at 0 and 4, while 6 values give only
    // the one at 0. An absent tag yields an empty list and no pass through the loop.
    for (size_t i = 0; i + 3 < configs.size(); i += 4) {
        if (configs[i] == format && configs[i + 1] == width && configs[i + 2] == height &&
            configs[i + 3] == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT) {
            return true;
        }
    }
    return false;
}

class ModuleTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. HMI is one global record, so when
    // several tests share a process init is called on it repeatedly and has to return 0 each time.
    void SetUp() override { ASSERT_EQ(0, HMI.init()); }

    // Uses EXPECT because ASSERT needs a function returning void. A failed lookup therefore
    // doesn't stop the caller; info starts zeroed, so a call that leaves it untouched gives null.
    // The tests never free the returned buffer.
    const camera_metadata_t* characteristicsOf(int id) {
        camera_info_t info{};
        EXPECT_EQ(0, HMI.get_camera_info(id, &info));
        return info.static_camera_characteristics;
    }
};

TEST_F(ModuleTest, RecordDescribesACameraModuleOfApi25) {
    EXPECT_EQ(HARDWARE_MODULE_TAG, HMI.common.tag);
    EXPECT_EQ(CAMERA_MODULE_API_VERSION_2_5, HMI.common.module_api_version);
    EXPECT_STREQ(CAMERA_HARDWARE_MODULE_ID, HMI.common.id);
    ASSERT_NE(nullptr, HMI.common.methods);
    // Casting the differently typed function pointers to one pointer type lets a single loop check
    // them all.
    for (const void* entry : {reinterpret_cast<const void*>(HMI.common.methods->open),
                              reinterpret_cast<const void*>(HMI.get_number_of_cameras),
                              reinterpret_cast<const void*>(HMI.get_camera_info),
                              reinterpret_cast<const void*>(HMI.set_callbacks),
                              reinterpret_cast<const void*>(HMI.get_vendor_tag_ops),
                              reinterpret_cast<const void*>(HMI.set_torch_mode),
                              reinterpret_cast<const void*>(HMI.init),
                              reinterpret_cast<const void*>(HMI.get_physical_camera_info),
                              reinterpret_cast<const void*>(HMI.is_stream_combination_supported),
                              reinterpret_cast<const void*>(HMI.notify_device_state_change)}) {
        EXPECT_NE(nullptr, entry);
    }
    // Physical cameras 2 and 3 are not counted.
    EXPECT_EQ(2, HMI.get_number_of_cameras());
}

TEST_F(ModuleTest, CameraInfoGivesVersionsFacingAndCharacteristics) {
    camera_info_t info{};
    ASSERT_EQ(0, HMI.get_camera_info(0, &info));
    EXPECT_EQ(CAMERA_DEVICE_API_VERSION_3_5, info.device_version);
    EXPECT_EQ(CAMERA_FACING_BACK, info.facing);
    ASSERT_NE(nullptr, info.static_camera_characteristics);
    // The null argument is the expected size, which leaves the structure check without a size to
    // compare against.
    EXPECT_EQ(0, validate_camera_metadata_structure(info.static_camera_characteristics, nullptr));

    // The same info is filled again, so the ASSERT matters: going on after a failure could compare
    // values left from camera 0.
    ASSERT_EQ(0, HMI.get_camera_info(1, &info));
    EXPECT_EQ(CAMERA_DEVICE_API_VERSION_3_2, info.device_version);
    EXPECT_EQ(CAMERA_FACING_FRONT, info.facing);

    // Physical cameras are reached through get_physical_camera_info only.
    for (int id : {-1, 2, 3, 4}) {
        // Covers an id below the range, both physical ids and the first id past them.
        EXPECT_EQ(-EINVAL, HMI.get_camera_info(id, &info)) << id;
    }
    EXPECT_EQ(-EINVAL, HMI.get_camera_info(0, nullptr));
}

TEST_F(ModuleTest, LogicalCameraListsItsPhysicalCamerasAndCapabilities) {
    const camera_metadata_t* back = characteristicsOf(0);
    // Whole vectors are compared, so the order of the capabilities counts as well as their
    // presence.
    EXPECT_EQ((std::vector<uint8_t>{0, 3, 9, 11}),
              valuesOf<uint8_t>(back, ANDROID_REQUEST_AVAILABLE_CAPABILITIES));
    // The ids are packed as consecutive strings, each ended by a zero byte: "2" then "3" takes
    // four bytes.
    EXPECT_EQ((std::vector<uint8_t>{'2', 0, '3', 0}),
              valuesOf<uint8_t>(back, ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS));
    EXPECT_EQ(std::vector<int32_t>{2},
              valuesOf<int32_t>(back, ANDROID_REQUEST_PARTIAL_RESULT_COUNT));
    EXPECT_EQ((std::vector<uint8_t>{ANDROID_FLASH_INFO_AVAILABLE_FALSE}),
              valuesOf<uint8_t>(back, ANDROID_FLASH_INFO_AVAILABLE));

    const camera_metadata_t* front = characteristicsOf(1);
    EXPECT_EQ(std::vector<uint8_t>{0},
              valuesOf<uint8_t>(front, ANDROID_REQUEST_AVAILABLE_CAPABILITIES));
    // valuesOf gives an empty vector for a missing tag and also for one of another type, so this
    // check accepts either.
    EXPECT_TRUE(valuesOf<uint8_t>(front, ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS).empty());
    EXPECT_EQ((std::vector<uint8_t>{ANDROID_FLASH_INFO_AVAILABLE_TRUE}),
              valuesOf<uint8_t>(front, ANDROID_FLASH_INFO_AVAILABLE));
    // A 3.2 device leaves the lock and control-mode lists to the module wrapper.
    EXPECT_TRUE(valuesOf<uint8_t>(front, ANDROID_CONTROL_AE_LOCK_AVAILABLE).empty());
    EXPECT_FALSE(valuesOf<uint8_t>(back, ANDROID_CONTROL_AE_LOCK_AVAILABLE).empty());
}

// One row of the table below; listed is the answer hasConfiguration must give for the other four
// fields.
struct StreamCase {
    int camera;
    int32_t format;
    int32_t width;
    int32_t height;
    bool listed;
};

TEST_F(ModuleTest, StreamConfigurationsListEachCamerasSizes) {
    // Columns: camera, format, width, height, listed.
    const StreamCase cases[] = {
        {0, HAL_PIXEL_FORMAT_YCbCr_420_888, 1280, 720, true},
        {0, HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, 640, 480, true},
        {0, HAL_PIXEL_FORMAT_BLOB, 1280, 720, true},
        {0, HAL_PIXEL_FORMAT_RAW16, 1280, 720, true},
        {0, HAL_PIXEL_FORMAT_BLOB, 320, 240, false},
        {1, HAL_PIXEL_FORMAT_YCbCr_420_888, 176, 144, true},
        {1, HAL_PIXEL_FORMAT_BLOB, 640, 480, true},
        {1, HAL_PIXEL_FORMAT_RAW16, 640, 480, false},
        {1, HAL_PIXEL_FORMAT_YCbCr_420_888, 1280, 720, false},
    };
    // Rows that expect false pin down the pairing of format and size: camera 1 lists 640x480 for
    // BLOB but not for RAW16, so a check of sizes alone would not do.
    for (const StreamCase& c : cases) {
        const camera_metadata_t* chars = characteristicsOf(c.camera);
        EXPECT_EQ(c.listed, hasConfiguration(chars, c.format, c.width, c.height))
            << "camera " << c.camera << " format " << c.format << " " << c.width << "x" << c.height;
    }
    // Every listed size has a minimum frame duration: quadruples of the same count.
    for (int id : {0, 1}) {
        // Only the number of values is needed, so the entry is read directly rather than copied
        // through valuesOf. Both lists use four values for each configuration, so 5 configurations
        // would give 20 in each. The sizes themselves are not matched up.
        camera_metadata_ro_entry_t durations{};
        ASSERT_EQ(0, find_camera_metadata_ro_entry(characteristicsOf(id),
                                                   ANDROID_SCALER_AVAILABLE_MIN_FRAME_DURATIONS,
                                                   &durations));
        EXPECT_EQ(
            valuesOf<int32_t>(characteristicsOf(id), ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS)
                .size(),
            durations.count);
    }
}

TEST_F(ModuleTest, OnlyTheBackCameraOffersHighSpeedVideo) {
    // Width, height, fps min, fps max, batch size max.
    EXPECT_EQ((std::vector<int32_t>{640, 480, 120, 120, 4}),
              valuesOf<int32_t>(characteristicsOf(0),
                                ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS));
    EXPECT_TRUE(valuesOf<int32_t>(characteristicsOf(1),
                                  ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS)
                    .empty());
    // The physical cameras behind camera 0 must not advertise its high speed mode, neither as a
    // configuration list nor as a capability.
    for (int id : {2, 3}) {
        camera_metadata_t* physical = nullptr;
        ASSERT_EQ(0, HMI.get_physical_camera_info(id, &physical));
        EXPECT_TRUE(
            valuesOf<int32_t>(physical, ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS)
                .empty())
            << id;
        const std::vector<uint8_t> capabilities =
            valuesOf<uint8_t>(physical, ANDROID_REQUEST_AVAILABLE_CAPABILITIES);
        EXPECT_EQ(capabilities.end(),
                  std::find(capabilities.begin(), capabilities.end(),
                            ANDROID_REQUEST_AVAILABLE_CAPABILITIES_CONSTRAINED_HIGH_SPEED_VIDEO))
            << id;
    }
}

TEST_F(ModuleTest, CharacteristicsKeysListExactlyTheEntriesPresent) {
    // Ids 2 and 3 are appended in order after 0 and 1, so an index in this vector equals the
    // camera id that the failure messages print.
    std::vector<const camera_metadata_t*> cameras = {characteristicsOf(0), characteristicsOf(1)};
    for (int id : {2, 3}) {
        camera_metadata_t* physical = nullptr;
        ASSERT_EQ(0, HMI.get_physical_camera_info(id, &physical));
        cameras.push_back(physical);
    }
    for (size_t camera = 0; camera < cameras.size(); ++camera) {
        const camera_metadata_t* chars = cameras[camera];
        const std::vector<int32_t> listed =
            valuesOf<int32_t>(chars, ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS);
        std::set<uint32_t> present;
        // Walks the entries by index to collect what the buffer really holds. That includes the
        // key list's own tag, so the list has to name itself.
        for (size_t i = 0; i < get_camera_metadata_entry_count(chars); ++i) {
            camera_metadata_ro_entry_t entry{};
            ASSERT_EQ(0, get_camera_metadata_ro_entry(chars, i, &entry));
            present.insert(entry.tag);
        }
        // Converting the listed values to uint32_t restores tags with the top bit set, such as
        // vendor tags, which are negative as int32_t.
        EXPECT_EQ(present, std::set<uint32_t>(listed.begin(), listed.end())) << "camera " << camera;
        // The sets hide repeats, so sizes are compared too: entries {A, B} against the list {A, B,
        // B} pass the set check but fail here as 2 against 3.
        EXPECT_EQ(present.size(), listed.size()) << "camera " << camera << " lists a key twice";
    }
    const std::vector<int32_t> back =
        valuesOf<int32_t>(cameras[0], ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS);
    // The set comparison would also pass if both the entry and its key were gone, so this key is
    // required by name.
    EXPECT_NE(back.end(), std::find(back.begin(), back.end(),
                                    ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS));
}

TEST_F(ModuleTest, PhysicalCamerasHaveCharacteristicsOfTheirOwn) {
    camera_metadata_t* wide = nullptr;
    camera_metadata_t* tele = nullptr;
    ASSERT_EQ(0, HMI.get_physical_camera_info(2, &wide));
    ASSERT_EQ(0, HMI.get_physical_camera_info(3, &tele));
    EXPECT_EQ((std::vector<int32_t>{1280, 720}),
              valuesOf<int32_t>(wide, ANDROID_SENSOR_INFO_PIXEL_ARRAY_SIZE));
    EXPECT_EQ((std::vector<int32_t>{640, 480}),
              valuesOf<int32_t>(tele, ANDROID_SENSOR_INFO_PIXEL_ARRAY_SIZE));
    // The second physical camera has its own stream list: it offers RAW16 at its 640x480 array
    // size but not the 1280x720 of the first.
    EXPECT_TRUE(hasConfiguration(tele, HAL_PIXEL_FORMAT_RAW16, 640, 480));
    EXPECT_FALSE(hasConfiguration(tele, HAL_PIXEL_FORMAT_YCbCr_420_888, 1280, 720));
    // The same buffer every time: the module keeps it.
    camera_metadata_t* again = nullptr;
    ASSERT_EQ(0, HMI.get_physical_camera_info(2, &again));
    EXPECT_EQ(wide, again);
    // The mirror image of get_camera_info: ids 0 and 1, valid there, are refused here.
    for (int id : {0, 1, 4, -1}) {
        camera_metadata_t* none = nullptr;
        EXPECT_EQ(-EINVAL, HMI.get_physical_camera_info(id, &none)) << id;
    }
    EXPECT_EQ(-EINVAL, HMI.get_physical_camera_info(2, nullptr));
}

TEST_F(ModuleTest, VendorTagOpsDescribeEveryTag) {
    vendor_tag_ops_t ops{};
    HMI.get_vendor_tag_ops(&ops);
    // Must be an ASSERT: get_all_tags receives no capacity, so a larger count than kVendorTagCount
    // would let it write past the end of tags.
    ASSERT_EQ(static_cast<int>(vc::kVendorTagCount), ops.get_tag_count(&ops));
    std::vector<uint32_t> tags(vc::kVendorTagCount);
    ops.get_all_tags(&ops, tags.data());
    for (uint32_t tag : tags) {
        EXPECT_GE(tag, VENDOR_SECTION_START);
        EXPECT_NE(nullptr, ops.get_tag_name(&ops, tag));
        // TYPE_BYTE is the lowest type value, so this accepts any real type and rejects the -1
        // given for an unknown tag.
        EXPECT_GE(ops.get_tag_type(&ops, tag), TYPE_BYTE);
        // The 21 characters compared include the final dot, so a section name needs the whole
        // prefix and may end in anything.
        EXPECT_EQ(0, std::strncmp("com.camdev34.virtual.", ops.get_section_name(&ops, tag), 21));
    }
    EXPECT_STREQ("com.camdev34.virtual.fault",
                 ops.get_section_name(&ops, vc::kTagFaultFailRequest));
    EXPECT_STREQ("frameRate", ops.get_tag_name(&ops, vc::kTagSensorFrameRate));
    EXPECT_EQ(TYPE_INT32, ops.get_tag_type(&ops, vc::kTagSensorFrameRate));
    // Unknown tags are reported, not fatal: a null name for the end marker of a section, and type
    // -1 for an id outside the sections in use.
    EXPECT_EQ(nullptr, ops.get_tag_name(&ops, vc::kTagSensorEnd));
    EXPECT_EQ(-1, ops.get_tag_type(&ops, VENDOR_SECTION_START + 0x50000));
    // After init the process knows their types, so metadata can carry them.
    EXPECT_EQ(TYPE_FLOAT, get_camera_metadata_tag_type(vc::kTagSensorTemperature));
}

// The id is a std::string, so an event keeps its own copy of the text after the callback has
// returned.
struct TorchEvent {
    std::string id;
    int status;
};
// Global because onTorch is a plain function with no pointer to the test. It keeps its contents
// between tests, hence the clear before use.
std::vector<TorchEvent> gTorchEvents;

void onTorch(const camera_module_callbacks_t*, const char* id, int status) {
    gTorchEvents.push_back({id, status});
}
void onStatus(const camera_module_callbacks_t*, int, int) {}

TEST_F(ModuleTest, TorchOnlyOnTheCameraWithAFlash) {
    // Static, because a failed ASSERT below would leave the test before the callbacks are
    // unregistered, and the table must outlive that.
    static const camera_module_callbacks_t callbacks = {onStatus, onTorch};
    gTorchEvents.clear();
    ASSERT_EQ(0, HMI.set_callbacks(&callbacks));
    EXPECT_EQ(0, HMI.set_torch_mode("1", true));
    EXPECT_EQ(0, HMI.set_torch_mode("1", false));
    // Camera 0 exists but has no flash, which gives -ENOSYS, unlike the -EINVAL for ids that name
    // no such camera.
    EXPECT_EQ(-ENOSYS, HMI.set_torch_mode("0", true));
    // "1x" must not pass as camera 1, so the whole string has to be a valid id; "2" is a physical
    // camera.
    for (const char* bad : {"2", "9", "", "1x", "-1"}) {
        EXPECT_EQ(-EINVAL, HMI.set_torch_mode(bad, true)) << bad;
    }
    EXPECT_EQ(-EINVAL, HMI.set_torch_mode(nullptr, true));
    // Exactly two events means that registering and the refused calls report nothing. There is no
    // wait, so the callbacks must have run by the time set_torch_mode returns.
    ASSERT_EQ(2u, gTorchEvents.size());
    EXPECT_EQ("1", gTorchEvents[0].id);
    EXPECT_EQ(TORCH_MODE_STATUS_AVAILABLE_ON, gTorchEvents[0].status);
    EXPECT_EQ(TORCH_MODE_STATUS_AVAILABLE_OFF, gTorchEvents[1].status);
    HMI.set_callbacks(nullptr);
}

TEST_F(ModuleTest, StreamCombinationsAreCheckedAgainstTheCamera) {
    // The stream's last field is the physical camera id; null means the stream belongs to the
    // camera itself. The same 640x480 stream on camera 0 is accepted for "3" and refused for "2",
    // so the physical camera named decides, not only the logical one.
    struct Case {
        int camera;
        camera_stream_t stream;
        int expected;
    };
    // Columns: camera, stream, expected.
    const Case cases[] = {
        {0, {CAMERA3_STREAM_OUTPUT, 640, 480, HAL_PIXEL_FORMAT_YCbCr_420_888, 0, 0, 0, nullptr}, 0},
        {0, {CAMERA3_STREAM_OUTPUT, 640, 480, HAL_PIXEL_FORMAT_YCbCr_420_888, 0, 0, 0, "3"}, 0},
        {0,
         {CAMERA3_STREAM_OUTPUT, 640, 480, HAL_PIXEL_FORMAT_YCbCr_420_888, 0, 0, 0, "2"},
         -EINVAL},
        {1, {CAMERA3_STREAM_OUTPUT, 1280, 720, HAL_PIXEL_FORMAT_RAW16, 0, 0, 0, nullptr}, -EINVAL},
        {1,
         {CAMERA3_STREAM_OUTPUT, 640, 480, HAL_PIXEL_FORMAT_YCbCr_420_888, 0, 0, 0, "2"},
         -EINVAL},
        {5,
         {CAMERA3_STREAM_OUTPUT, 640, 480, HAL_PIXEL_FORMAT_YCbCr_420_888, 0, 0, 0, nullptr},
         -EINVAL},
    };
    for (const Case& c : cases) {
        // One stream in operation mode 0, the normal mode. The combination only points at the
        // stream in the table.
        camera_stream_combination_t combination{1, &c.stream, 0};
        EXPECT_EQ(c.expected, HMI.is_stream_combination_supported(c.camera, &combination))
            << "camera " << c.camera << " " << c.stream.width << "x" << c.stream.height;
    }
    EXPECT_EQ(-EINVAL, HMI.is_stream_combination_supported(0, nullptr));
    // Returns nothing to compare, so the test shows only that the call comes back.
    HMI.notify_device_state_change(CAMERA_DEVICE_STATE_FOLDED);
}

}  // namespace
}  // namespace camdev34::test
