// SPDX-License-Identifier: Apache-2.0
// Modules whose record lacks entries, and a wrapper given no record: every call answers with a
// status and its log line, calls nothing of the module that it lacks, and never crashes.
#include "helper/module/CameraModule.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helper/module/ModuleTestFixture.h"

namespace camdev34::test {
namespace {

using android::BAD_VALUE;
using android::INVALID_OPERATION;
using android::NO_INIT;
using android::sp;
using android::hardware::camera::common::helper::CameraModule;

// A methods table that has no open.
hw_module_methods_t gMethodsWithoutOpen = {nullptr};

// Every entry of the record that is not mandatory.
void clearOptionalEntries(camera_module_t& module) {
    // Left in place are get_number_of_cameras, get_camera_info and common.methods, the entries
    // without which a module is refused.
    module.set_callbacks = nullptr;
    module.get_vendor_tag_ops = nullptr;
    module.open_legacy = nullptr;
    module.set_torch_mode = nullptr;
    module.init = nullptr;
    module.get_physical_camera_info = nullptr;
    module.is_stream_combination_supported = nullptr;
    module.notify_device_state_change = nullptr;
}

// ---- A mandatory entry missing ----------------------------------------------

struct MissingEntryCase {
    const char* name;
    // Applied to a completely filled fake record, so that the refusal can only come from what this
    // removes.
    void (*clear)(camera_module_t& module);
    const char* firstMissing;  // the entry the log lines name
};

void PrintTo(const MissingEntryCase& c, std::ostream* os) {
    *os << c.name;
}

// Entries are looked for in the order get_number_of_cameras, get_camera_info, open, and only the
// first one missing is named. The InfoAndOpen row lacks the last two and expects get_camera_info;
// EmptyRecord lacks all three and expects get_number_of_cameras.
class MissingEntryTest : public CameraModuleTest,
                         public ::testing::WithParamInterface<MissingEntryCase> {
protected:
    // The count, information, version and open calls on the refused module: their answers
    // and, in order, the one line each of them logs.
    void expectCallsRefused(CameraModule& module) {
        const std::string missing = GetParam().firstMissing;
        // The comparison at the end takes the whole list of errors, so lines from earlier steps
        // have to go first.
        log.clear();
        camera_info_t info = {};
        // A marker that a working query would replace with the fake camera's facing.
        info.facing = 77;
        hw_device_t* device = nullptr;
        EXPECT_EQ(module.getNumberOfCameras(), 0);
        EXPECT_EQ(module.getCameraInfo(0, &info), BAD_VALUE);
        EXPECT_EQ(info.facing, 77);  // not written
        // Logs no line under its own name: for a module of API 2.5 the question goes on to
        // getCameraInfo, which is why that line is expected twice below.
        EXPECT_EQ(module.getDeviceVersion(0), BAD_VALUE);
        // open answers -ENODEV (-19) where the information calls answer BAD_VALUE.
        EXPECT_EQ(module.open("0", &device), -19);
        EXPECT_EQ(device, nullptr);
        EXPECT_EQ(errorTexts(log, kModuleTag),
                  (std::vector<std::string>{"6 getNumberOfCameras: module has no " + missing,
                                            "6 getCameraInfo: module has no " + missing,
                                            "6 getCameraInfo: module has no " + missing,
                                            "6 open: module has no " + missing}));
    }
};

TEST_P(MissingEntryTest, ModuleIsRefusedWhetherOrNotInitRan) {
    const MissingEntryCase& c = GetParam();
    FakeModuleState& hal = fakeState();
    hal.numberOfCameras = 2;
    // Camera 0 exists both as a public and as a physical camera, so the fake could answer either
    // question if it were asked.
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    addFakePhysicalCamera(0, kPlainCharacteristics);
    halModule = makeFakeModule(CAMERA_MODULE_API_VERSION_2_5);
    c.clear(halModule);
    sp<CameraModule> module = new CameraModule(&halModule);

    expectCallsRefused(*module);

    // Drops the four lines left by the refused calls, so that init's single line can be compared
    // alone.
    log.clear();
    EXPECT_EQ(module->init(), NO_INIT);
    EXPECT_EQ(errorTexts(log, kModuleTag),
              (std::vector<std::string>{std::string("6 init: module has no ") + c.firstMissing}));

    // The second round shows that the failed init left nothing behind that would change an answer
    // or a log line.
    expectCallsRefused(*module);

    // The count stayed 0: id 0 is not taken for a public camera's.
    camera_metadata_t* physical = nullptr;
    // Ids below the camera count are public and are refused here. Had init stored the fake's count
    // of 2, id 0 would fail; with a count of 0 it passes as a physical id and the module is asked.
    EXPECT_EQ(module->getPhysicalCameraInfo(0, &physical), 0);

    // Nothing that a refused module has was called, its own init included.
    EXPECT_EQ(hal.initCalls, 0);
    EXPECT_EQ(hal.numberOfCamerasCalls, 0);
    EXPECT_EQ(hal.cameraInfoCalls, 0);
    EXPECT_EQ(hal.openCalls, 0);
}

// Columns: name, clear, firstMissing.
INSTANTIATE_TEST_SUITE_P(
    Entries, MissingEntryTest,
    ::testing::Values(
        MissingEntryCase{"NumberOfCameras",
                         [](camera_module_t& m) { m.get_number_of_cameras = nullptr; },
                         "get_number_of_cameras"},
        MissingEntryCase{"CameraInfo", [](camera_module_t& m) { m.get_camera_info = nullptr; },
                         "get_camera_info"},
        MissingEntryCase{
            "Open", [](camera_module_t& m) { m.common.methods = &gMethodsWithoutOpen; }, "open"},
        MissingEntryCase{"Methods", [](camera_module_t& m) { m.common.methods = nullptr; }, "open"},
        MissingEntryCase{"InfoAndOpen",
                         [](camera_module_t& m) {
                             m.get_camera_info = nullptr;
                             m.common.methods = nullptr;
                         },
                         "get_camera_info"},
        // Only the physical camera query is left, for the count to be seen through.
        MissingEntryCase{"EmptyRecord",
                         [](camera_module_t& m) {
                             m = camera_module_t{};
                             // Emptying the record also cleared its version. Below 2.5
                             // getPhysicalCameraInfo would answer NO_INIT, and below 2.0
                             // getDeviceVersion would log under its own name, so the shared
                             // expectations need 2.5 back.
                             m.common.module_api_version = CAMERA_MODULE_API_VERSION_2_5;
                             m.get_physical_camera_info =
                                 makeFakeModule(0x205).get_physical_camera_info;
                         },
                         "get_number_of_cameras"}),
    [](const ::testing::TestParamInfo<MissingEntryCase>& info) { return info.param.name; });

TEST_F(CameraModuleTest, ModuleBeforeApi20WithoutCameraInfoIsRefused) {
    // 0x1ff is the highest value below API 2.0 (0x200). For such modules getDeviceVersion answers
    // 1.0 without asking the module, but the check for missing entries comes before that shortcut.
    halModule = makeFakeModule(0x1ff);
    halModule.get_camera_info = nullptr;
    sp<CameraModule> module = new CameraModule(&halModule);

    camera_info_t info = {};
    EXPECT_EQ(module->getCameraInfo(0, &info), BAD_VALUE);
    EXPECT_EQ(info.device_version, 0u);  // not made a version 1.0 device
    EXPECT_EQ(module->getDeviceVersion(0), BAD_VALUE);
    EXPECT_EQ(module->getDeviceVersion(0), BAD_VALUE);  // nothing cached
    EXPECT_EQ(errorTexts(log, kModuleTag),
              (std::vector<std::string>{"6 getCameraInfo: module has no get_camera_info",
                                        "6 getDeviceVersion: module has no get_camera_info",
                                        "6 getDeviceVersion: module has no get_camera_info"}));
    EXPECT_EQ(fakeState().cameraInfoCalls, 0);
}

// ---- Mandatory entries only ---------------------------------------------------

struct OptionalCase {
    uint16_t apiVersion;
    // 0 below API 2.1, where setCallbacks has nothing to do, and INVALID_OPERATION from 2.1 on,
    // where the entry is expected.
    int callbacksStatus;
    // NO_INIT below API 2.5, where the version is refused; BAD_VALUE at 2.5, where the version
    // suffices but the entry is null.
    int physicalStatus;
    std::vector<std::string> lines;  // every line logged, in call order
};

void PrintTo(const OptionalCase& c, std::ostream* os) {
    *os << "module API 0x" << std::hex << c.apiVersion;
}

class OptionalEntriesTest : public CameraModuleTest,
                            public ::testing::WithParamInterface<OptionalCase> {};

// The calls run in a fixed order because their log lines are compared as one list. For 0x204 that
// order gives setCallbacks, openLegacy, isSetTorchModeSupported and getPhysicalCameraInfo; moving
// a call that logs means reordering the rows.
TEST_P(OptionalEntriesTest, ModuleWithOnlyMandatoryEntriesWorks) {
    const OptionalCase& c = GetParam();
    FakeModuleState& hal = fakeState();
    hal.numberOfCameras = 1;
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    halModule = makeFakeModule(c.apiVersion);
    clearOptionalEntries(halModule);
    sp<CameraModule> module = new CameraModule(&halModule);

    // init succeeds without an init entry even for API 2.4 and 2.5, whose modules have it called
    // when it is there.
    EXPECT_EQ(module->init(), 0);
    EXPECT_EQ(module->getNumberOfCameras(), 1);
    camera_info_t info = {};
    EXPECT_EQ(module->getCameraInfo(0, &info), 0);
    EXPECT_EQ(info.facing, CAMERA_FACING_FRONT);
    hw_device_t* device = nullptr;
    EXPECT_EQ(module->open("0", &device), 0);
    EXPECT_EQ(hal.openCalls, 1);

    camera_module_callbacks_t callbacks = {};
    EXPECT_EQ(module->setCallbacks(&callbacks), c.callbacksStatus);
    EXPECT_FALSE(module->isOpenLegacyDefined());
    EXPECT_EQ(module->openLegacy("0", CAMERA_DEVICE_API_VERSION_1_0, &device), INVALID_OPERATION);
    // Logs from API 2.4 on, where the entry is expected, and is silent below that. setTorchMode
    // fails without a line for every version.
    EXPECT_FALSE(module->isSetTorchModeSupported());
    EXPECT_EQ(module->setTorchMode("0", true), INVALID_OPERATION);
    EXPECT_EQ(module->isStreamCombinationSupported(0, nullptr), INVALID_OPERATION);
    EXPECT_FALSE(module->isVendorTagDefined());
    vendor_tag_ops_t ops;
    // Filled with a non-zero pattern so that any write shows, even one that only stores null
    // pointers.
    memset(&ops, 0xab, sizeof(ops));
    vendor_tag_ops_t before = ops;
    module->getVendorTagOps(&ops);
    EXPECT_EQ(memcmp(&ops, &before, sizeof(ops)), 0);
    camera_metadata_t* physical = nullptr;
    // With one public camera, 1 is the lowest id that can be physical, so a failure comes from the
    // version or the missing entry and not from the id.
    EXPECT_EQ(module->getPhysicalCameraInfo(1, &physical), c.physicalStatus);
    module->notifyDeviceStateChange(1);

    EXPECT_EQ(errorTexts(log, kModuleTag), c.lines);
}

const char kNoOpenLegacy[] = "6 openLegacy: module has no open_legacy";
const char kNoCallbacks[] = "6 setCallbacks: module has no set_callbacks";
const char kNoTorch[] = "6 isSetTorchModeSupported: Module 2.4 device must support set torch API!";
const char kPhysicalBefore25[] =
    "6 getPhysicalCameraInfo: Module version must be at least 2.5 to handle getPhysicalCameraInfo";
// Compared word for word, so the text has to keep get_physical_camera although the entry is
// get_physical_camera_info.
const char kNoPhysical[] =
    "6 getPhysicalCameraInfo: get_physical_camera is NULL for module version 2.5";

// Columns: apiVersion, callbacksStatus, physicalStatus, lines.
INSTANTIATE_TEST_SUITE_P(
    ModuleVersions, OptionalEntriesTest,
    ::testing::Values(
        OptionalCase{0x1ff, 0, NO_INIT, {kNoOpenLegacy, kPhysicalBefore25}},
        OptionalCase{0x200, 0, NO_INIT, {kNoOpenLegacy, kPhysicalBefore25}},
        OptionalCase{
            0x201, INVALID_OPERATION, NO_INIT, {kNoCallbacks, kNoOpenLegacy, kPhysicalBefore25}},
        OptionalCase{
            0x203, INVALID_OPERATION, NO_INIT, {kNoCallbacks, kNoOpenLegacy, kPhysicalBefore25}},
        OptionalCase{0x204,
                     INVALID_OPERATION,
                     NO_INIT,
                     {kNoCallbacks, kNoOpenLegacy, kNoTorch, kPhysicalBefore25}},
        OptionalCase{0x205,
                     INVALID_OPERATION,
                     BAD_VALUE,
                     {kNoCallbacks, kNoOpenLegacy, kNoTorch, kNoPhysical}}),
    [](const ::testing::TestParamInfo<OptionalCase>& info) {
        // "Api", at most four hex digits and the terminator take 8 bytes; 0x1ff becomes "Api1ff".
        char name[16];
        snprintf(name, sizeof(name), "Api%x", info.param.apiVersion);
        return std::string(name);
    });

// ---- No record at all ---------------------------------------------------------

TEST_F(CameraModuleTest, WrapperWithoutModuleAnswersEveryCall) {
    // A null record is accepted and logged once here. Afterwards the wrapper answers as for a
    // record of version 0 with no entries.
    sp<CameraModule> module = new CameraModule(nullptr);
    EXPECT_EQ(
        errorTexts(log, kModuleTag),
        (std::vector<std::string>{"6 CameraModule: camera hardware module must not be null"}));
    log.clear();

    EXPECT_EQ(module->init(), NO_INIT);
    EXPECT_EQ(module->getNumberOfCameras(), 0);
    camera_info_t info = {};
    EXPECT_EQ(module->getCameraInfo(0, &info), BAD_VALUE);
    EXPECT_EQ(module->getDeviceVersion(0), BAD_VALUE);
    hw_device_t* device = nullptr;
    EXPECT_EQ(module->open("0", &device), -19);
    // Unlike open, which answers -ENODEV, a missing open_legacy is reported as INVALID_OPERATION.
    EXPECT_EQ(module->openLegacy("0", CAMERA_DEVICE_API_VERSION_1_0, &device), INVALID_OPERATION);
    EXPECT_EQ(device, nullptr);
    camera_metadata_t* physical = nullptr;
    EXPECT_EQ(module->getPhysicalCameraInfo(0, &physical), NO_INIT);
    // Removal asks for the device version first, which is where the last getDeviceVersion line in
    // the list below comes from.
    module->removeCamera(0);

    // Calls that find nothing to do answer as for a module of no version and no entries.
    EXPECT_EQ(module->setCallbacks(nullptr), 0);
    EXPECT_FALSE(module->isOpenLegacyDefined());
    EXPECT_FALSE(module->isSetTorchModeSupported());
    EXPECT_EQ(module->setTorchMode("0", true), INVALID_OPERATION);
    EXPECT_EQ(module->isStreamCombinationSupported(0, nullptr), INVALID_OPERATION);
    EXPECT_FALSE(module->isVendorTagDefined());
    vendor_tag_ops_t ops = {};
    module->getVendorTagOps(&ops);
    EXPECT_EQ(ops.get_tag_count, nullptr);
    module->notifyDeviceStateChange(1);
    EXPECT_EQ(module->getModuleApiVersion(), 0);
    EXPECT_EQ(module->getHalApiVersion(), 0);
    EXPECT_EQ(module->getModuleName(), nullptr);
    EXPECT_EQ(module->getModuleAuthor(), nullptr);
    EXPECT_EQ(module->getDso(), nullptr);

    // With no entries at all, the first mandatory one is named each time. getDeviceVersion logs
    // under its own name here because version 0 lies below API 2.0.
    const std::string missing = "module has no get_number_of_cameras";
    EXPECT_EQ(
        errorTexts(log, kModuleTag),
        (std::vector<std::string>{"6 init: " + missing, "6 getNumberOfCameras: " + missing,
                                  "6 getCameraInfo: " + missing, "6 getDeviceVersion: " + missing,
                                  "6 open: " + missing, "6 openLegacy: module has no open_legacy",
                                  kPhysicalBefore25, "6 getDeviceVersion: " + missing}));
}

}  // namespace
}  // namespace camdev34::test
