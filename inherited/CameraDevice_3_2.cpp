// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDev@3.2-impl"

#include "inherited/CameraDevice_3_2.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include <log/log.h>

namespace android::hardware::camera::device::V3_2::implementation {

namespace {

// A camera id is a decimal int without anything around it.
bool parseCameraId(const std::string& text, int* id) {
    // INT_MAX, 2147483647, has ten digits, so longer text is refused before it is parsed.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would make
    // a good id look bad.
    errno = 0;
    long value = strtol(text.c_str(), &end, 10);
    // Refuses text without digits, trailing characters as in "1a", negative numbers and values
    // beyond int. For example, 4294967296 passes the length test; where long has 64 bits the
    // INT_MAX test stops it, where it has 32 bits errno does. *id is written only on success.
    if (errno != 0 || end == text.c_str() || *end != '\0' || value < 0 || value > INT_MAX) {
        return false;
    }
    *id = static_cast<int>(value);
    return true;
}

}  // namespace

CameraDevice::CameraDevice(
    sp<helper::CameraModule> module, const std::string& cameraId,
    const SortedVector<std::pair<std::string, std::string>>& cameraDeviceNames)
    : module(std::move(module)), cameraId(cameraId), cameraDeviceNames(cameraDeviceNames) {
    // The parameter of the same name has been moved from by now, so the member must be named
    // through this. A failed parse leaves cameraIdInt at -1.
    if (this->module == nullptr || !parseCameraId(cameraId, &cameraIdInt)) {
        ALOGE("%s: camera id \"%s\" names no camera", __func__, cameraId.c_str());
        return;
    }
    deviceVersion = this->module->getDeviceVersion(cameraIdInt);
    // A negative version is an error code from the module, not a version.
    if (deviceVersion < 0) {
        ALOGE("%s: cannot read the information of camera %d: %d", __func__, cameraIdInt,
              deviceVersion);
        return;
    }
    // initFailed starts out true, so each early return above leaves the device failed; only a
    // readable camera gets here.
    initFailed = false;
}

CameraDevice::~CameraDevice() = default;

sp<ICameraDevice> CameraDevice::getInterface() {
    return new TrampolineDeviceInterface_3_2(this);
}

// Maps the module's negative errno results to HIDL statuses. Anything not listed, positive values
// included, becomes INTERNAL_ERROR.
Status CameraDevice::statusFromModule(int status) {
    switch (status) {
        case 0:
            return Status::OK;
        case -EINVAL:
            return Status::ILLEGAL_ARGUMENT;
        case -EBUSY:
            return Status::CAMERA_IN_USE;
        case -EUSERS:
            return Status::MAX_CAMERAS_IN_USE;
        case -ENOSYS:
        case -EOPNOTSUPP:
            return Status::METHOD_NOT_SUPPORTED;
        case -ENODEV:
            return Status::CAMERA_DISCONNECTED;
        default:
            return Status::INTERNAL_ERROR;
    }
}

Return<void> CameraDevice::getResourceCost(ICameraDevice::getResourceCost_cb cb) {
    common::V1_0::CameraResourceCost cost;
    camera_info_t info{};
    // initFailed is tested first because the module may be null on a failed device.
    Status status = initFailed ? Status::INTERNAL_ERROR
                               : statusFromModule(module->getCameraInfo(cameraIdInt, &info));
    if (status == Status::OK) {
        // A negative cost becomes 0; cast directly, -1 would turn into 4294967295.
        cost.resourceCost = info.resource_cost < 0 ? 0 : static_cast<uint32_t>(info.resource_cost);
        std::vector<hidl_string> conflicting;
        for (size_t i = 0;
             info.conflicting_devices != nullptr && i < info.conflicting_devices_length; ++i) {
            const char* id = info.conflicting_devices[i];
            if (id == nullptr) {
                continue;
            }
            // Name a conflicting camera by its device name when the provider knows it.
            std::string name = id;
            for (size_t n = 0; n < cameraDeviceNames.size(); ++n) {
                if (cameraDeviceNames[n].first == id) {
                    name = cameraDeviceNames[n].second;
                    break;
                }
            }
            conflicting.emplace_back(name);
        }
        cost.conflictingDevices = conflicting;
    }
    // The callback runs on failure too, then with a default cost that the status marks as
    // meaningless.
    cb(status, cost);
    return Void();
}

Return<void> CameraDevice::getCameraCharacteristics(ICameraDevice::getCameraCharacteristics_cb cb) {
    CameraMetadata characteristics;
    camera_info_t info{};
    Status status = initFailed ? Status::INTERNAL_ERROR
                               : statusFromModule(module->getCameraInfo(cameraIdInt, &info));
    // A camera without static characteristics still answers OK, with empty metadata.
    if (status == Status::OK && info.static_camera_characteristics != nullptr) {
        // The buffer stays the module's: the vector borrows it for the call.
        const camera_metadata_t* raw = info.static_camera_characteristics;
        characteristics.setToExternal(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(raw)),
                                      get_camera_metadata_size(raw));
    }
    cb(status, characteristics);
    return Void();
}

Return<Status> CameraDevice::setTorchMode(common::V1_0::TorchMode mode) {
    if (initFailed) {
        return Status::INTERNAL_ERROR;
    }
    if (!module->isSetTorchModeSupported()) {
        return Status::METHOD_NOT_SUPPORTED;
    }
    return statusFromModule(
        module->setTorchMode(cameraId.c_str(), mode == common::V1_0::TorchMode::ON));
}

