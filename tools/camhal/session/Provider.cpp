// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/Provider.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>

#include <utils/SortedVector.h>

#include "device/CameraDevice.h"

namespace camhal {

using android::sp;
using android::hardware::camera::common::helper::CameraModule;
using android::hardware::camera::common::helper::VendorTagDescriptor;
namespace V3_2 = android::hardware::camera::device::V3_2;

namespace {

constexpr char kModuleName[] = "libvirtualcamera.so";

std::string executableDirectory() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return ".";
    }
    std::string text(path, static_cast<size_t>(length));
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// Ids of cameras the wrapper may hand to its devices: decimal and nothing else.
bool parseCameraId(const std::string& text, int count, int* id) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *id = std::atoi(text.c_str());
    return *id < count;
}

}  // namespace

std::string Provider::defaultModulePath() {
    std::string dir = executableDirectory();
    const std::string candidates[] = {
        dir + "/" + kModuleName,
        dir + "/../../" + kModuleName,
        dir + "/../lib/" + kModuleName,
    };
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), R_OK) == 0) {
            return candidate;
        }
    }
    return candidates[0];
}

bool Provider::load(const std::string& path, std::string* error) {
    loadedPath = path.empty() ? defaultModulePath() : path;
    // A bare name would be searched for on the library path; the tool means a file.
    std::string openPath =
        loadedPath.find('/') == std::string::npos ? "./" + loadedPath : loadedPath;
    dlerror();
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = loadedPath + ": cannot be loaded: " + (reason != nullptr ? reason : "unknown");
        return false;
    }
    auto* module = static_cast<camera_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
    if (module == nullptr) {
        const char* reason = dlerror();
        *error = loadedPath + ": has no symbol " HAL_MODULE_INFO_SYM_AS_STR ": " +
                 (reason != nullptr ? reason : "null");
        return false;
    }
    if (module->common.tag != HARDWARE_MODULE_TAG) {
        *error = loadedPath + ": " HAL_MODULE_INFO_SYM_AS_STR " is not a hardware module record";
        return false;
    }
    module->common.dso = handle;
    cameraModule = new CameraModule(module);
    int status = cameraModule->init();
    if (status != 0) {
        *error = loadedPath + ": init failed with " + std::to_string(status);
        return false;
    }
    if (cameraModule->isVendorTagDefined()) {
        vendor_tag_ops_t ops = {};
        cameraModule->getVendorTagOps(&ops);
        if (ops.get_tag_count != nullptr) {
            if (VendorTagDescriptor::createDescriptorFromOps(&ops, descriptor) != android::OK) {
                *error = loadedPath + ": its vendor tags cannot be read";
                return false;
            }
            if (VendorTagDescriptor::setAsGlobalVendorTagDescriptor(descriptor) != android::OK) {
                *error = loadedPath + ": its vendor tags cannot be registered";
                return false;
            }
        }
    }
    return true;
}

int Provider::cameraCount() {
    return cameraModule != nullptr ? cameraModule->getNumberOfCameras() : 0;
}

const camera_metadata_t* Provider::physicalCharacteristics(const std::string& id) {
    int number = 0;
    if (cameraModule == nullptr || !parseCameraId(id, INT_MAX, &number)) {
        return nullptr;
    }
    camera_metadata_t* characteristics = nullptr;
    if (cameraModule->getPhysicalCameraInfo(number, &characteristics) != 0) {
        return nullptr;
    }
    return characteristics;
}

sp<V3_2::ICameraDevice> Provider::device(const std::string& cameraId, std::string* error) {
    int count = cameraCount();
    int id = 0;
    if (!parseCameraId(cameraId, count, &id)) {
        *error = "camera '" + cameraId + "' does not exist: the module has " +
                 std::to_string(count) + " camera(s), 0 to " + std::to_string(count - 1);
        return nullptr;
    }
    namespace V3_4 = android::hardware::camera::device::V3_4;
    android::SortedVector<std::pair<std::string, std::string>> names;
    for (int i = 0; i < count; ++i) {
        names.add({std::to_string(i), "device@3.4/internal/" + std::to_string(i)});
    }
    sp<V3_4::implementation::CameraDevice> camera =
        new V3_4::implementation::CameraDevice(cameraModule, cameraId, names);
    sp<V3_2::ICameraDevice> published = camera->getInterface();
    if (published == nullptr) {
        *error = "camera " + cameraId + ": the device has no published interface";
    }
    return published;
}

}  // namespace camhal
