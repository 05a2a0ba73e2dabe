// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/FakeHalModule.h"

#include <errno.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace camdev34::test {
namespace {

// Checks the fake camera module through its C entry points: opening devices, camera info, torch,
// vendor tags and state changes. Tests register cameras with fakeHalModule(), call the module as a
// client would, and read the outcome from out parameters or from the module's own records. All of
// them share the one object that fakeHalModule() returns, so it is reset before and after each
// test to keep scripted answers and counters from leaking into the next.
class FakeHalModuleTest : public ::testing::Test {
protected:
    void SetUp() override { fakeHalModule().reset(); }
    void TearDown() override { fakeHalModule().reset(); }

    // Uses the method table of the module's common part, so a test takes the same route as a real
    // open.
    int open(const char* id, hw_device_t** device) {
        camera_module_t* module = fakeHalModule().module();
        return module->common.methods->open(&module->common, id, device);
    }
};

TEST_F(FakeHalModuleTest, OpenAnswersTheDeviceOfTheNamedCameraOnly) {
    FakeHalDevice device0;
    FakeHalDevice device1;
    fakeHalModule().addCamera(0, CAMERA_DEVICE_API_VERSION_3_4, makeCharacteristics({}), &device0);
    fakeHalModule().addCamera(1, CAMERA_DEVICE_API_VERSION_3_5, makeCharacteristics({}), &device1);

    hw_device_t* opened = nullptr;
    ASSERT_EQ(open("1", &opened), 0);
    // Opening hands out the registered device itself, not a wrapper or a copy.
    EXPECT_EQ(opened, device1.common());

    // Ids are whole decimal numbers of cameras that exist.
    for (const char* bad : {"", "2", "1x", " 1", "+1", "-1", "99999999999"}) {
        // Cleared in each round, so a pointer left behind by a failed open would be noticed. The
        // list includes " 1" and "+1", which strtol would accept as 1, and a number too large for
        // 32 bits.
        opened = nullptr;
        EXPECT_EQ(open(bad, &opened), -EINVAL) << "id \"" << bad << "\"";
        EXPECT_EQ(opened, nullptr);
    }
    EXPECT_EQ(open(nullptr, &opened), -EINVAL);
    EXPECT_EQ(open("0", nullptr), -EINVAL);

    // The scripted answer applies even though camera 0 exists and its id is valid.
    fakeHalModule().setOpenResult(-EBUSY);
    EXPECT_EQ(open("0", &opened), -EBUSY);
    EXPECT_EQ(fakeHalModule().openedIds().front(), "1");
}

TEST_F(FakeHalModuleTest, OpenOfAClosedDeviceGivesItBack) {
    FakeHalDevice device;
    fakeHalModule().addCamera(0, CAMERA_DEVICE_API_VERSION_3_4, makeCharacteristics({}), &device);
    hw_device_t* opened = nullptr;
    ASSERT_EQ(open("0", &opened), 0);
    ASSERT_EQ(opened->close(opened), 0);
    // No explicit reopen happens here: opening through the module must itself bring the closed
    // device back into use.
    ASSERT_EQ(open("0", &opened), 0);
    EXPECT_FALSE(device.isClosed());
    EXPECT_EQ(opened->close(opened), 0);
}

TEST_F(FakeHalModuleTest, CameraInfoSurvivesReplacingTheCamera) {
    FakeHalDevice device;
    CharacteristicsOptions options;
    options.partialResultCount = 3;
    options.logicalMultiCamera = true;
    options.physicalCameraIds = {"2", "3"};
    fakeHalModule().addCamera(0, CAMERA_DEVICE_API_VERSION_3_5, makeCharacteristics(options),
                              &device, 70);
    fakeHalModule().setConflictingDevices(0, {"device@3.4/legacy/1"});

    camera_module_t* module = fakeHalModule().module();
    EXPECT_EQ(module->common.module_api_version, CAMERA_MODULE_API_VERSION_2_5);
    EXPECT_EQ(module->get_number_of_cameras(), 1);
    camera_info_t info = {};
    ASSERT_EQ(module->get_camera_info(0, &info), 0);
    EXPECT_EQ(info.facing, CAMERA_FACING_BACK);
    EXPECT_EQ(info.orientation, 90);
    EXPECT_EQ(info.device_version, CAMERA_DEVICE_API_VERSION_3_5);
    // This is the last argument given to addCamera above.
    EXPECT_EQ(info.resource_cost, 70);
    ASSERT_EQ(info.conflicting_devices_length, 1u);
    EXPECT_STREQ(info.conflicting_devices[0], "device@3.4/legacy/1");

    // A client may still hold the first answer's buffer when the camera is replaced.
    fakeHalModule().addCamera(0, CAMERA_DEVICE_API_VERSION_3_4, makeCharacteristics({}), &device);
    camera_metadata_ro_entry_t entry = {};
    // The pointer in info dates from before the replacement, so the module must keep the old
    // buffer alive. Finding the physical ids proves it is the old one's content, as the new camera
    // was given none.
    ASSERT_EQ(find_camera_metadata_ro_entry(info.static_camera_characteristics,
                                            ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, &entry),
              0);
    // Ids are stored one after another, each ending in a null byte. An octal escape takes at most
    // three digits, so the literal is '2', 0, '3', 0, and the explicit length 4 keeps the string
    // from ending at the first null.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data.u8), entry.count),
              std::string("2\0003\000", 4));
    ASSERT_EQ(find_camera_metadata_ro_entry(info.static_camera_characteristics,
                                            ANDROID_REQUEST_AVAILABLE_CAPABILITIES, &entry),
              0);
    EXPECT_EQ(std::vector<uint8_t>(entry.data.u8, entry.data.u8 + entry.count),
              (std::vector<uint8_t>{0, 11}));
    EXPECT_EQ(module->get_camera_info(1, &info), -EINVAL);
}

