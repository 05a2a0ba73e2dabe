// SPDX-License-Identifier: Apache-2.0
// Concurrent callers of the info caches: each camera is fetched from the module once.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helper/module/CameraModule.h"
#include "tests/helper/module/FakeCameraModule.h"

namespace camdev34::test {
namespace {

using android::sp;
using android::hardware::camera::common::helper::CameraModule;

// Starts eight threads that ask one CameraModule for two public cameras and one physical camera at
// the same moment, then checks the fake module's call counters and the pointers each thread got
// back. The threads wait on a shared flag so that they reach the cold caches together, and their
// results are compared only after all have been joined.
constexpr int kThreads = 8;

TEST(ConcurrentCameraInfoTest, ConcurrentCallersFetchOnceAndShareTheCopy) {
    resetFakeState();
    FakeModuleState& hal = fakeState();
    hal.numberOfCameras = 2;
    const std::vector<TestEntry> entries = {{ANDROID_CONTROL_AE_AVAILABLE_MODES, {0, 1}}};
    addFakeCamera(0, CAMERA_DEVICE_API_VERSION_3_2, entries);
    addFakeCamera(1, CAMERA_DEVICE_API_VERSION_3_4, entries);
    addFakePhysicalCamera(2, entries);
    // Widens the window in which a second caller could slip past an unlocked cache.
    hal.onGetCameraInfo = [] {
        for (int i = 0; i < 100; ++i) {
            std::this_thread::yield();
        }
    };
    camera_module_t halModule = makeFakeModule(0x205);
    sp<CameraModule> module = new CameraModule(&halModule);
    module->init();

    struct Seen {
        const camera_metadata_t* chars[2] = {};
        camera_metadata_t* physical = nullptr;
        int failures = 0;
    };
    // Sized before any thread starts, and each thread writes only its own element, so the results
    // need no lock.
    std::vector<Seen> seen(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int id = 0; id < 2; ++id) {
                // Half the threads start with the other camera.
                int camera = (id + t) % 2;
                camera_info_t info;
                seen[t].failures += module->getCameraInfo(camera, &info) != 0;
                seen[t].chars[camera] = info.static_camera_characteristics;
            }
            seen[t].failures += module->getPhysicalCameraInfo(2, &seen[t].physical) != 0;
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }

    // Eight threads asking for two ids make 16 calls to the wrapper, of which two may reach the
    // module.
    EXPECT_EQ(hal.cameraInfoCalls.load(), 2);
    EXPECT_EQ(hal.physicalInfoCalls.load(), 1);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.failures, 0);
        // Compares addresses, not contents: a second copy with equal entries would fail here.
        EXPECT_EQ(s.chars[0], seen[0].chars[0]);
        EXPECT_EQ(s.chars[1], seen[0].chars[1]);
        EXPECT_EQ(s.physical, seen[0].physical);
    }
    // Without this, all threads getting null would satisfy the equalities above.
    EXPECT_NE(seen[0].chars[0], nullptr);
    EXPECT_NE(seen[0].physical, nullptr);
}

}  // namespace
}  // namespace camdev34::test
