// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/Provider.h"

#include <dlfcn.h>
#include <errno.h>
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

// Loads a camera HAL module from a shared library, wraps it in a CameraModule and answers for its
// cameras. load comes first: while cameraModule is null the camera count is 0, so id lists are
// empty and lookups are refused. Camera ids arrive as decimal text and pass through parseCameraId
// before the module sees a number. device then builds a version 3.4 device on the shared
// cameraModule and returns its published interface, while loadedPath is kept for the error
// messages.
constexpr char kModuleName[] = "libvirtualcamera.so";

std::string executableDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string below is built from the returned length. A
    // failure falls back to the current directory.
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
    // Six digits at most keep atoi within int range, and the digits-only test rules out signs and
    // spaces, so the number cannot be negative.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *id = std::atoi(text.c_str());
    // With a count of 2, "1" passes and "2" does not; a count of 0 refuses every id. *id is
    // already written when this answers false.
    return *id < count;
}

}  // namespace

std::string Provider::defaultModulePath() {
#ifndef CAMHAL_LIBDIR_FROM_BINDIR
#error "CAMHAL_LIBDIR_FROM_BINDIR comes from tools/camhal/CMakeLists.txt"
#endif
    std::string dir = executableDirectory();
    // Installed, the module sits in the library folder as seen from camhal's own folder (fixed
    // at configure time), so an install works from any prefix, moved or not. In a build tree
    // camhal is build/tools/camhal/camhal and the module build/libvirtualcamera.so.
    const std::string candidates[] = {
        dir + "/" CAMHAL_LIBDIR_FROM_BINDIR "/" + kModuleName,
        dir + "/" + kModuleName,
        dir + "/../../" + kModuleName,
    };
    // The first readable candidate wins, so an installed module is preferred to one beside the
    // executable or in the build tree.
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), R_OK) == 0) {
            return candidate;
        }
    }
    // With none readable the installed location is returned, and the failure that load then
    // reports names that path.
    return candidates[0];
}

// The first entry every user of a module relies on that the record lacks, or nullptr.
const char* missingMandatoryEntry(const camera_module_t* module) {
    if (module->get_number_of_cameras == nullptr) {
        return "get_number_of_cameras";
    }
    if (module->get_camera_info == nullptr) {
        return "get_camera_info";
    }
    // methods is tested first because open is reached through it.
    if (module->common.methods == nullptr || module->common.methods->open == nullptr) {
        return "open";
    }
    return nullptr;
}

Provider::Load Provider::load(const std::string& path, std::string* error) {
    loadedPath = path.empty() ? defaultModulePath() : path;
    // A bare name would be searched for on the library path; the tool means a file.
    std::string openPath =
        loadedPath.find('/') == std::string::npos ? "./" + loadedPath : loadedPath;
    // Clears an error left by earlier calls, so that the messages below do not report it.
    dlerror();
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = loadedPath + ": cannot be loaded: " + (reason != nullptr ? reason : "unknown");
        return Load::kNotAModule;
    }
    // The symbol is the module record itself, so its address is used directly as the
    // camera_module_t.
    auto* module = static_cast<camera_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
    if (module == nullptr) {
        const char* reason = dlerror();
        *error = loadedPath + ": has no symbol " HAL_MODULE_INFO_SYM_AS_STR ": " +
                 (reason != nullptr ? reason : "null");
        return Load::kNotAModule;
    }
    // Tested before any other field is used, since a library may export the same symbol name for
    // something else.
    if (module->common.tag != HARDWARE_MODULE_TAG) {
        *error = loadedPath + ": " HAL_MODULE_INFO_SYM_AS_STR " is not a hardware module record";
        return Load::kNotAModule;
    }
    // A record the wrapper refuses is the HAL's fault; the entry is named here as well as in
    // the wrapper's log line.
    if (const char* missing = missingMandatoryEntry(module)) {
        *error = loadedPath + ": the module has no " + missing;
        // From here on the file counts as a hardware module, so failures are kFailed and no longer
        // kNotAModule.
        return Load::kFailed;
    }
    // The record carries the handle of its own library, as it does when libhardware loads a
    // module.
    module->common.dso = handle;
    cameraModule = new CameraModule(module);
    int status = cameraModule->init();
    if (status != 0) {
        *error = loadedPath + ": init failed with " + std::to_string(status);
        return Load::kFailed;
    }
    if (cameraModule->isVendorTagDefined()) {
        // Zeroed so that a module which fills in nothing leaves get_tag_count null; it then loads
        // without a vendor tag descriptor.
        vendor_tag_ops_t ops = {};
        cameraModule->getVendorTagOps(&ops);
        if (ops.get_tag_count != nullptr) {
            if (VendorTagDescriptor::createDescriptorFromOps(&ops, descriptor) != android::OK) {
                *error = loadedPath + ": its vendor tags cannot be read";
                return Load::kFailed;
            }
            // Registered process-wide, because metadata code looks vendor tags up through the
            // global descriptor.
            if (VendorTagDescriptor::setAsGlobalVendorTagDescriptor(descriptor) != android::OK) {
                *error = loadedPath + ": its vendor tags cannot be registered";
                return Load::kFailed;
            }
        }
    }
    return Load::kLoaded;
}

