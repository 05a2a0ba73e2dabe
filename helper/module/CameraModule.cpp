// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamComm1.0-CamModule"

#include "helper/module/CameraModule.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <log/log.h>

#include "helper/module/ScopedCameraTrace.h"

namespace android::hardware::camera::common::helper {
namespace {

// Copies a module-owned buffer into the empty container copy. The copy failed
// when a buffer was given but could not be appended (the container could not
// grow to hold it); an absent buffer copies to whatever the container holds.
status_t copyModuleMetadata(const camera_metadata_t* source, CameraMetadata& copy) {
    status_t res = copy.append(source);
    if (source != nullptr && res != OK) {
        return NO_MEMORY;
    }
    return OK;
}

// Parses a physical camera id text as a decimal int: leading blanks and a
// sign are allowed, trailing characters are ignored. False for a text without
// digits or a value outside int's range; such a text names no camera.
bool parseCameraId(const std::string& text, int* id) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long value = strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return false;
    }
    *id = static_cast<int>(value);
    return true;
}

// The module is outside code, so any entry of its record may be null, and so may the record
// itself when the caller gave none. Entries are tested where they are called; those not behind
// a version gate are read through these, which answer null for an absent record (a gate keeps
// an absent record out by itself: its version reads 0).
template <typename Entry>
Entry entryOf(const camera_module_t* module, Entry camera_module_t::*member) {
    return module != nullptr ? module->*member : nullptr;
}

// A module without a methods table has no open either.
bool hasOpen(const camera_module_t* module) {
    return module != nullptr && module->common.methods != nullptr &&
           module->common.methods->open != nullptr;
}

// The first entry every caller of the wrapper relies on that the module lacks, in the order
// the wrapper needs them (count, information, open); null when it has them all. A module
// lacking one is refused as a whole: a camera that can be listed but not opened, or opened but
// not described, is of no use to anybody.
const char* firstMissingMandatoryEntry(const camera_module_t* module) {
    if (entryOf(module, &camera_module_t::get_number_of_cameras) == nullptr) {
        return "get_number_of_cameras";
    }
    if (entryOf(module, &camera_module_t::get_camera_info) == nullptr) {
        return "get_camera_info";
    }
    if (!hasOpen(module)) {
        return "open";
    }
    return nullptr;
}

}  // namespace

CameraModule::CameraModule(camera_module_t* module) : halModule(module), cameraCount(0) {
    if (module == nullptr) {
        ALOGE("%s: camera hardware module must not be null", __FUNCTION__);
    }
}

CameraModule::~CameraModule() {
    while (!cachedCameraInfo.isEmpty()) {
        const camera_metadata_t* chars = cachedCameraInfo.valueAt(0).static_camera_characteristics;
        if (chars != nullptr) {
            free_camera_metadata(const_cast<camera_metadata_t*>(chars));
        }
        cachedCameraInfo.removeItemsAt(0);
    }
    while (!cachedPhysicalCharacteristics.isEmpty()) {
        camera_metadata_t* chars = cachedPhysicalCharacteristics.valueAt(0);
        if (chars != nullptr) {
            free_camera_metadata(chars);
        }
        cachedPhysicalCharacteristics.removeItemsAt(0);
    }
}

int CameraModule::init() {
    ScopedCameraTrace trace("init");
    // A module lacking an entry that callers use unconditionally is refused before any of its
    // code runs; the camera count stays 0, so no camera of it is ever used.
    const char* missing = firstMissingMandatoryEntry(halModule);
    if (missing != nullptr) {
        ALOGE("%s: module has no %s", __FUNCTION__, missing);
        return NO_INIT;
    }
    int res = OK;
    if (getModuleApiVersion() >= CAMERA_MODULE_API_VERSION_2_4 && halModule->init != nullptr) {
        ScopedCameraTrace callTrace("camera_module->init");
        res = halModule->init();
    }
    {
        ScopedCameraTrace callTrace("camera_module->get_number_of_cameras");
        cameraCount = halModule->get_number_of_cameras();
    }
    // Only a hint for the cache; nothing is reserved for a count below one.
    if (cameraCount > 0) {
        Mutex::Autolock lock(infoCacheLock);
        cachedCameraInfo.setCapacity(static_cast<size_t>(cameraCount));
    }
    return res;
}

