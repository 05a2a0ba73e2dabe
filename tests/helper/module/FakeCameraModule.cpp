// SPDX-License-Identifier: Apache-2.0
#include "tests/helper/module/FakeCameraModule.h"

#include <errno.h>
#include <string.h>

#include <memory>

#include "support/ModuleRecord.h"

namespace camdev34::test {
namespace {

// Implements the entries of a legacy camera module as plain functions that count their calls and
// answer from one shared state object. The entries carry no context pointer of their own, so they
// all reach their answers through gState. A test resets the state, adds cameras to it, and wraps a
// record from makeFakeModule; calls through that record then read whatever state is current. The
// remaining functions build metadata buffers for those cameras and read or compare the buffers a
// test gets back.
std::unique_ptr<FakeModuleState> gState = std::make_unique<FakeModuleState>();

const char kFakeModuleName[] = "fake camera module";
const char kFakeModuleAuthor[] = "camdev34 tests";

int fakeOpen(const hw_module_t*, const char*, hw_device_t**) {
    ++gState->openCalls;
    return gState->status;
}

hw_module_methods_t gMethods = {fakeOpen};

int fakeGetNumberOfCameras() {
    ++gState->numberOfCamerasCalls;
    return gState->numberOfCameras;
}

int fakeGetCameraInfo(int id, camera_info_t* info) {
    // Counted before the hook and the lookup, so calls that end in an error are included.
    ++gState->cameraInfoCalls;
    // Runs on the calling thread before the camera is looked up, so a hook can stall the call or
    // change what it will answer.
    if (gState->onGetCameraInfo) {
        gState->onGetCameraInfo();
    }
    auto it = gState->cameras.find(id);
    if (it == gState->cameras.end()) {
        return -EINVAL;
    }
    const FakeCamera& camera = it->second;
    // A failing camera returns before info is touched, leaving the caller's structure as it was.
    if (camera.status != 0) {
        return camera.status;
    }
    info->facing = CAMERA_FACING_FRONT;
    info->orientation = 270;
    info->device_version = camera.deviceVersion;
    // Hands out the module's own buffer, not a copy; it stays owned by the FakeCamera and goes
    // away with it on a reset.
    info->static_camera_characteristics = camera.buffer;
    // Varies with the id (camera 0 costs 50, camera 1 costs 51), so answers for different cameras
    // can be told apart.
    info->resource_cost = 50 + id;
    info->conflicting_devices = nullptr;
    info->conflicting_devices_length = 0;
    return 0;
}

int fakeSetCallbacks(const camera_module_callbacks_t*) {
    ++gState->setCallbacksCalls;
    return gState->status;
}

void fakeGetVendorTagOps(vendor_tag_ops_t*) {
    ++gState->vendorTagOpsCalls;
}

int fakeOpenLegacy(const hw_module_t*, const char*, uint32_t, hw_device_t**) {
    ++gState->openLegacyCalls;
    return gState->status;
}

int fakeSetTorchMode(const char*, bool) {
    ++gState->torchCalls;
    return gState->status;
}

int fakeInit() {
    ++gState->initCalls;
    return gState->status;
}

int fakeGetPhysicalCameraInfo(int id, camera_metadata_t** metadata) {
    ++gState->physicalInfoCalls;
    auto it = gState->physicalCameras.find(id);
    if (it == gState->physicalCameras.end()) {
        return -EINVAL;
    }
    // As with public cameras, an error leaves the caller's output pointer unwritten.
    if (it->second.status != 0) {
        return it->second.status;
    }
    *metadata = const_cast<camera_metadata_t*>(it->second.buffer);
    return 0;
}

int fakeIsStreamCombinationSupported(int, const camera_stream_combination_t*) {
    ++gState->streamCombinationCalls;
    return gState->status;
}

void fakeNotifyDeviceStateChange(uint64_t state) {
    ++gState->deviceStateCalls;
    gState->lastDeviceState = state;
}

}  // namespace

FakeModuleState& fakeState() {
    return *gState;
}

void resetFakeState() {
    // Destroys the old state, so references from fakeState() or the add functions and buffers
    // handed out earlier dangle. Call it before taking such references, and not while another
    // thread is inside an entry.
    gState = std::make_unique<FakeModuleState>();
}

camera_module_t makeFakeModule(uint16_t apiVersion) {
    // Zeroed first, so a field not assigned below is null or zero. The record holds no cameras
    // itself: one made before a reset answers from the new state afterwards.
    camera_module_t module = {};
    module.common = cameraModuleHeader(apiVersion, 0x0102, kFakeModuleName, kFakeModuleAuthor,
                                       &gMethods, &gMethods);
    module.get_number_of_cameras = fakeGetNumberOfCameras;
    module.get_camera_info = fakeGetCameraInfo;
    module.set_callbacks = fakeSetCallbacks;
    module.get_vendor_tag_ops = fakeGetVendorTagOps;
    module.open_legacy = fakeOpenLegacy;
    module.set_torch_mode = fakeSetTorchMode;
    module.init = fakeInit;
    module.get_physical_camera_info = fakeGetPhysicalCameraInfo;
    module.is_stream_combination_supported = fakeIsStreamCombinationSupported;
    module.notify_device_state_change = fakeNotifyDeviceStateChange;
    return module;
}

FakeCamera& addFakeCamera(int id, uint32_t deviceVersion, const std::vector<TestEntry>& entries) {
    // Creates the camera or reuses the one under this id. A repeated id gets new characteristics
    // but keeps its earlier status. Map elements don't move, so the returned reference survives
    // later additions.
    FakeCamera& camera = gState->cameras[id];
    camera.deviceVersion = deviceVersion;
    camera.characteristics = buildMetadata(entries);
    // Taken from the stored container after the assignment, because the pointer has to belong to
    // the object that stays in the map.
    camera.buffer = bufferOf(camera.characteristics);
    return camera;
}

FakePhysicalCamera& addFakePhysicalCamera(int id, const std::vector<TestEntry>& entries) {
    FakePhysicalCamera& camera = gState->physicalCameras[id];
    camera.characteristics = buildMetadata(entries);
    camera.buffer = bufferOf(camera.characteristics);
    return camera;
}

const camera_metadata_t* bufferOf(const CameraMetadata& metadata) {
    const camera_metadata_t* buffer = metadata.getAndLock();
    // Unlocks at once so that the container can still be changed; the pointer is good only while
    // the container keeps this buffer.
    metadata.unlock(buffer);
    return buffer;
}

CameraMetadata buildMetadata(const std::vector<TestEntry>& entries) {
    CameraMetadata metadata;
    for (const TestEntry& entry : entries) {
        if (get_camera_metadata_tag_type(entry.tag) == TYPE_BYTE) {
            // Narrows each 64-bit value to the tag's element type, so a byte tag holds 0 to 255
            // and 256 would be stored as 0.
            std::vector<uint8_t> bytes(entry.values.begin(), entry.values.end());
            metadata.update(entry.tag, bytes.data(), bytes.size());
        } else {
            std::vector<int32_t> ints(entry.values.begin(), entry.values.end());
            metadata.update(entry.tag, ints.data(), ints.size());
        }
    }
    return metadata;
}

std::optional<std::vector<int64_t>> valuesOf(const camera_metadata_t* buffer, uint32_t tag) {
    camera_metadata_ro_entry_t entry;
    // Absence gives nullopt, while a tag that is present with no values gives an empty vector.
    if (find_camera_metadata_ro_entry(buffer, tag, &entry) != 0) {
        return std::nullopt;
    }
    std::vector<int64_t> values;
    for (size_t i = 0; i < entry.count; ++i) {
        values.push_back(entry.type == TYPE_BYTE ? entry.data.u8[i] : entry.data.i32[i]);
    }
    return values;
}

bool sameEntries(const camera_metadata_t* a, const camera_metadata_t* b) {
    size_t count = get_camera_metadata_entry_count(a);
    if (count != get_camera_metadata_entry_count(b)) {
        return false;
    }
    // Entries are paired by index, so the same entries in a different order count as different.
    for (size_t i = 0; i < count; ++i) {
        camera_metadata_ro_entry_t ea;
        camera_metadata_ro_entry_t eb;
        if (get_camera_metadata_ro_entry(a, i, &ea) != 0 ||
            get_camera_metadata_ro_entry(b, i, &eb) != 0) {
            return false;
        }
        if (ea.tag != eb.tag || ea.type != eb.type || ea.count != eb.count) {
            return false;
        }
        // Three int32 values compare 12 bytes. Type and count already match here, so one length
        // fits both sides, and an entry without values has no data to compare.
        size_t bytes = ea.count * camera_metadata_type_size[ea.type];
        if (bytes > 0 && memcmp(ea.data.u8, eb.data.u8, bytes) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace camdev34::test