TEST_F(FakeHalModuleTest, OtherEntriesRecordTheirCalls) {
    camera_module_t* module = fakeHalModule().module();
    fakeHalModule().addPhysicalCamera(2, makeCharacteristics({}));
    camera_metadata_t* physical = nullptr;
    ASSERT_EQ(module->get_physical_camera_info(2, &physical), 0);
    EXPECT_NE(physical, nullptr);
    EXPECT_EQ(module->get_physical_camera_info(3, &physical), -EINVAL);

    fakeHalModule().setTorchResult(-ENOSYS);
    EXPECT_EQ(module->set_torch_mode("0", true), -ENOSYS);
    ASSERT_EQ(fakeHalModule().torchCalls().size(), 1u);
    EXPECT_EQ(fakeHalModule().torchCalls()[0].cameraId, "0");
    EXPECT_TRUE(fakeHalModule().torchCalls()[0].enabled);

    vendor_tag_ops_t ops = {};
    // With no ops set, the caller's zeroed table must stay as it is.
    module->get_vendor_tag_ops(&ops);
    EXPECT_EQ(ops.get_tag_count, nullptr);
    vendor_tag_ops_t given = {};
    // A lambda without captures converts to the plain function pointer that the C struct needs.
    given.get_tag_count = [](const vendor_tag_ops_t*) { return 4; };
    fakeHalModule().setVendorTagOps(given);
    module->get_vendor_tag_ops(&ops);
    ASSERT_NE(ops.get_tag_count, nullptr);
    EXPECT_EQ(ops.get_tag_count(&ops), 4);

    module->notify_device_state_change(CAMERA_DEVICE_STATE_FOLDED);
    EXPECT_EQ(fakeHalModule().lastDeviceState(), uint64_t{CAMERA_DEVICE_STATE_FOLDED});
    EXPECT_EQ(module->init(), 0);
    EXPECT_EQ(fakeHalModule().initCalls(), 1u);
    // One call was made before the ops were set and one after; both count.
    EXPECT_EQ(fakeHalModule().vendorTagOpsCalls(), 2u);

    // reset restores entries that a test cleared to model an older module.
    module->init = nullptr;
    fakeHalModule().reset();
    EXPECT_NE(module->init, nullptr);
    // The earlier init call was counted as 1, so zero here shows that reset clears the counters
    // too.
    EXPECT_EQ(fakeHalModule().initCalls(), 0u);
}

}  // namespace
}  // namespace camdev34::test
