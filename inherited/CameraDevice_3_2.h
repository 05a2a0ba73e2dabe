// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include <stdint.h>

#include <memory>
#include <string>
#include <utility>

#include <utils/Mutex.h>
#include <utils/RefBase.h>
#include <utils/SortedVector.h>

#include "helper/module/CameraModule.h"
#include "inherited/CameraDeviceSession_3_2.h"
#include "inherited/SessionObserver.h"
#include "platform/ThreadAnnotations.h"
#include "platform/interfaces/camera/common/1.0/types.h"
#include "platform/interfaces/camera/device/3.2/ICameraDevice.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * One camera of a legacy module as a version 3.2 camera device: cost, characteristics,
 * torch, state dumps, and open, which opens the legacy device and creates a session (through
 * the virtual createSession, so that later versions build their own). One session at a time
 * is live; a closed session no longer counts, even while the framework holds its interface.
 */
class CAMDEV34_EXPORT CameraDevice : public virtual RefBase {
public:
    /**
     * A device for camera cameraId (decimal text) of module. cameraDeviceNames pairs every
     * camera id of the provider with its device name, to name conflicting devices. A camera
     * id that is not a camera of the module leaves the device failed: every call answers
     * INTERNAL_ERROR (or ILLEGAL_ARGUMENT for torch).
     */
    CameraDevice(sp<helper::CameraModule> module, const std::string& cameraId,
                 const SortedVector<std::pair<std::string, std::string>>& cameraDeviceNames);
    virtual ~CameraDevice();

    /** The published interface: a new trampoline holding a strong reference to this device. */
    virtual sp<ICameraDevice> getInterface();

    /** True when the camera id named no usable camera. */
    bool isInitFailed() const { return initFailed; }

    /** Answers the camera's resource cost and the names of its conflicting devices. */
    Return<void> getResourceCost(ICameraDevice::getResourceCost_cb cb);
    /** Answers the camera's static characteristics (with the module's derived keys). */
    Return<void> getCameraCharacteristics(ICameraDevice::getCameraCharacteristics_cb cb);
    /** Switches the camera's torch. */
    Return<Status> setTorchMode(common::V1_0::TorchMode mode);
    /**
     * Opens the legacy device and starts a session whose results go to callback. CAMERA_IN_USE
     * while another session is live, ILLEGAL_ARGUMENT for a null callback, INTERNAL_ERROR when
     * the session could not be initialised.
     */
    Return<void> open(const sp<ICameraDeviceCallback>& callback, ICameraDevice::open_cb cb);
    /** Writes the device's and the live session's state to the descriptor in fd. */
    Return<void> dumpState(const hidl_handle& fd);
    /**
     * Installs the observer that every session opened from now on reports its diagnostics to
     * (see SessionObserver for what it gets, on which threads, and what it must not do); null
     * installs none, which is the default. Set it before open: a session keeps the observer it
     * was opened with, whatever is set later.
     */
    void setSessionObserver(std::shared_ptr<SessionObserver> observer);

    /** The published version 3.2 device interface: forwards every call to parent. */
    class TrampolineDeviceInterface_3_2 : public ICameraDevice {
    public:
        explicit TrampolineDeviceInterface_3_2(sp<CameraDevice> parent)
            : parent(std::move(parent)) {}
        Return<void> getResourceCost(getResourceCost_cb cb) override {
            return parent->getResourceCost(cb);
        }
        Return<void> getCameraCharacteristics(getCameraCharacteristics_cb cb) override {
            return parent->getCameraCharacteristics(cb);
        }
        Return<Status> setTorchMode(TorchMode mode) override { return parent->setTorchMode(mode); }
        Return<void> open(const sp<ICameraDeviceCallback>& callback, open_cb cb) override {
            return parent->open(callback, cb);
        }
        Return<void> dumpState(const hidl_handle& fd) override { return parent->dumpState(fd); }

    private:
        const sp<CameraDevice> parent;
    };

protected:
    /** Builds the session for an opened device; later versions return their own. */
    virtual sp<CameraDeviceSession> createSession(camera3_device_t* device,
                                                  const camera_metadata_t* deviceInfo,
                                                  const sp<ICameraDeviceCallback>& callback);

    const sp<helper::CameraModule> module;
    const std::string cameraId;
    int cameraIdInt = -1;
    int deviceVersion = 0;
    bool initFailed = true;
    const SortedVector<std::pair<std::string, std::string>> cameraDeviceNames;

private:
    static Status statusFromModule(int status);

    Mutex lock;
    wp<CameraDeviceSession> session GUARDED_BY(lock);
    std::shared_ptr<SessionObserver> sessionObserver GUARDED_BY(lock);
};

}  // namespace android::hardware::camera::device::V3_2::implementation
