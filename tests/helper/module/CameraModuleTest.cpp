// SPDX-License-Identifier: Apache-2.0
#include "helper/module/CameraModule.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helper/module/ModuleTestFixture.h"
#include "tests/support/MetadataBytes.h"

namespace camdev34::test {
namespace {

using android::NO_INIT;
using android::NO_MEMORY;
using android::sp;
using android::hardware::camera::common::helper::CameraModule;

// Checks what the CameraModule wrapper adds to a module's own calls: version gates, filtered open
// errors, cached metadata copies and device versions, and the dropping of cached entries when a
// camera is removed. The fixture tests set up a shared fake module state, wrap a record of a
// chosen API version and compare statuses, log lines and the counts of calls that reached the
// fake. Those counts make caching visible, as a cached answer leaves them unchanged. init has to
// run before public ids can be told from physical ones, because it reads the camera count that
// separates them.
constexpr int kHalFailure = -5;

// A logical camera's characteristics listing the given NUL-terminated ids.
std::vector<TestEntry> logicalCharacteristics(const std::string& ids) {
    // The ids are stored one value per character, terminators included: "2" and "3" become 50, 0,
    // 51, 0.
    return {
        {ANDROID_REQUEST_AVAILABLE_CAPABILITIES, {0, 11}},
        {ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, std::vector<int64_t>(ids.begin(), ids.end())}};
}

// ---- Version gates and pass-through calls ---------------------------------

struct GateCase {
    // The major version is in the high byte and the minor in the low one: 0x205 is 2.5, and 0x1ff
    // lies just below 2.0.
    uint16_t apiVersion;
    bool initCalled;
    bool callbacksCalled;
    bool torchSupported;
    int physicalStatus;
    bool stateNotified;
    bool openLegacyDefined;
};

void PrintTo(const GateCase& c, std::ostream* os) {
    *os << "module API 0x" << std::hex << c.apiVersion;
}

class VersionGateTest : public CameraModuleTest, public ::testing::WithParamInterface<GateCase> {};

// The record has all its entries here, so only the version can hold a call back. The rows sit on
// both sides of each step: open_legacy counts as defined from 2.3, init and torch support start at
// 2.4, physical cameras and state changes at 2.5.
TEST_P(VersionGateTest, CallsOnlyWhatTheModuleVersionHas) {
    const GateCase& c = GetParam();
    FakeModuleState& hal = fakeState();
    // Calls that reach the fake return this failure, so an answer of 0 shows that the wrapper
    // replied by itself. Physical camera queries follow the status of the fake camera instead,
    // which is why 2.5 expects 0 for them.
    hal.status = kHalFailure;
    hal.numberOfCameras = 1;
    // One camera is public, so id 1 is the first that counts as physical.
    addFakePhysicalCamera(1, kPlainCharacteristics);
    sp<CameraModule> module = wrap(c.apiVersion);

    EXPECT_EQ(module->init(), c.initCalled ? kHalFailure : 0);
    EXPECT_EQ(hal.initCalls, c.initCalled ? 1 : 0);
    EXPECT_EQ(hal.numberOfCamerasCalls, 1);  // read even when init failed

    camera_module_callbacks_t callbacks = {};
    EXPECT_EQ(module->setCallbacks(&callbacks), c.callbacksCalled ? kHalFailure : 0);
    EXPECT_EQ(hal.setCallbacksCalls, c.callbacksCalled ? 1 : 0);

    EXPECT_EQ(module->isSetTorchModeSupported(), c.torchSupported);
    EXPECT_EQ(module->setTorchMode("0", true), kHalFailure);  // set entries are always called
    EXPECT_EQ(hal.torchCalls, 1);
    EXPECT_EQ(module->isStreamCombinationSupported(0, nullptr), kHalFailure);

    camera_metadata_t* physical = nullptr;
    EXPECT_EQ(module->getPhysicalCameraInfo(1, &physical), c.physicalStatus);
    // The caller's pointer is set on success only.
    EXPECT_EQ(physical != nullptr, c.physicalStatus == 0);
    EXPECT_EQ(log.count(kErrorPriority, kModuleTag,
                        "getPhysicalCameraInfo: Module version must be at least 2.5 to handle "
                        "getPhysicalCameraInfo"),
              c.physicalStatus == NO_INIT ? 1u : 0u);

    module->notifyDeviceStateChange(6);
    EXPECT_EQ(hal.deviceStateCalls, c.stateNotified ? 1 : 0);
    EXPECT_EQ(log.count(kInfoPriority, kModuleTag,
                        "notifyDeviceStateChange: calling notify_device_state_change with state 6"),
              c.stateNotified ? 1u : 0u);

    EXPECT_EQ(module->isOpenLegacyDefined(), c.openLegacyDefined);
}

// Columns: apiVersion, initCalled, callbacksCalled, torchSupported, physicalStatus, stateNotified,
// openLegacyDefined.
INSTANTIATE_TEST_SUITE_P(
    ModuleVersions, VersionGateTest,
    ::testing::Values(GateCase{0x1ff, false, false, false, NO_INIT, false, false},
                      GateCase{0x200, false, false, false, NO_INIT, false, false},
                      GateCase{0x202, false, true, false, NO_INIT, false, false},
                      GateCase{0x203, false, true, false, NO_INIT, false, true},
                      GateCase{0x204, true, true, true, NO_INIT, false, true},
                      GateCase{0x205, true, true, true, 0, true, true}),
    [](const ::testing::TestParamInfo<GateCase>& info) {
        // Test names may hold only letters, digits and underscores, so the version is printed in
        // hex without a dot: 0x205 gives "Api205".
        char name[16];
        snprintf(name, sizeof(name), "Api%x", info.param.apiVersion);
        return std::string(name);
    });

// API 2.5 passes every version gate, so only the null entries can stop these calls, and a call
// that got through would return kHalFailure.
TEST_F(CameraModuleTest, AbsentOptionalEntriesAreNotCalled) {
    FakeModuleState& hal = fakeState();
    hal.status = kHalFailure;
    halModule = makeFakeModule(0x205);
    halModule.init = nullptr;
    halModule.get_vendor_tag_ops = nullptr;
    halModule.open_legacy = nullptr;
    halModule.set_torch_mode = nullptr;
    halModule.get_physical_camera_info = nullptr;
    halModule.is_stream_combination_supported = nullptr;
    halModule.notify_device_state_change = nullptr;
    sp<CameraModule> module = new CameraModule(&halModule);

    EXPECT_EQ(module->init(), 0);
    EXPECT_FALSE(module->isOpenLegacyDefined());
    EXPECT_FALSE(module->isVendorTagDefined());
    // -38 is -ENOSYS, the value of INVALID_OPERATION.
    EXPECT_EQ(module->setTorchMode("0", true), -38);
    EXPECT_EQ(module->isStreamCombinationSupported(0, nullptr), -38);
    // Has to come before isSetTorchModeSupported, which does log a line for its missing entry.
    EXPECT_EQ(moduleLogLines(), 0u);  // neither says why

    EXPECT_FALSE(module->isSetTorchModeSupported());
    EXPECT_EQ(log.count(kErrorPriority, kModuleTag,
                        "isSetTorchModeSupported: Module 2.4 device must support set torch API!"),
              1u);

    vendor_tag_ops_t ops;
    // With zeroed memory a write of null pointers would go unnoticed.
    memset(&ops, 0xab, sizeof(ops));
    vendor_tag_ops_t before = ops;
    module->getVendorTagOps(&ops);
    EXPECT_EQ(memcmp(&ops, &before, sizeof(ops)), 0);

    camera_metadata_t* physical = nullptr;
    EXPECT_EQ(module->getPhysicalCameraInfo(3, &physical), -22);
    EXPECT_EQ(
        log.count(kErrorPriority, kModuleTag,
                  "getPhysicalCameraInfo: get_physical_camera is NULL for module version 2.5"),
        1u);

    // The next check covers lines of every priority, including the info line that
    // notifyDeviceStateChange writes when it does call the entry, so the earlier errors have to be
    // cleared.
    log.clear();
    module->notifyDeviceStateChange(1);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CameraModuleTest, PassesCallsThroughAndFiltersOnlyOpen) {
    FakeModuleState& hal = fakeState();
    hal.status = -13;  // EACCES: not one of the open codes callers tell apart
    hal.numberOfCameras = 2;
    sp<CameraModule> module = wrap(0x205);
    // Its status, the fake's -13, does not matter here. It reads the camera count once, the first
    // of the two reads counted below.
    module->init();

    hw_device_t* device = nullptr;
    // open turns the unlisted code -13 into -ENODEV (-19), while openLegacy hands the same code
    // back unchanged.
    EXPECT_EQ(module->open("0", &device), -19);
    EXPECT_EQ(module->openLegacy("0", 0x100, &device), -13);
    EXPECT_EQ(hal.openCalls, 1);
    EXPECT_EQ(hal.openLegacyCalls, 1);

    // The count is asked anew on every call, not taken from init.
    hal.numberOfCameras = 3;
    EXPECT_EQ(module->getNumberOfCameras(), 3);
    EXPECT_EQ(hal.numberOfCamerasCalls, 2);

    vendor_tag_ops_t ops = {};
    EXPECT_TRUE(module->isVendorTagDefined());
    module->getVendorTagOps(&ops);
    EXPECT_EQ(hal.vendorTagOpsCalls, 1);

    EXPECT_EQ(module->getModuleApiVersion(), 0x205);
    EXPECT_EQ(module->getHalApiVersion(), 0x0102);
    EXPECT_STREQ(module->getModuleName(), halModule.common.name);
    EXPECT_STREQ(module->getModuleAuthor(), halModule.common.author);
    EXPECT_EQ(module->getDso(), halModule.common.dso);
}

// 0, -EBUSY (-16), -EINVAL (-22) and -EUSERS (-87) pass unchanged. The other codes tried become
// -ENODEV (-19), among them a positive one and INT32_MIN.
TEST(FilterOpenErrorCodeTest, KeepsOnlyTheCodesCallersTellApart) {
    const struct {
        int in;
        int out;
    } cases[] = {{0, 0},     {-16, -16}, {-22, -22}, {-87, -87}, {-13, -19},
                 {-19, -19}, {-1, -19},  {-12, -19}, {5, -19},   {INT32_MIN, -19}};
    for (const auto& c : cases) {
        EXPECT_EQ(CameraModule::filterOpenErrorCode(c.in), c.out) << "for " << c.in;
    }
}

// ---- Camera info cache ----------------------------------------------------

struct InfoCase {
    const char* name;
    uint16_t apiVersion;
    uint32_t deviceVersion;
    int halStatus;
    int cameraId;
    int status;
    // The device_version left in the caller's struct. 0xdead means it was not written; before API
    // 2.0 it is 0x100, even when the module's call fails.
    uint32_t reportedVersion;
    // 1 when the first answer was cached, 2 when both calls reached the module, 0 when the id was
    // refused beforehand.
    int halCalls;     // after two calls
    bool cachedCopy;  // a copy of the module's buffer, the same on both calls
};

void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class InfoCacheTest : public CameraModuleTest, public ::testing::WithParamInterface<InfoCase> {};

// An answer is cached only if the call succeeded, the module has at least API 2.0 and the device
// is new enough: the 3.0 and 3.4 rows are cached, the 1.0 row is not. Without caching the caller
// gets the module's own buffer pointer.
TEST_P(InfoCacheTest, FetchesOnceOnlyWhatItCaches) {
    const InfoCase& c = GetParam();
    FakeCamera& camera = addFakeCamera(0, c.deviceVersion, kPlainCharacteristics);
    camera.status = c.halStatus;
    sp<CameraModule> module = wrap(c.apiVersion);

    camera_info_t first = {};
    first.device_version = 0xdead;
    first.facing = 77;
    // Both structs start with the same markers, so each call shows for itself what it wrote.
    camera_info_t second = first;
    EXPECT_EQ(module->getCameraInfo(c.cameraId, &first), c.status);
    EXPECT_EQ(module->getCameraInfo(c.cameraId, &second), c.status);
    EXPECT_EQ(fakeState().cameraInfoCalls, c.halCalls);
    EXPECT_EQ(first.device_version, c.reportedVersion);
    EXPECT_EQ(second.device_version, c.reportedVersion);
    if (c.status != 0) {
        EXPECT_EQ(first.facing, 77);  // not written on failure
        return;
    }
    EXPECT_EQ(second.facing, CAMERA_FACING_FRONT);
    EXPECT_EQ(second.orientation, 270);
    EXPECT_EQ(second.resource_cost, 50);
    // Equal pointers on both calls: either the one cached copy or the module's own buffer. The
    // next check tells which.
    EXPECT_EQ(first.static_camera_characteristics, second.static_camera_characteristics);
    EXPECT_EQ(first.static_camera_characteristics != camera.buffer, c.cachedCopy);
}

// Columns: name, apiVersion, deviceVersion, halStatus, cameraId, status, reportedVersion, halCalls,
// cachedCopy.
INSTANTIATE_TEST_SUITE_P(
    Cases, InfoCacheTest,
    ::testing::Values(
        InfoCase{"Device34", 0x205, 0x304, 0, 0, 0, 0x304, 1, true},
        InfoCase{"Device30", 0x202, 0x300, 0, 0, 0, 0x300, 1, true},
        InfoCase{"Device10OnApi22", 0x202, 0x100, 0, 0, 0, 0x100, 2, false},
        InfoCase{"ApiBefore20", 0x1ff, 0x304, 0, 0, 0, 0x100, 2, false},
        InfoCase{"ApiBefore20Failing", 0x1ff, 0x304, kHalFailure, 0, kHalFailure, 0x100, 2, false},
        InfoCase{"FailingModule", 0x205, 0x304, kHalFailure, 0, kHalFailure, 0xdead, 2, false},
        InfoCase{"NegativeId", 0x205, 0x304, 0, -1, -22, 0xdead, 0, false}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return info.param.name; });

TEST_F(CameraModuleTest, NegativeCameraIdIsLogged) {
    sp<CameraModule> module = wrap(0x205);
    camera_info_t info;
    EXPECT_EQ(module->getCameraInfo(-1, &info), -22);
    EXPECT_EQ(log.count(kErrorPriority, kModuleTag, "getCameraInfo: Invalid camera ID -1"), 1u);
}

TEST_F(CameraModuleTest, CachedCopyHoldsTheModuleEntriesAndLeavesItsBufferAlone) {
    FakeCamera& current = addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    // The copy for a 3.2 device can gain derived keys, so it is not compared as a whole. Instead
    // one such key has to be present and an original entry has to keep its values.
    FakeCamera& older = addFakeCamera(1, CAMERA_DEVICE_API_VERSION_3_2, kPlainCharacteristics);
    // Taken before the wrapper sees the buffers, so the comparison at the end shows that keys were
    // derived in the copies and not in the module's memory.
    std::vector<uint8_t> currentBytes = bytesOf(current.buffer);
    std::vector<uint8_t> olderBytes = bytesOf(older.buffer);
    sp<CameraModule> module = wrap(0x205);

    camera_info_t info;
    ASSERT_EQ(module->getCameraInfo(0, &info), 0);
    EXPECT_TRUE(sameEntries(info.static_camera_characteristics, current.buffer));
    ASSERT_EQ(module->getCameraInfo(1, &info), 0);
    EXPECT_TRUE(valuesOf(info.static_camera_characteristics, ANDROID_CONTROL_AE_LOCK_AVAILABLE)
                    .has_value());
    EXPECT_EQ(valuesOf(info.static_camera_characteristics, ANDROID_CONTROL_AE_AVAILABLE_MODES),
              (std::vector<int64_t>{0, 1}));

    EXPECT_EQ(bytesOf(current.buffer), currentBytes);
    EXPECT_EQ(bytesOf(older.buffer), olderBytes);
}

TEST_F(CameraModuleTest, CharacteristicsThatAreNoMetadataBufferAreRefused) {
    FakeCamera& camera = addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    // A module's own buffer, read by nobody before the wrapper copies it.
    std::vector<uint8_t> junk(256, 0xab);
    // The fake is given only a pointer, so junk has to outlive the call that reads it.
    camera.buffer = reinterpret_cast<const camera_metadata_t*>(junk.data());
    sp<CameraModule> module = wrap(0x205);
    camera_info_t info = {};
    EXPECT_EQ(module->getCameraInfo(0, &info), android::BAD_VALUE);
    EXPECT_EQ(errorTexts(log, kModuleTag),
              std::vector<std::string>{
                  "6 getCameraInfo: the static metadata of camera 0 is not a valid metadata "
                  "buffer"});
}

TEST_F(CameraModuleTest, PhysicalCharacteristicsAreCachedCopies) {
    FakeModuleState& hal = fakeState();
    // Makes ids 0 and 1 public, which leaves 2 and 3 as physical ids.
    hal.numberOfCameras = 2;
    FakePhysicalCamera& physical = addFakePhysicalCamera(2, kPlainCharacteristics);
    FakePhysicalCamera& failing = addFakePhysicalCamera(3, kPlainCharacteristics);
    failing.status = kHalFailure;
    sp<CameraModule> module = wrap(0x205);
    module->init();

    camera_metadata_t* first = nullptr;
    camera_metadata_t* second = nullptr;
    ASSERT_EQ(module->getPhysicalCameraInfo(2, &first), 0);
    ASSERT_EQ(module->getPhysicalCameraInfo(2, &second), 0);
    EXPECT_EQ(hal.physicalInfoCalls, 1);
    // The same buffer is handed out twice: it belongs to the cache, not to the caller.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, physical.buffer);
    EXPECT_TRUE(sameEntries(first, physical.buffer));

    // Reset so that the 2 below counts only the failing queries, which are not cached and reach
    // the module each time.
    hal.physicalInfoCalls = 0;
    // Starts as a known non-null pointer, so that a write on failure would show.
    camera_metadata_t* untouched = first;
    EXPECT_EQ(module->getPhysicalCameraInfo(3, &untouched), kHalFailure);
    EXPECT_EQ(module->getPhysicalCameraInfo(3, &untouched), kHalFailure);
    EXPECT_EQ(hal.physicalInfoCalls, 2);
    EXPECT_EQ(untouched, first);

    // Public ids are not physical ones.
    EXPECT_EQ(module->getPhysicalCameraInfo(1, &untouched), -22);
    EXPECT_EQ(log.count(kErrorPriority, kModuleTag,
                        "getPhysicalCameraInfo: Invalid physical camera ID 1"),
              1u);
    // Still 2: id 1 was refused before the module was asked.
    EXPECT_EQ(hal.physicalInfoCalls, 2);
}

// ---- Failed copies ---------------------------------------------------------

struct CopyFailureCase {
    const char* name;
    bool physical;
    // Not used for physical cameras, whose row passes 0.
    uint32_t deviceVersion;
    // Counted from 1 after arming. The first allocation is that of the copy itself; for the 3.2
    // device the second comes while keys are derived and the copy has to grow.
    int failingAllocation;
};

void PrintTo(const CopyFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class CopyFailureTest : public CameraModuleTest,
                        public ::testing::WithParamInterface<CopyFailureCase> {};

TEST_P(CopyFailureTest, ReportsNoMemoryAndCachesNothing) {
    const CopyFailureCase& c = GetParam();
    FakeModuleState& hal = fakeState();
    // init is not run in this test, so the wrapper's count is still 0 and id 1 is accepted as a
    // physical id too.
    const camera_metadata_t* halBuffer =
        c.physical ? addFakePhysicalCamera(1, kPlainCharacteristics).buffer
                   : addFakeCamera(1, c.deviceVersion, kPlainCharacteristics).buffer;
    sp<CameraModule> module = wrap(0x205);
    // Gives both queries one shape. It reports the pointer even on failure, taken from a local
    // that starts null, so the checks below can see that no half-made copy was handed out.
    auto fetch = [&](const camera_metadata_t** chars) {
        if (c.physical) {
            camera_metadata_t* physical = nullptr;
            int res = module->getPhysicalCameraInfo(1, &physical);
            *chars = physical;
            return res;
        }
        camera_info_t info = {};
        int res = module->getCameraInfo(1, &info);
        *chars = info.static_camera_characteristics;
        return res;
    };

    // Armed only after the fake cameras are built, so that allocations made during the setup
    // cannot use up the count.
    failMetadataAllocation(c.failingAllocation);
    const camera_metadata_t* chars = nullptr;
    EXPECT_EQ(fetch(&chars), NO_MEMORY);
    EXPECT_EQ(chars, nullptr);
    // Confirms that the chosen allocation was reached, so NO_MEMORY did not come from an earlier
    // one.
    EXPECT_GE(metadataAllocationsSince(), c.failingAllocation);

    failMetadataAllocation(0);
    ASSERT_EQ(fetch(&chars), 0);
    // Each row uses only one of the two counters. A sum of 2 means that the retry reached the
    // module, so the failed copy left no cache entry.
    EXPECT_EQ(hal.cameraInfoCalls + hal.physicalInfoCalls, 2);  // asked again
    EXPECT_EQ(valuesOf(chars, ANDROID_CONTROL_AE_AVAILABLE_MODES), (std::vector<int64_t>{0, 1}));
    // The module's buffer still holds its original values after both the failed and the successful
    // copy.
    EXPECT_EQ(valuesOf(halBuffer, ANDROID_CONTROL_AE_AVAILABLE_MODES),
              (std::vector<int64_t>{0, 1}));
}

// Columns: name, physical, deviceVersion, failingAllocation.
INSTANTIATE_TEST_SUITE_P(
    Copies, CopyFailureTest,
    ::testing::Values(CopyFailureCase{"Characteristics", false, 0x304, 1},
                      CopyFailureCase{"GrowthWhileDerivingKeys", false, 0x302, 2},
                      CopyFailureCase{"PhysicalCharacteristics", true, 0, 1}),
    [](const ::testing::TestParamInfo<CopyFailureCase>& info) { return info.param.name; });

// ---- Device versions and removal --------------------------------------------

TEST_F(CameraModuleTest, DeviceVersionIsCachedOnlyWhenRead) {
    FakeModuleState& hal = fakeState();
    FakeCamera& camera = addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    camera.status = kHalFailure;
    sp<CameraModule> module = wrap(0x205);

    EXPECT_EQ(module->getDeviceVersion(0), kHalFailure);
    camera.status = 0;
    EXPECT_EQ(module->getDeviceVersion(0), 0x304);
    // The fake now reports 3.3, so a further answer of 3.4 can only come from the cache.
    camera.deviceVersion = CAMERA_DEVICE_API_VERSION_3_3;
    EXPECT_EQ(module->getDeviceVersion(0), 0x304);
    // One call for the failure and one for the success; the third question was answered from the
    // cache.
    EXPECT_EQ(hal.cameraInfoCalls, 2);

    // A failure reported with a positive status still does not read as a version.
    FakeCamera& odd = addFakeCamera(1, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    odd.status = 1;
    EXPECT_EQ(module->getDeviceVersion(1), NO_INIT);

    // Modules before API 2.0 are not asked.
    camera_module_t oldModule = makeFakeModule(0x1ff);
    sp<CameraModule> old = new CameraModule(&oldModule);
    EXPECT_EQ(old->getDeviceVersion(0), 0x100);
    // Camera 1 added the third call, and the module before API 2.0 added none.
    EXPECT_EQ(hal.cameraInfoCalls, 3);
}

TEST_F(CameraModuleTest, RemovingLogicalCameraDropsItAndItsFetchedPhysicalCameras) {
    FakeModuleState& hal = fakeState();
    hal.numberOfCameras = 2;
    // The length is passed because a plain C string would end at the first NUL. The literal is
    // split in two because "\03" in one piece would be read as a single octal escape.
    FakeCamera& logical = addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4,
                                        logicalCharacteristics(std::string("2\0"
                                                                           "3\0",
                                                                           4)));
    addFakePhysicalCamera(2, kPlainCharacteristics);
    addFakePhysicalCamera(3, kPlainCharacteristics);
    sp<CameraModule> module = wrap(0x205);
    module->init();

    camera_info_t info;
    camera_metadata_t* physical = nullptr;
    ASSERT_EQ(module->getCameraInfo(0, &info), 0);
    ASSERT_EQ(module->getDeviceVersion(0), 0x304);
    // Only camera 3 is fetched. Removal therefore finds no cached entry for id 2, logs that, and
    // still goes on to drop 3.
    ASSERT_EQ(module->getPhysicalCameraInfo(3, &physical), 0);

    module->removeCamera(0);
    EXPECT_EQ(log.linesWithTag(kModuleTag).size(), 1u);
    EXPECT_EQ(
        log.count(kErrorPriority, kModuleTag,
                  "removeCamera: Cannot find corresponding static metadata for physical id 2"),
        1u);

    // Every entry is gone: the module is asked anew for all of them.
    logical.deviceVersion = CAMERA_DEVICE_API_VERSION_3_3;
    EXPECT_EQ(module->getDeviceVersion(0), 0x303);
    // getCameraInfo made the first call, and the version question before the removal was answered
    // without another. The second call shows that removal dropped the cached information.
    EXPECT_EQ(hal.cameraInfoCalls, 2);
    ASSERT_EQ(module->getPhysicalCameraInfo(3, &physical), 0);
    EXPECT_EQ(hal.physicalInfoCalls, 2);
}

TEST_F(CameraModuleTest, RemovingCameraNeverAskedAboutFetchesItFirst) {
    FakeModuleState& hal = fakeState();
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4, kPlainCharacteristics);
    addFakeCamera(1, CAMERA_DEVICE_API_VERSION_1_0, kPlainCharacteristics);
    sp<CameraModule> module = wrap(0x205);

    // Removal needs to know the camera, so each of these two calls asks the module once.
    module->removeCamera(0);
    module->removeCamera(1);
    EXPECT_EQ(hal.cameraInfoCalls, 2);
    camera_info_t info;
    ASSERT_EQ(module->getCameraInfo(0, &info), 0);
    // The information fetched for the removal was dropped with the camera, so this question
    // reaches the module again.
    EXPECT_EQ(hal.cameraInfoCalls, 3);
    EXPECT_EQ(moduleLogLines(), 0u);
}

struct PhysicalIdText {
    const char* text;
    // Whether removing the logical camera also drops the cached copy of physical camera 3.
    bool namesCamera3;
};

void PrintTo(const PhysicalIdText& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class PhysicalIdTextTest : public CameraModuleTest,
                           public ::testing::WithParamInterface<PhysicalIdText> {};

TEST_P(PhysicalIdTextTest, NamesAPhysicalCameraOnlyAsADecimalInt) {
    const PhysicalIdText& c = GetParam();
    FakeModuleState& hal = fakeState();
    hal.numberOfCameras = 1;
    // The added NUL ends the list's single id.
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_4,
                  logicalCharacteristics(std::string(c.text) + '\0'));
    addFakePhysicalCamera(3, kPlainCharacteristics);
    sp<CameraModule> module = wrap(0x205);
    module->init();
    camera_metadata_t* physical = nullptr;
    // Puts camera 3 in the cache with one module call, so that its removal can be noticed.
    ASSERT_EQ(module->getPhysicalCameraInfo(3, &physical), 0);

    module->removeCamera(0);
    ASSERT_EQ(module->getPhysicalCameraInfo(3, &physical), 0);
    // 2 if removal dropped the copy and it had to be fetched again, 1 if it stayed cached.
    EXPECT_EQ(hal.physicalInfoCalls, c.namesCamera3 ? 2 : 1);
    // An id that leads to no cached camera is logged with its original text, not with a parsed
    // number.
    EXPECT_EQ(log.count(kErrorPriority, kModuleTag,
                        std::string("removeCamera: Cannot find corresponding static metadata for "
                                    "physical id ") +
                            c.text),
              c.namesCamera3 ? 0u : 1u);
}

// Leading blanks, a plus sign, leading zeros and trailing characters are accepted. 4294967299 is
// 2^32 + 3 and would turn into 3 if cut to 32 bits; the last text does not fit even 64 bits.
// Neither may remove camera 3.
INSTANTIATE_TEST_SUITE_P(Texts, PhysicalIdTextTest,
                         ::testing::Values(PhysicalIdText{"3", true}, PhysicalIdText{" 3", true},
                                           PhysicalIdText{"+3", true}, PhysicalIdText{"03", true},
                                           PhysicalIdText{"3x", true}, PhysicalIdText{"x3", false},
                                           PhysicalIdText{"-3", false},
                                           PhysicalIdText{"4294967299", false},
                                           PhysicalIdText{"99999999999999999999", false}));

}  // namespace
}  // namespace camdev34::test
