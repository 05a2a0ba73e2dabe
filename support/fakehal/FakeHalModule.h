// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/legacy_camera_hal.h"
#include "support/fakehal/FakeHalDevice.h"
#include "support/fakehal/TestMetadata.h"

namespace camdev34::test {

/**
 * A legacy camera module of module API 2.5 with every entry set, serving cameras whose devices
 * are FakeHalDevice objects. Module entries take no context argument, so there is one instance
 * per process: fakeHalModule().
 *
 * Each entry records its call and answers from what the test set up:
 * - common.methods->open(module, "id", &device): the FakeHalDevice's common() for that id
 *   (reopened when it was closed), or the setOpenResult answer when non-zero; -EINVAL for an
 *   id that is not a decimal number of a camera added, or a null out pointer; -ENODEV for a
 *   camera added without a device.
 * - get_number_of_cameras: the number of cameras added (setNumberOfCameras overrides it).
 * - get_camera_info: facing back, orientation 90, the camera's device version, its
 *   characteristics (owned by the module), its resource cost and conflicting devices.
 * - get_physical_camera_info: the characteristics given to addPhysicalCamera.
 * - set_torch_mode records (id, enabled) and answers setTorchResult; init answers
 *   setInitResult; is_stream_combination_supported answers setStreamCombinationResult.
 * - set_callbacks, get_vendor_tag_ops (fills nothing unless setVendorTagOps),
 *   notify_device_state_change and open_legacy (-ENOSYS) record their calls.
 *
 * Buffers handed out (characteristics, conflicting device names) stay valid until reset(),
 * also when a camera is added again. Every member may be called from any thread; reset() must
 * not run while a client still uses the module.
 */
class FakeHalModule {
public:
    /** A torch call as set_torch_mode received it. */
    struct TorchCall {
        std::string cameraId;
        bool enabled = false;
    };

    /** The module record to hand to CameraModule. */
    camera_module_t* module();
    /** Forgets every camera, answer and record, and restores every entry of the record. */
    void reset();

    /** Adds (or replaces) public camera id, opened as device (which may be null). */
    void addCamera(int id, uint32_t deviceVersion, CameraMetadata characteristics,
                   FakeHalDevice* device, int resourceCost = 50);
    /** The conflicting device names get_camera_info answers for camera id. */
    void setConflictingDevices(int id, std::vector<std::string> names);
    /** Adds (or replaces) physical camera id. */
    void addPhysicalCamera(int id, CameraMetadata characteristics);
    /** What get_number_of_cameras answers; negative: the number of cameras added (default). */
    void setNumberOfCameras(int count);

    /** A non-zero value is what open answers instead of a device (default 0). */
    void setOpenResult(int result);
    /** What set_torch_mode answers (default 0). */
    void setTorchResult(int result);
    /** What init answers (default 0). */
    void setInitResult(int result);
    /** What is_stream_combination_supported answers (default 0). */
    void setStreamCombinationResult(int result);
    /** What get_vendor_tag_ops copies into its argument. */
    void setVendorTagOps(const vendor_tag_ops_t& ops);

    /** Calls of each entry so far. */
    size_t openCalls() const;
    size_t numberOfCamerasCalls() const;
    size_t cameraInfoCalls() const;
    size_t physicalCameraInfoCalls() const;
    size_t setCallbacksCalls() const;
    size_t vendorTagOpsCalls() const;
    size_t openLegacyCalls() const;
    size_t initCalls() const;
    size_t streamCombinationCalls() const;
    size_t deviceStateCalls() const;
    /** The ids open received, in order. */
    std::vector<std::string> openedIds() const;
    /** Every set_torch_mode call, in order. */
    std::vector<TorchCall> torchCalls() const;
    /** The callbacks of the last set_callbacks call (null before one). */
    const camera_module_callbacks_t* callbacks() const;
    /** The device state of the last notify_device_state_change call. */
    uint64_t lastDeviceState() const;
    /** The camera id of the last is_stream_combination_supported call (-1 before one). */
    int lastStreamCombinationCamera() const;

private:
    friend FakeHalModule& fakeHalModule();
    FakeHalModule();

    struct Camera;
    struct MetadataDeleter {
        void operator()(camera_metadata_t* buffer) const;
    };
    using OwnedMetadata = std::unique_ptr<camera_metadata_t, MetadataDeleter>;

    [[nodiscard]] static int sOpen(const hw_module_t* module, const char* id, hw_device_t** device);
    static int sGetNumberOfCameras();
    [[nodiscard]] static int sGetCameraInfo(int id, camera_info_t* info);
    [[nodiscard]] static int sSetCallbacks(const camera_module_callbacks_t* callbacks);
    static void sGetVendorTagOps(vendor_tag_ops_t* ops);
    [[nodiscard]] static int sOpenLegacy(const hw_module_t* module, const char* id,
                                         uint32_t version, hw_device_t** device);
    [[nodiscard]] static int sSetTorchMode(const char* id, bool enabled);
    [[nodiscard]] static int sInit();
    [[nodiscard]] static int sGetPhysicalCameraInfo(int id, camera_metadata_t** metadata);
    [[nodiscard]] static int sIsStreamCombinationSupported(
        int id, const camera_stream_combination_t* streams);
    static void sNotifyDeviceStateChange(uint64_t state);

    [[nodiscard]] int open(const char* id, hw_device_t** device);
    [[nodiscard]] int getCameraInfo(int id, camera_info_t* info);
    [[nodiscard]] int getPhysicalCameraInfo(int id, camera_metadata_t** metadata);
    void resetRecordLocked();
    // Keeps a buffer alive until reset and answers it.
    camera_metadata_t* keepLocked(CameraMetadata& metadata);

    camera_module_t record = {};

    mutable std::mutex lock;
    std::map<int, std::unique_ptr<Camera>> cameras;
    std::map<int, camera_metadata_t*> physicalCameras;
    // Conflicting device names per camera id, kept apart so that they may be set before or
    // after the camera is added.
    std::map<int, std::vector<char*>*> conflictingDevices;
    // Every buffer and name list handed out, kept until reset.
    std::vector<OwnedMetadata> keptMetadata;
    std::vector<std::unique_ptr<std::vector<std::string>>> keptNames;
    std::vector<std::unique_ptr<std::vector<char*>>> keptNameArrays;

    int numberOfCameras = -1;
    int openResult = 0;
    int torchResult = 0;
    int initResult = 0;
    int streamCombinationResult = 0;
    bool hasVendorTagOps = false;
    vendor_tag_ops_t vendorTagOps = {};

    size_t openCount = 0;
    size_t numberOfCamerasCount = 0;
    size_t cameraInfoCount = 0;
    size_t physicalInfoCount = 0;
    size_t setCallbacksCount = 0;
    size_t vendorTagOpsCount = 0;
    size_t openLegacyCount = 0;
    size_t initCount = 0;
    size_t streamCombinationCount = 0;
    size_t deviceStateCount = 0;
    std::vector<std::string> openIds;
    std::vector<TorchCall> torchRecords;
    const camera_module_callbacks_t* moduleCallbacks = nullptr;
    uint64_t deviceState = 0;
    int streamCombinationCamera = -1;
};

/** The process-wide fake module. */
FakeHalModule& fakeHalModule();

}  // namespace camdev34::test
