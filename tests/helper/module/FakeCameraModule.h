// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::test {

using android::hardware::camera::common::helper::CameraMetadata;

/** One tag and its values, for building and reading test metadata of byte or int32 tags. */
struct TestEntry {
    uint32_t tag;
    std::vector<int64_t> values;
};

/** A buffer holding the entries, each written with the tag's own type (byte or int32). */
CameraMetadata buildMetadata(const std::vector<TestEntry>& entries);
/** The values under tag (byte or int32), or nothing when the tag is absent. */
std::optional<std::vector<int64_t>> valuesOf(const camera_metadata_t* buffer, uint32_t tag);
/** The buffer a container holds, without taking it away. */
const camera_metadata_t* bufferOf(const CameraMetadata& metadata);
/** True when both buffers hold the same entries (tag, type, values) in the same order. */
bool sameEntries(const camera_metadata_t* a, const camera_metadata_t* b);

struct FakeCamera {
    int status = 0;  // what get_camera_info returns
    uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_4;
    CameraMetadata characteristics;             // the module's own buffer...
    const camera_metadata_t* buffer = nullptr;  // ...as it hands it out
};

struct FakePhysicalCamera {
    int status = 0;
    CameraMetadata characteristics;
    const camera_metadata_t* buffer = nullptr;
};

/** What the fake module's entries answer, and how often each was called. */
struct FakeModuleState {
    int numberOfCameras = 0;
    int status = 0;  // returned by every status entry but the info getters
    std::map<int, FakeCamera> cameras;
    std::map<int, FakePhysicalCamera> physicalCameras;
    std::function<void()> onGetCameraInfo;  // runs inside get_camera_info when set

    std::atomic<int> initCalls{0};
    std::atomic<int> numberOfCamerasCalls{0};
    std::atomic<int> cameraInfoCalls{0};
    std::atomic<int> physicalInfoCalls{0};
    std::atomic<int> setCallbacksCalls{0};
    std::atomic<int> vendorTagOpsCalls{0};
    std::atomic<int> openCalls{0};
    std::atomic<int> openLegacyCalls{0};
    std::atomic<int> torchCalls{0};
    std::atomic<int> streamCombinationCalls{0};
    std::atomic<int> deviceStateCalls{0};
    uint64_t lastDeviceState = 0;
};

/** The state the fake module's entries read. */
FakeModuleState& fakeState();
/** Forgets every camera and count. */
void resetFakeState();

/** A module record of the given API version with every entry set; tests clear entries to
 * model modules without them. */
camera_module_t makeFakeModule(uint16_t apiVersion);

/** Adds a public camera whose characteristics hold the entries. */
FakeCamera& addFakeCamera(int id, uint32_t deviceVersion, const std::vector<TestEntry>& entries);
/** Adds a physical camera whose characteristics hold the entries. */
FakePhysicalCamera& addFakePhysicalCamera(int id, const std::vector<TestEntry>& entries);

}  // namespace camdev34::test