int CameraModule::getCameraInfo(int cameraId, camera_info_t* info) {
    ScopedCameraTrace trace("getCameraInfo");
    Mutex::Autolock lock(infoCacheLock);
    if (cameraId < 0) {
        ALOGE("%s: Invalid camera ID %d", __FUNCTION__, cameraId);
        return BAD_VALUE;
    }
    // Checked on every call rather than trusted to init: callers may skip init or ignore its
    // refusal.
    const char* missing = firstMissingMandatoryEntry(halModule);
    if (missing != nullptr) {
        ALOGE("%s: module has no %s", __FUNCTION__, missing);
        return BAD_VALUE;
    }

    // Modules before API 2.0 only have version 1.0 devices, whatever they report.
    if (getModuleApiVersion() < CAMERA_MODULE_API_VERSION_2_0) {
        int ret;
        {
            ScopedCameraTrace callTrace("camera_module->get_camera_info");
            ret = halModule->get_camera_info(cameraId, info);
        }
        info->device_version = CAMERA_DEVICE_API_VERSION_1_0;
        return ret;
    }

    ssize_t index = cachedCameraInfo.indexOfKey(cameraId);
    if (index >= 0) {
        *info = cachedCameraInfo.valueAt(index);
        return OK;
    }

    camera_info_t raw = {};
    int ret;
    {
        ScopedCameraTrace callTrace("camera_module->get_camera_info");
        ret = halModule->get_camera_info(cameraId, &raw);
    }
    if (ret != 0) {
        return ret;
    }

    // Older devices are not cached: the module is asked again next time.
    if (static_cast<int>(raw.device_version) < CAMERA_DEVICE_API_VERSION_3_0) {
        *info = raw;
        return OK;
    }

    // The module's buffer is outside data: one that is not a well-formed metadata buffer is
    // refused before anything reads its entries.
    if (raw.static_camera_characteristics != nullptr &&
        validate_camera_metadata_structure(raw.static_camera_characteristics, nullptr) != 0) {
        ALOGE("%s: the static metadata of camera %d is not a valid metadata buffer", __FUNCTION__,
              cameraId);
        return BAD_VALUE;
    }
    // The cache holds a completed copy; the module's own buffer is left as it is. A copy
    // that lost entries (the container could not grow) is refused rather than cached.
    CameraMetadata chars;
    status_t res = copyModuleMetadata(raw.static_camera_characteristics, chars);
    if (res == OK) {
        res = deriveCameraCharacteristicsKeys(raw.device_version, chars);
    }
    camera_metadata_t* owned = chars.release();
    if (res != OK || owned == nullptr) {
        ALOGE("%s: Cannot copy static metadata of camera %d", __FUNCTION__, cameraId);
        free_camera_metadata(owned);
        return NO_MEMORY;
    }

    camera_info_t cached = raw;
    cached.static_camera_characteristics = owned;
    if (cachedCameraInfo.add(cameraId, cached) < 0) {
        free_camera_metadata(owned);
        return NO_MEMORY;
    }
    *info = cached;
    return OK;
}

int CameraModule::getDeviceVersion(int cameraId) {
    ssize_t index = cachedDeviceVersions.indexOfKey(cameraId);
    if (index >= 0) {
        return cachedDeviceVersions.valueAt(index);
    }

    int version = CAMERA_DEVICE_API_VERSION_1_0;
    if (getModuleApiVersion() >= CAMERA_MODULE_API_VERSION_2_0) {
        camera_info_t info = {};
        int res = getCameraInfo(cameraId, &info);
        if (res != OK) {
            // Not cached, so a later call asks again; a failure never reads as a version.
            return res < 0 ? res : NO_INIT;
        }
        version = static_cast<int>(info.device_version);
    } else if (const char* missing = firstMissingMandatoryEntry(halModule)) {
        // Older modules are not asked, but a refused module has no devices to have a version.
        ALOGE("%s: module has no %s", __FUNCTION__, missing);
        return BAD_VALUE;
    }
    cachedDeviceVersions.add(cameraId, version);
    return version;
}

int CameraModule::getNumberOfCameras() {
    // A refused module has no cameras, so nothing of it is ever used.
    const char* missing = firstMissingMandatoryEntry(halModule);
    if (missing != nullptr) {
        ALOGE("%s: module has no %s", __FUNCTION__, missing);
        return 0;
    }
    ScopedCameraTrace trace("camera_module->get_number_of_cameras");
    return halModule->get_number_of_cameras();
}

int CameraModule::open(const char* id, hw_device_t** device) {
    const char* missing = firstMissingMandatoryEntry(halModule);
    if (missing != nullptr) {
        ALOGE("%s: module has no %s", __FUNCTION__, missing);
        return NO_INIT;
    }
    int res;
    {
        ScopedCameraTrace trace("camera_module->open");
        res = halModule->common.methods->open(&halModule->common, id, device);
    }
    return filterOpenErrorCode(res);
}

