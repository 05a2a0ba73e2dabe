// SPDX-License-Identifier: Apache-2.0
// Every module call, and the cache operations as a whole, run in a trace section of the
// camera tag.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helper/module/ModuleTestFixture.h"
#include "tests/support/TraceCapture.h"

namespace camdev34::test {
namespace {

using android::sp;
using android::hardware::camera::common::helper::CameraModule;

// Runs CameraModule calls against a fake camera module and compares the trace events they leave
// with a fixed list. Each TraceCase gives an API version, a call and the expected events; the
// parameterised test wraps the fake at that version, starts the capture and then makes the call.
// "B:" plus a name opens a section and "E" closes the innermost open one, so the order of the list
// also fixes the nesting. The last test varies the enabled tags instead, before and during a call.
struct TraceCase {
    const char* name;
    uint16_t apiVersion;
    // Return values are dropped inside these functions, so a case checks tracing only and not
    // whether the call succeeded.
    std::function<void(CameraModule&)> run;
    // The whole sequence must match, so an extra, missing or reordered event fails. An empty list
    // means the call must leave no trace, as for notifyDeviceStateChange at 0x204.
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TraceCase.
void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

// CameraModuleTest supplies the fake module and is also used alone with TEST_F, so the parameter
// comes in through WithParamInterface.
class TraceTest : public CameraModuleTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceTest, WrapsEveryModuleCall) {
    const TraceCase& c = GetParam();
    FakeModuleState& hal = fakeState();
    hal.numberOfCameras = 1;
    // A 3.2 device still gets derived keys, which is what produces the
    // deriveCameraCharacteristicsKeys section in GetCameraInfoTwice.
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_2, kPlainCharacteristics);
    addFakePhysicalCamera(1, kPlainCharacteristics);
    sp<CameraModule> module = wrap(c.apiVersion);

    // The capture starts after wrap(), so anything traced while the module object is built stays
    // out of the comparison.
    TraceCapture trace;
    c.run(*module);
    EXPECT_EQ(trace.events(), c.events);
}

// Out-parameters of the traced calls.
camera_info_t gInfo;
// These sit at namespace scope so that the lambdas in the table can use them without a capture.
camera_metadata_t* gPhysical;
hw_device_t* gDevice;

// Columns: name, apiVersion, run, events.
INSTANTIATE_TEST_SUITE_P(
    Operations, TraceTest,
    ::testing::Values(
        TraceCase{"Init",
                  0x205,
                  [](CameraModule& m) { m.init(); },
                  {"B:init", "B:camera_module->init", "E", "B:camera_module->get_number_of_cameras",
                   "E", "E"}},
        TraceCase{"GetCameraInfoTwice",
                  0x205,
                  [](CameraModule& m) {
                      m.getCameraInfo(0, &gInfo);
                      // The repeated call is answered without the module: it adds only the outer
                      // getCameraInfo pair, with no module call and no key derivation inside.
                      m.getCameraInfo(0, &gInfo);
                  },
                  {"B:getCameraInfo", "B:camera_module->get_camera_info", "E",
                   "B:deriveCameraCharacteristicsKeys", "E", "E", "B:getCameraInfo", "E"}},
        TraceCase{"GetCameraInfoBeforeApi20",
                  0x1ff,
                  [](CameraModule& m) { m.getCameraInfo(0, &gInfo); },
                  {"B:getCameraInfo", "B:camera_module->get_camera_info", "E", "E"}},
        TraceCase{"GetPhysicalCameraInfoTwice",
                  0x205,
                  [](CameraModule& m) {
                      m.getPhysicalCameraInfo(1, &gPhysical);
                      m.getPhysicalCameraInfo(1, &gPhysical);
                  },
                  {"B:getPhysicalCameraInfo", "B:camera_module->get_physical_camera_info", "E", "E",
                   "B:getPhysicalCameraInfo", "E"}},
        TraceCase{"GetNumberOfCameras",
                  0x205,
                  [](CameraModule& m) { m.getNumberOfCameras(); },
                  {"B:camera_module->get_number_of_cameras", "E"}},
        TraceCase{"Open",
                  0x205,
                  [](CameraModule& m) { m.open("0", &gDevice); },
                  {"B:camera_module->open", "E"}},
        TraceCase{"OpenLegacy",
                  0x205,
                  [](CameraModule& m) { m.openLegacy("0", 0x100, &gDevice); },
                  {"B:camera_module->open_legacy", "E"}},
        TraceCase{"SetCallbacksWithoutModuleCall",
                  0x200,
                  [](CameraModule& m) { m.setCallbacks(nullptr); },
                  {"B:camera_module->set_callbacks", "E"}},
        TraceCase{"GetVendorTagOps",
                  0x205,
                  [](CameraModule& m) {
                      vendor_tag_ops_t ops = {};
                      m.getVendorTagOps(&ops);
                  },
                  {"B:camera_module->get_vendor_tag_ops", "E"}},
        TraceCase{"SetTorchMode",
                  0x205,
                  [](CameraModule& m) { m.setTorchMode("0", false); },
                  {"B:camera_module->set_torch_mode", "E"}},
        TraceCase{"IsStreamCombinationSupported",
                  0x205,
                  [](CameraModule& m) { m.isStreamCombinationSupported(0, nullptr); },
                  {"B:camera_module->is_stream_combination_supported", "E"}},
        TraceCase{"NotifyDeviceStateChange",
                  0x205,
                  [](CameraModule& m) { m.notifyDeviceStateChange(0); },
                  {"B:camera_module->notify_device_state_change", "E"}},
        TraceCase{"NotifyDeviceStateChangeBeforeApi25",
                  0x204,
                  [](CameraModule& m) { m.notifyDeviceStateChange(0); },
                  {}}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

TEST_F(CameraModuleTest, TracesOnlyWhileTheCameraTagIsEnabled) {
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_2, kPlainCharacteristics);
    // The second camera is needed because the first call leaves camera 0 cached, and a repeated
    // query would never reach the module callback below.
    addFakeCamera(1, CAMERA_DEVICE_API_VERSION_3_2, kPlainCharacteristics);
    sp<CameraModule> module = wrap(0x205);
    camera_info_t info;

    TraceCapture trace(0);
    ASSERT_EQ(module->getCameraInfo(0, &info), 0);
    EXPECT_TRUE(trace.events().empty());

    // Switched on now and off inside the module call: what was opened is closed, nothing
    // new is opened.
    trace.setEnabledTags(1u << 10);
    // The callback runs while two sections are open. Both still get their "E", but the key
    // derivation that follows for this 3.2 device leaves no event.
    fakeState().onGetCameraInfo = [&trace] { trace.setEnabledTags(0); };
    ASSERT_EQ(module->getCameraInfo(1, &info), 0);
    EXPECT_EQ(trace.events(),
              (std::vector<std::string>{"B:getCameraInfo", "B:camera_module->get_camera_info", "E",
                                        "E"}));
}

}  // namespace
}  // namespace camdev34::test
