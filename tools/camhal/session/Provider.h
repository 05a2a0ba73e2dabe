// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <utils/StrongPointer.h>

#include "device/CameraDevice.h"
#include "helper/module/CameraModule.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "platform/interfaces/camera/device/3.2/ICameraDevice.h"

namespace camhal {

/**
 * The tool's camera provider: loads a legacy module (dlopen, then its "HMI" symbol), wraps it
 * in a CameraModule, initialises it, registers its vendor tags for the whole process and makes
 * one camera device per camera on request, as a provider process does at its start.
 *
 * The module stays loaded until the process ends: a HAL may leave threads or handlers behind
 * that still refer to its code.
 */
class Provider {
public:
    Provider() = default;
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;

    /** What load made of a module. */
    enum class Load {
        /** Loaded, initialised, vendor tags registered. */
        kLoaded,
        /** Not a module at all (the file does not load, has no HMI, or no module record): the
         * user's mistake. */
        kNotAModule,
        /** A module that fails (a mandatory entry missing, init or vendor tags failing): the
         * HAL's. */
        kFailed,
    };

    /**
     * Loads the module at path (empty: defaultModulePath()). On anything but kLoaded, *error
     * names the path and the reason (dlerror's text, a missing symbol, the missing entry, a
     * failing init or vendor tags).
     */
    [[nodiscard]] Load load(const std::string& path, std::string* error);

    /** The path loaded. */
    const std::string& path() const { return loadedPath; }

    /** The module wrapper (null before load). */
    const android::sp<android::hardware::camera::common::helper::CameraModule>& module() const {
        return cameraModule;
    }

    /** The number of cameras. */
    int cameraCount();
    /** The ids of the cameras, "0" to the count less one. */
    std::vector<std::string> cameraIds();
    /** True when cameraId names a camera of the module; otherwise *error says which it lists. */
    [[nodiscard]] bool hasCamera(const std::string& cameraId, std::string* error);
    /**
     * The camera's information as the module wrapper answers it (its characteristics stay the
     * wrapper's). 0 with *info filled; -EINVAL, without asking the module, when cameraId names
     * no camera of it; otherwise the wrapper's failure (get_camera_info's own, or what the
     * wrapper refused), the HAL's to answer for.
     */
    [[nodiscard]] int cameraInfo(const std::string& cameraId, camera_info_t* info);

    /** The characteristics of a physical camera (owned by the module wrapper), or null. */
    const camera_metadata_t* physicalCharacteristics(const std::string& id);

    /** The registered vendor tags (null when the module has none). */
    const android::sp<android::hardware::camera::common::helper::VendorTagDescriptor>& vendorTags()
        const {
        return descriptor;
    }

    /**
     * The device of a camera, through its published interface; null with *error otherwise. The
     * library's diagnostics about its sessions go to observer when not null.
     */
    android::sp<android::hardware::camera::device::V3_2::ICameraDevice> device(
        const std::string& cameraId, std::string* error,
        std::shared_ptr<android::hardware::camera::device::V3_2::implementation::SessionObserver>
            observer = nullptr);

    /**
     * The built-in virtual camera: libvirtualcamera.so beside the executable, at the top of the
     * build tree two folders up (build/tools/camhal/camhal), or in ../lib when installed
     * (bin/camhal). The first that exists; the first candidate when none does.
     */
    static std::string defaultModulePath();

private:
    std::string loadedPath;
    android::sp<android::hardware::camera::common::helper::CameraModule> cameraModule;
    android::sp<android::hardware::camera::common::helper::VendorTagDescriptor> descriptor;
};

}  // namespace camhal