std::vector<std::string> Provider::cameraIds() {
    std::vector<std::string> ids;
    const int count = cameraCount();
    // Ids are the numbers from 0 up to the count: two cameras give "0" and "1".
    for (int id = 0; id < count; ++id) {
        ids.push_back(std::to_string(id));
    }
    return ids;
}

bool Provider::hasCamera(const std::string& cameraId, std::string* error) {
    int id = 0;
    if (parseCameraId(cameraId, cameraCount(), &id)) {
        return true;
    }
    std::string listed;
    for (const std::string& known : cameraIds()) {
        listed += (listed.empty() ? "" : ", ") + known;
    }
    *error = "camera '" + cameraId + "' is not a camera of " + loadedPath + ", which lists " +
             (listed.empty() ? std::string("none") : listed);
    return false;
}

int Provider::cameraInfo(const std::string& cameraId, camera_info_t* info) {
    int id = 0;
    // A bad id is answered here without asking the module; otherwise the module's own status is
    // returned.
    if (cameraModule == nullptr || !parseCameraId(cameraId, cameraCount(), &id)) {
        return -EINVAL;
    }
    return cameraModule->getCameraInfo(id, info);
}

int Provider::cameraCount() {
    return cameraModule != nullptr ? cameraModule->getNumberOfCameras() : 0;
}

const camera_metadata_t* Provider::physicalCharacteristics(const std::string& id) {
    int number = 0;
    // INT_MAX replaces the camera count as the bound because physical cameras may be numbered
    // beyond the listed ones: with 2 cameras, "5" is still put to the module.
    if (cameraModule == nullptr || !parseCameraId(id, INT_MAX, &number)) {
        return nullptr;
    }
    camera_metadata_t* characteristics = nullptr;
    if (cameraModule->getPhysicalCameraInfo(number, &characteristics) != 0) {
        return nullptr;
    }
    return characteristics;
}

sp<V3_2::ICameraDevice> Provider::device(
    const std::string& cameraId, std::string* error,
    std::shared_ptr<V3_2::implementation::SessionObserver> observer) {
    // Without a loaded module this is 0 and the id is refused below, so no device is built on a
    // null cameraModule.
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
    // Set before the interface is handed out, so the observer is in place before the caller can
    // open a session.
    camera->setSessionObserver(std::move(observer));
    sp<V3_2::ICameraDevice> published = camera->getInterface();
    if (published == nullptr) {
        *error = "camera " + cameraId + ": the device has no published interface";
    }
    // Null when the device published no interface, with *error already set above.
    return published;
}

}  // namespace camhal