bool CameraModule::isOpenLegacyDefined() const {
    return getModuleApiVersion() >= CAMERA_MODULE_API_VERSION_2_3 &&
           entryOf(halModule, &camera_module_t::open_legacy) != nullptr;
}

int CameraModule::openLegacy(const char* id, uint32_t halVersion, hw_device_t** device) {
    // Callers are to ask isOpenLegacyDefined first; one that did not gets a status, not a crash.
    if (entryOf(halModule, &camera_module_t::open_legacy) == nullptr) {
        ALOGE("%s: module has no open_legacy", __FUNCTION__);
        return INVALID_OPERATION;
    }
    ScopedCameraTrace trace("camera_module->open_legacy");
    return halModule->open_legacy(&halModule->common, id, halVersion, device);
}

int CameraModule::setCallbacks(const camera_module_callbacks_t* callbacks) {
    ScopedCameraTrace trace("camera_module->set_callbacks");
    if (getModuleApiVersion() < CAMERA_MODULE_API_VERSION_2_1) {
        return OK;
    }
    // A module that claims API 2.1 owes this entry; without it, the callbacks cannot be given.
    if (halModule->set_callbacks == nullptr) {
        ALOGE("%s: module has no set_callbacks", __FUNCTION__);
        return INVALID_OPERATION;
    }
    return halModule->set_callbacks(callbacks);
}

bool CameraModule::isVendorTagDefined() const {
    return entryOf(halModule, &camera_module_t::get_vendor_tag_ops) != nullptr;
}

void CameraModule::getVendorTagOps(vendor_tag_ops_t* ops) {
    if (entryOf(halModule, &camera_module_t::get_vendor_tag_ops) == nullptr) {
        return;
    }
    ScopedCameraTrace trace("camera_module->get_vendor_tag_ops");
    halModule->get_vendor_tag_ops(ops);
}

bool CameraModule::isSetTorchModeSupported() const {
    if (getModuleApiVersion() < CAMERA_MODULE_API_VERSION_2_4) {
        return false;
    }
    if (halModule->set_torch_mode == nullptr) {
        ALOGE("%s: Module 2.4 device must support set torch API!", __FUNCTION__);
        return false;
    }
    return true;
}

int CameraModule::setTorchMode(const char* cameraId, bool enable) {
    if (entryOf(halModule, &camera_module_t::set_torch_mode) == nullptr) {
        return INVALID_OPERATION;
    }
    ScopedCameraTrace trace("camera_module->set_torch_mode");
    return halModule->set_torch_mode(cameraId, enable);
}

int CameraModule::isStreamCombinationSupported(int cameraId, camera_stream_combination_t* streams) {
    if (entryOf(halModule, &camera_module_t::is_stream_combination_supported) == nullptr) {
        return INVALID_OPERATION;
    }
    ScopedCameraTrace trace("camera_module->is_stream_combination_supported");
    return halModule->is_stream_combination_supported(cameraId, streams);
}

void CameraModule::notifyDeviceStateChange(uint64_t deviceState) {
    if (getModuleApiVersion() < CAMERA_MODULE_API_VERSION_2_5 ||
        halModule->notify_device_state_change == nullptr) {
        return;
    }
    ScopedCameraTrace trace("camera_module->notify_device_state_change");
    ALOGI("%s: calling notify_device_state_change with state %ld", __FUNCTION__,
          static_cast<long>(deviceState));
    halModule->notify_device_state_change(deviceState);
}

int CameraModule::getPhysicalCameraInfo(int physicalCameraId, camera_metadata_t** physicalInfo) {
    ScopedCameraTrace trace("getPhysicalCameraInfo");
    Mutex::Autolock lock(infoCacheLock);

    // Physical-only cameras are numbered after the public ones.
    if (physicalCameraId < cameraCount) {
        ALOGE("%s: Invalid physical camera ID %d", __FUNCTION__, physicalCameraId);
        return BAD_VALUE;
    }
    if (getModuleApiVersion() < CAMERA_MODULE_API_VERSION_2_5) {
        ALOGE("%s: Module version must be at least 2.5 to handle getPhysicalCameraInfo",
              __FUNCTION__);
        return NO_INIT;
    }
    if (halModule->get_physical_camera_info == nullptr) {
        ALOGE("%s: get_physical_camera is NULL for module version 2.5", __FUNCTION__);
        return BAD_VALUE;
    }

    ssize_t index = cachedPhysicalCharacteristics.indexOfKey(physicalCameraId);
    if (index >= 0) {
        *physicalInfo = cachedPhysicalCharacteristics.valueAt(index);
        return OK;
    }

    camera_metadata_t* halBuffer = nullptr;
    int ret;
    {
        ScopedCameraTrace callTrace("camera_module->get_physical_camera_info");
        ret = halModule->get_physical_camera_info(physicalCameraId, &halBuffer);
    }
    if (ret != 0) {
        return ret;
    }

    CameraMetadata copy;
    status_t res = copyModuleMetadata(halBuffer, copy);
    camera_metadata_t* owned = copy.release();
    if (res != OK || owned == nullptr) {
        ALOGE("%s: Cannot copy static metadata of physical camera %d", __FUNCTION__,
              physicalCameraId);
        free_camera_metadata(owned);
        return NO_MEMORY;
    }
    if (cachedPhysicalCharacteristics.add(physicalCameraId, owned) < 0) {
        free_camera_metadata(owned);
        return NO_MEMORY;
    }
    *physicalInfo = owned;
    return OK;
}

