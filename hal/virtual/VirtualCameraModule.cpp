// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/VirtualCameraModule.h"

#include <log/log.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <vector>

#include "hal/virtual/CameraProfile.h"
#include "hal/virtual/StaticCharacteristics.h"
#include "hal/virtual/StreamConfigurationCheck.h"
#include "hal/virtual/VirtualCameraDevice.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "platform/Mutex.h"

namespace camdev34::hal::virtualcamera {

namespace {

// Provides the camera module's entry table: it lists the public cameras, describes them, checks
// stream combinations, switches the torch and opens devices. Functions that take a camera id first
// turn it into a profile and refuse ids outside their range. Characteristics come from
// staticCharacteristics, while opening is passed on to VirtualCameraDevice, whose record of open
// cameras also decides whether the torch may be switched. The client's callbacks and the torch
// state are shared between threads under gModuleLock.
constexpr char kLogTag[] = "VirtualCamera";

Mutex gModuleLock;
const camera_module_callbacks_t* gCallbacks GUARDED_BY(gModuleLock) = nullptr;
bool gTorchOn GUARDED_BY(gModuleLock) = false;
std::atomic<uint64_t> gDeviceState{CAMERA_DEVICE_STATE_NORMAL};

// Public ids run from 0 to kPublicCameraCount - 1. Physical cameras have profiles too, so a
// successful findCameraProfile alone does not make an id one that can be opened.
const CameraProfile* publicCamera(int id) {
    return id >= 0 && id < kPublicCameraCount ? findCameraProfile(id) : nullptr;
}

int moduleInit() {
    // Results carry vendor tags; the metadata library must know their types to hold them.
    return ensureVendorTagsKnown() ? 0 : -ENODEV;
}

int getNumberOfCameras() {
    return kPublicCameraCount;
}

// Writes to info only after all checks have passed, so a failed call leaves it as it was. The
// characteristics pointer still belongs to the module and must not be freed by the caller.
int getCameraInfo(int id, camera_info_t* info) {
    const CameraProfile* profile = publicCamera(id);
    if (profile == nullptr || info == nullptr) {
        return -EINVAL;
    }
    const camera_metadata_t* characteristics = staticCharacteristics(id);
    if (characteristics == nullptr) {
        return -ENOMEM;
    }
    *info = camera_info_t{};
    info->facing = profile->facing;
    info->orientation = profile->orientation;
    info->device_version = profile->deviceVersion;
    info->static_camera_characteristics = characteristics;
    // The camera service allows a total cost of 100 for cameras open together: two at 50 fit,
    // while a logical camera at 100 fills the budget alone.
    info->resource_cost = profile->isLogical() ? 100 : 50;
    info->conflicting_devices = nullptr;
    info->conflicting_devices_length = 0;
    return 0;
}

// Accepts only the physical range, half-open: a first id of 10 and a count of 2 would admit 10 and
// 11. Public ids get -EINVAL here and are served by getCameraInfo.
int getPhysicalCameraInfo(int id, camera_metadata_t** metadata) {
    if (metadata == nullptr || id < kFirstPhysicalCameraId ||
        id >= kFirstPhysicalCameraId + kPhysicalCameraCount) {
        return -EINVAL;
    }
    const camera_metadata_t* characteristics = staticCharacteristics(id);
    if (characteristics == nullptr) {
        return -ENOMEM;
    }
    // The interface hands out a writable pointer; the buffer stays the module's all the same.
    *metadata = const_cast<camera_metadata_t*>(characteristics);
    return 0;
}

int setCallbacks(const camera_module_callbacks_t* callbacks) {
    MutexLock held(gModuleLock);
    gCallbacks = callbacks;
    return 0;
}

void getVendorTagOps(vendor_tag_ops_t* ops) {
    fillVendorTagOps(ops);
}

// Distinguishes its refusals: -EINVAL for an id that is not a public camera, -ENOSYS for a camera
// without flash, -EBUSY while the camera is open.
int setTorchMode(const char* cameraId, bool enabled) {
    const CameraProfile* profile = findCameraProfile(cameraId);
    if (profile == nullptr || publicCamera(profile->id) == nullptr) {
        return -EINVAL;
    }
    if (!profile->hasFlash) {
        return -ENOSYS;
    }
    // An open camera owns its flash unit.
    if (VirtualCameraDevice::isOpen(profile->id)) {
        return -EBUSY;
    }
    const camera_module_callbacks_t* callbacks = nullptr;
    {
        MutexLock held(gModuleLock);
        gTorchOn = enabled;
        // Copied under the lock and called after its release, so a callback that enters the module
        // again cannot deadlock on gModuleLock.
        callbacks = gCallbacks;
    }
    if (callbacks != nullptr && callbacks->torch_mode_status_change != nullptr) {
        callbacks->torch_mode_status_change(
            callbacks, cameraId,
            enabled ? TORCH_MODE_STATUS_AVAILABLE_ON : TORCH_MODE_STATUS_AVAILABLE_OFF);
    }
    return 0;
}

// Rewrites the combination as a camera3 configuration and runs the same check as configureStreams,
// so the answer given here agrees with what an open device checks.
int isStreamCombinationSupported(int id, const camera_stream_combination_t* combination) {
    const CameraProfile* profile = publicCamera(id);
    if (profile == nullptr || combination == nullptr ||
        (combination->num_streams > 0 && combination->streams == nullptr)) {
        return -EINVAL;
    }
    // Sized once and never grown, because pointers keeps the addresses of its elements. The
    // elements start zeroed, so fields not copied below hold zero.
    std::vector<camera3_stream_t> streams(combination->num_streams);
    std::vector<camera3_stream_t*> pointers;
    for (uint32_t i = 0; i < combination->num_streams; ++i) {
        const camera_stream_t& from = combination->streams[i];
        camera3_stream_t& to = streams[i];
        to.stream_type = from.stream_type;
        to.width = from.width;
        to.height = from.height;
        to.format = from.format;
        to.usage = from.usage;
        to.data_space = from.data_space;
        to.rotation = from.rotation;
        to.physical_camera_id = from.physical_camera_id;
        pointers.push_back(&to);
    }
    camera3_stream_configuration_t list{};
    list.num_streams = combination->num_streams;
    // An empty combination is passed on with a null list, leaving the verdict to
    // checkStreamConfiguration.
    list.streams = pointers.empty() ? nullptr : pointers.data();
    list.operation_mode = combination->operation_mode;
    return checkStreamConfiguration(*profile, list);
}

void notifyDeviceStateChange(uint64_t state) {
    gDeviceState = state;
    __android_log_print(ANDROID_LOG_INFO, kLogTag, "%s: device state 0x%" PRIx64, __func__, state);
}

// The textual id may name a physical camera, which has a profile but is refused here because only
// public cameras open on their own.
int openCamera(const hw_module_t* module, const char* id, hw_device_t** device) {
    const CameraProfile* profile = findCameraProfile(id);
    if (profile == nullptr || publicCamera(profile->id) == nullptr || device == nullptr) {
        return -EINVAL;
    }
    // Repeats the step of moduleInit, since this function is reached through the module's methods
    // table and does not itself depend on init having run.
    ensureVendorTagsKnown();
    {
        // Opening the camera takes its flash unit away from the torch.
        MutexLock held(gModuleLock);
        if (profile->hasFlash) {
            gTorchOn = false;
        }
    }
    return VirtualCameraDevice::open(module, *profile, device);
}

hw_module_methods_t gMethods = {openCamera};

}  // namespace

}  // namespace camdev34::hal::virtualcamera

namespace vc = camdev34::hal::virtualcamera;

extern "C" {

// The loader finds the module by this symbol's name, so it needs C linkage and default visibility.
// Entries are matched by position and must keep the order of camera_module_t; a null entry marks
// an operation that is not offered.
__attribute__((visibility("default"))) camera_module_t HAL_MODULE_INFO_SYM = {
    /* common */ {
        HARDWARE_MODULE_TAG,
        CAMERA_MODULE_API_VERSION_2_5,
        HARDWARE_MAKE_API_VERSION(1, 0),
        CAMERA_HARDWARE_MODULE_ID,
        "camdev34 virtual camera",
        "camdev34",
        &vc::gMethods,
        nullptr,
    },
    vc::getNumberOfCameras,
    vc::getCameraInfo,
    vc::setCallbacks,
    vc::getVendorTagOps,
    /* open_legacy */ nullptr,
    vc::setTorchMode,
    vc::moduleInit,
    vc::getPhysicalCameraInfo,
    vc::isStreamCombinationSupported,
    vc::notifyDeviceStateChange,
};
}