Return<void> CameraDevice::open(const sp<ICameraDeviceCallback>& callback,
                                ICameraDevice::open_cb cb) {
    if (initFailed) {
        ALOGE("%s: camera %s cannot be opened", __func__, cameraId.c_str());
        cb(Status::INTERNAL_ERROR, nullptr);
        return Void();
    }
    if (callback == nullptr) {
        ALOGE("%s: cannot open camera %s: the callback is null", __func__, cameraId.c_str());
        cb(Status::ILLEGAL_ARGUMENT, nullptr);
        return Void();
    }
    // Held until open returns, so two concurrent calls cannot both find no live session and open
    // the camera twice. The answers below are given under this lock too, so cb must not call back
    // into open, dumpState or setSessionObserver on the same thread.
    Mutex::Autolock l(lock);
    // promote gives null once the last strong reference to the session is gone. A session that is
    // still referenced but closed does not block a new open either.
    sp<CameraDeviceSession> live = session.promote();
    if (live != nullptr && !live->isClosed()) {
        ALOGE("%s: camera %s is already open", __func__, cameraId.c_str());
        cb(Status::CAMERA_IN_USE, nullptr);
        return Void();
    }
    // Read afresh for this open, since the session needs the static characteristics.
    camera_info_t info{};
    int res = module->getCameraInfo(cameraIdInt, &info);
    if (res != 0) {
        ALOGE("%s: cannot read the information of camera %s: %d", __func__, cameraId.c_str(), res);
        cb(Status::INTERNAL_ERROR, nullptr);
        return Void();
    }
    hw_device_t* hwDevice = nullptr;
    res = module->open(cameraId.c_str(), &hwDevice);
    // Success with a null device is treated as a failure too. It has no error code to map, so it
    // is answered as INTERNAL_ERROR.
    if (res != 0 || hwDevice == nullptr) {
        ALOGE("%s: cannot open camera %s: %d", __func__, cameraId.c_str(), res);
        cb(res != 0 ? statusFromModule(res) : Status::INTERNAL_ERROR, nullptr);
        return Void();
    }
    // Checked before the cast below, because an older device does not have the camera3 layout. No
    // session owns the device yet, so it is closed here directly.
    if (hwDevice->version < CAMERA_DEVICE_API_VERSION_3_0) {
        ALOGE("%s: camera %s opened a device of API %#x, not a camera3 device", __func__,
              cameraId.c_str(), hwDevice->version);
        if (hwDevice->close != nullptr) {
            hwDevice->close(hwDevice);
        }
        cb(Status::ILLEGAL_ARGUMENT, nullptr);
        return Void();
    }
    // Valid because camera3_device_t begins with its hw_device_t.
    auto* device = reinterpret_cast<camera3_device_t*>(hwDevice);
    sp<CameraDeviceSession> fresh =
        createSession(device, info.static_camera_characteristics, callback);
    // Without a session nobody else would close the device, so this path must do it.
    if (fresh == nullptr) {
        ALOGE("%s: cannot create a session for camera %s", __func__, cameraId.c_str());
        if (hwDevice->close != nullptr) {
            hwDevice->close(hwDevice);
        }
        cb(Status::INTERNAL_ERROR, nullptr);
        return Void();
    }
    // Whatever session class createSession built, it reports to the device's observer, from
    // before the framework can reach it.
    fresh->setSessionObserver(sessionObserver);
    if (fresh->isInitFailed()) {
        ALOGE("%s: the session of camera %s could not be initialised", __func__, cameraId.c_str());
        // From here on the device is closed through the session, not through hwDevice->close as in
        // the paths above.
        fresh->close();
        cb(Status::INTERNAL_ERROR, nullptr);
        return Void();
    }
    // Recorded only after every check has passed, so a failed open does not block the next one.
    // The pointer is weak: this device does not keep the session alive.
    session = fresh;
    cb(Status::OK, fresh->getInterface());
    return Void();
}

Return<void> CameraDevice::dumpState(const hidl_handle& handle) {
    const native_handle_t* fdHandle = handle.getNativeHandle();
    // data holds the descriptors first, so data[0] is one only when numFds is at least 1.
    if (fdHandle == nullptr || fdHandle->numFds < 1) {
        ALOGE("%s: no descriptor to dump to", __func__);
        return Void();
    }
    // The descriptor still belongs to the handle and is not closed here.
    const int fd = fdHandle->data[0];
    dprintf(fd, "Camera %s: device API %#x%s\n", cameraId.c_str(), deviceVersion,
            initFailed ? " (not usable)" : "");
    sp<CameraDeviceSession> live;
    {
        // The lock covers only the promotion. The strong reference then keeps the session alive
        // while it dumps, and a slow dump does not hold up open.
        Mutex::Autolock l(lock);
        live = session.promote();
    }
    if (live != nullptr && !live->isClosed()) {
        live->dumpState(fd);
    } else {
        dprintf(fd, "  no open session\n");
    }
    return Void();
}

void CameraDevice::setSessionObserver(std::shared_ptr<SessionObserver> observer) {
    // open reads the observer under the same lock, so it sees either the old or the new one whole.
    Mutex::Autolock l(lock);
    sessionObserver = std::move(observer);
}

sp<CameraDeviceSession> CameraDevice::createSession(camera3_device_t* device,
                                                    const camera_metadata_t* deviceInfo,
                                                    const sp<ICameraDeviceCallback>& callback) {
    return new CameraDeviceSession(device, deviceInfo, callback);
}

}  // namespace android::hardware::camera::device::V3_2::implementation