bool CameraModule::isLogicalMultiCamera(const CameraMetadata& metadata,
                                        std::unordered_set<std::string>* physicalCameraIds) {
    if (physicalCameraIds == nullptr) {
        ALOGE("%s: physicalCameraIds must not be null", __FUNCTION__);
        return false;
    }

    bool isLogical = false;
    camera_metadata_ro_entry_t capabilities = metadata.find(ANDROID_REQUEST_AVAILABLE_CAPABILITIES);
    for (size_t i = 0; i < capabilities.count; ++i) {
        if (capabilities.data.u8[i] ==
            ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA) {
            isLogical = true;
            break;
        }
    }
    if (!isLogical) {
        return false;
    }

    // A run of NUL-terminated ids: empty pieces add nothing, text after the last NUL is
    // not an id.
    camera_metadata_ro_entry_t ids = metadata.find(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS);
    const char* bytes = reinterpret_cast<const char*>(ids.data.u8);
    size_t start = 0;
    for (size_t i = 0; i < ids.count; ++i) {
        if (bytes[i] != '\0') {
            continue;
        }
        if (start != i) {
            physicalCameraIds->emplace(bytes + start, i - start);
        }
        start = i + 1;
    }
    return true;
}

void CameraModule::removeCamera(int cameraId) {
    // Fetches (and caches) the camera first when it was never asked about.
    int version = getDeviceVersion(cameraId);
    Mutex::Autolock lock(infoCacheLock);
    ssize_t index = cachedCameraInfo.indexOfKey(cameraId);
    if (version >= CAMERA_DEVICE_API_VERSION_3_0 && index >= 0) {
        // The container frees the logical camera's copy when it goes out of scope.
        CameraMetadata chars(const_cast<camera_metadata_t*>(
            cachedCameraInfo.valueAt(index).static_camera_characteristics));
        std::unordered_set<std::string> physicalIds;
        if (isLogicalMultiCamera(chars, &physicalIds)) {
            for (const std::string& text : physicalIds) {
                int physicalId = 0;
                ssize_t physicalIndex = NAME_NOT_FOUND;
                if (parseCameraId(text, &physicalId)) {
                    physicalIndex = cachedPhysicalCharacteristics.indexOfKey(physicalId);
                }
                if (physicalIndex < 0) {
                    ALOGE("%s: Cannot find corresponding static metadata for physical id %s",
                          __FUNCTION__, text.c_str());
                    continue;
                }
                free_camera_metadata(cachedPhysicalCharacteristics.valueAt(physicalIndex));
                cachedPhysicalCharacteristics.removeItemsAt(physicalIndex);
            }
        }
    }
    cachedCameraInfo.removeItem(cameraId);
    cachedDeviceVersions.removeItem(cameraId);
}

status_t CameraModule::filterOpenErrorCode(status_t err) {
    switch (err) {
        case NO_ERROR:
        case -EBUSY:
        case -EINVAL:
        case -EUSERS:
            return err;
        default:
            return -ENODEV;
    }
}

// Without a record there is nothing to read: version 0 passes no version gate, so every
// versioned call on such a wrapper is skipped, and the texts and handle are null.
uint16_t CameraModule::getModuleApiVersion() const {
    return halModule != nullptr ? halModule->common.module_api_version : 0;
}

const char* CameraModule::getModuleName() const {
    return halModule != nullptr ? halModule->common.name : nullptr;
}

uint16_t CameraModule::getHalApiVersion() const {
    return halModule != nullptr ? halModule->common.hal_api_version : 0;
}

const char* CameraModule::getModuleAuthor() const {
    return halModule != nullptr ? halModule->common.author : nullptr;
}

void* CameraModule::getDso() {
    return halModule != nullptr ? halModule->common.dso : nullptr;
}

}  // namespace android::hardware::camera::common::helper
