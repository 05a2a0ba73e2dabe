// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include <utils/StrongPointer.h>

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

    /**
     * Loads the module at path (empty: defaultModulePath()). False with *error naming the path
     * and the reason (dlerror's text, a missing symbol, a failing init or vendor tags).
     */
    bool load(const std::string& path, std::string* error);

    /** The path loaded. */
    const std::string& path() const { return loadedPath; }

    /** The module wrapper (null before load). */
    const android::sp<android::hardware::camera::common::helper::CameraModule>& module() const {
        return cameraModule;
    }

    /** The number of cameras. */
    int cameraCount();

    /** The characteristics of a physical camera (owned by the module wrapper), or null. */
    const camera_metadata_t* physicalCharacteristics(const std::string& id);

    /** The registered vendor tags (null when the module has none). */
    const android::sp<android::hardware::camera::common::helper::VendorTagDescriptor>& vendorTags()
        const {
        return descriptor;
    }

    /** The device of a camera, through its published interface; null with *error otherwise. */
    android::sp<android::hardware::camera::device::V3_2::ICameraDevice> device(
        const std::string& cameraId, std::string* error);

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
