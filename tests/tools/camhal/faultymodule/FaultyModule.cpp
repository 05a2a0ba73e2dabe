// SPDX-License-Identifier: Apache-2.0
// A legacy camera module for the tool's fault reports: it wraps the virtual camera's module and
// misbehaves as CAMHAL_FAULTY_AT asks, a comma-separated list of:
//   abort@N, hang@N        abort the process, or stop answering, inside process_capture_request
//                          of frame N
//   abort-intent=I         abort the process inside process_capture_request of a request whose
//                          android.control.captureIntent is I (2 for the still capture
//                          template's): a crash tied to what a request is, not to when it comes
//   refuse-config          refuse every configure_streams with -EINVAL (streams the camera
//                          advertises included)
//   strip-faults           take the virtual camera's fault tags out of every request, so that an
//                          injected fault never comes
//   inject=KIND@N          add the virtual camera's one-shot fault KIND (lose-buffer,
//                          duplicate-buffer, late-shutter, bad-partial, drop-buffer) to the
//                          settings of frame N of every session
//   null=ENTRY             publish a record whose ENTRY (get_number_of_cameras,
//                          get_camera_info, open) is null
//   unlisted-key           characteristics that lack a key their characteristics-keys list names
//   no-vendor-tags         a record without get_vendor_tag_ops
//   abort-in-info          abort the process inside get_camera_info
//   fail-info              answer every get_camera_info with -EIO
// Everything else is the virtual camera's.
//
// CAMHAL_FAULTY_INNER names the module to wrap (the built virtual camera by default).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hal/virtual/VirtualVendorTags.h"
#include "helper/module/legacy_camera_hal.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace {

namespace vc = camdev34::hal::virtualcamera;

enum class Misbehaviour { kNone, kAbort, kHang };

struct WrappedDevice {
    camera3_device_t outer;  // first, so the device pointers convert
    camera3_device_t* inner;
};

camera_module_t* gInner = nullptr;
Misbehaviour gMisbehaviour = Misbehaviour::kNone;
uint32_t gFrame = 0;
int gAbortIntent = -1;
bool gRefuseConfig = false;
bool gStripFaults = false;
bool gUnlistedKey = false;
bool gAbortInInfo = false;
bool gFailInfo = false;
// Frame -> (fault tag, value) to add to its settings. Built on first use: the record is filled
// by a load-time constructor, which may run before this file's other globals are constructed.
std::map<uint32_t, std::pair<uint32_t, int32_t>>& injections() {
    static auto* inject = new std::map<uint32_t, std::pair<uint32_t, int32_t>>();
    return *inject;
}
// Characteristics without their first listed key, per camera, kept for the module's life.
std::mutex gCharsLock;
std::map<int, camera_metadata_t*>& changedCharacteristics() {
    static auto* changed = new std::map<int, camera_metadata_t*>();
    return *changed;
}

camera3_device_t* innerOf(const camera3_device_t* device) {
    return reinterpret_cast<const WrappedDevice*>(device)->inner;
}

int wrappedInitialize(const camera3_device_t* device, const camera3_callback_ops_t* ops) {
    camera3_device_t* inner = innerOf(device);
    return inner->ops->initialize(inner, ops);
}

int wrappedConfigure(const camera3_device_t* device, camera3_stream_configuration_t* streams) {
    if (gRefuseConfig) {
        std::fprintf(stderr, "faulty module: refusing a configuration\n");
        return -EINVAL;
    }
    camera3_device_t* inner = innerOf(device);
    return inner->ops->configure_streams(inner, streams);
}

const camera_metadata_t* wrappedDefaults(const camera3_device_t* device, int type) {
    camera3_device_t* inner = innerOf(device);
    return inner->ops->construct_default_request_settings(inner, type);
}

bool isFaultTag(uint32_t tag) {
    return tag >= vc::kTagFaultDropBuffer && tag < vc::kTagFaultEnd;
}

// The request's settings as the misbehaviour wants them: a changed copy (owned by the caller)
// or nullptr to pass them on as they are.
camera_metadata_t* changedSettings(const camera3_capture_request_t* request) {
    if (request->settings == nullptr) {
        return nullptr;
    }
    auto inject = injections().find(request->frame_number);
    if (!gStripFaults && inject == injections().end()) {
        return nullptr;
    }
    camera_metadata_t* copy =
        allocate_camera_metadata(get_camera_metadata_entry_count(request->settings) + 1,
                                 get_camera_metadata_data_count(request->settings) + 8);
    if (copy == nullptr || append_camera_metadata(copy, request->settings) != 0) {
        free_camera_metadata(copy);
        return nullptr;
    }
    for (size_t i = get_camera_metadata_entry_count(copy); gStripFaults && i > 0; --i) {
        camera_metadata_entry_t entry;
        if (get_camera_metadata_entry(copy, i - 1, &entry) == 0 && isFaultTag(entry.tag)) {
            delete_camera_metadata_entry(copy, i - 1);
        }
    }
    if (inject != injections().end()) {
        const uint32_t tag = inject->second.first;
        const int32_t value = inject->second.second;
        const uint8_t flag = 1;
        const bool int32 = get_camera_metadata_tag_type(tag) == TYPE_INT32;
        camera_metadata_entry_t existing;
        if (find_camera_metadata_entry(copy, tag, &existing) == 0) {
            update_camera_metadata_entry(
                copy, existing.index, int32 ? static_cast<const void*>(&value) : &flag, 1, nullptr);
        } else {
            add_camera_metadata_entry(copy, tag, int32 ? static_cast<const void*>(&value) : &flag,
                                      1);
        }
    }
    return copy;
}

// True when the request's settings carry the capture intent the module aborts on.
bool abortsOnIntent(const camera3_capture_request_t* request) {
    camera_metadata_ro_entry_t intent;
    return gAbortIntent >= 0 && request->settings != nullptr &&
           find_camera_metadata_ro_entry(request->settings, ANDROID_CONTROL_CAPTURE_INTENT,
                                         &intent) == 0 &&
           intent.type == TYPE_BYTE && intent.count == 1 && intent.data.u8[0] == gAbortIntent;
}

int wrappedProcess(const camera3_device_t* device, camera3_capture_request_t* request) {
    if (abortsOnIntent(request)) {
        std::fprintf(stderr, "faulty module: aborting on capture intent %d at frame %u\n",
                     gAbortIntent, request->frame_number);
        std::fflush(stderr);
        std::abort();
    }
    if (gMisbehaviour != Misbehaviour::kNone && request->frame_number == gFrame) {
        std::fprintf(stderr, "faulty module: %s at frame %u\n",
                     gMisbehaviour == Misbehaviour::kAbort ? "aborting" : "hanging", gFrame);
        std::fflush(stderr);
        if (gMisbehaviour == Misbehaviour::kAbort) {
            std::abort();
        }
        while (true) {
            pause();
        }
    }
    camera3_device_t* inner = innerOf(device);
    camera_metadata_t* changed = changedSettings(request);
    if (changed == nullptr) {
        return inner->ops->process_capture_request(inner, request);
    }
    camera3_capture_request_t copy = *request;
    copy.settings = changed;
    // The inner camera copies what it keeps of the settings before it answers.
    const int result = inner->ops->process_capture_request(inner, &copy);
    free_camera_metadata(changed);
    return result;
}

void wrappedDump(const camera3_device_t* device, int fd) {
    camera3_device_t* inner = innerOf(device);
    inner->ops->dump(inner, fd);
}

int wrappedFlush(const camera3_device_t* device) {
    camera3_device_t* inner = innerOf(device);
    return inner->ops->flush(inner);
}

const camera3_device_ops_t kOps = {wrappedInitialize, wrappedConfigure, wrappedDefaults,
                                   wrappedProcess,    wrappedDump,      wrappedFlush};

int wrappedClose(hw_device_t* device) {
    auto* wrapped = reinterpret_cast<WrappedDevice*>(device);
    camera3_device_t* inner = wrapped->inner;
    delete wrapped;
    return inner->common.close(&inner->common);
}

int wrappedOpen(const hw_module_t* module, const char* id, hw_device_t** device) {
    hw_device_t* inner = nullptr;
    int status = gInner->common.methods->open(&gInner->common, id, &inner);
    if (status != 0) {
        return status;
    }
    auto* wrapped = new WrappedDevice();
    wrapped->inner = reinterpret_cast<camera3_device_t*>(inner);
    wrapped->outer.common = *inner;
    wrapped->outer.common.module = module;
    wrapped->outer.common.close = wrappedClose;
    wrapped->outer.ops = &kOps;
    *device = &wrapped->outer.common;
    return 0;
}

// The camera's characteristics without the first key their keys list names (the list stays).
int wrappedCameraInfo(int cameraId, camera_info_t* info) {
    if (gAbortInInfo) {
        std::fprintf(stderr, "faulty module: aborting in get_camera_info\n");
        std::fflush(stderr);
        std::abort();
    }
    if (gFailInfo) {
        std::fprintf(stderr, "faulty module: failing get_camera_info of camera %d\n", cameraId);
        return -EIO;
    }
    const int status = gInner->get_camera_info(cameraId, info);
    if (status != 0 || !gUnlistedKey || info->static_camera_characteristics == nullptr) {
        return status;
    }
    std::lock_guard<std::mutex> guard(gCharsLock);
    camera_metadata_t*& changed = changedCharacteristics()[cameraId];
    if (changed == nullptr) {
        changed = clone_camera_metadata(info->static_camera_characteristics);
        camera_metadata_ro_entry_t keys;
        if (changed != nullptr &&
            find_camera_metadata_ro_entry(changed, ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS,
                                          &keys) == 0) {
            for (size_t k = 0; k < keys.count; ++k) {
                const uint32_t tag = static_cast<uint32_t>(keys.data.i32[k]);
                camera_metadata_entry_t entry;
                if (tag != ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS &&
                    find_camera_metadata_entry(changed, tag, &entry) == 0) {
                    delete_camera_metadata_entry(changed, entry.index);
                    break;
                }
            }
        }
    }
    if (changed != nullptr) {
        info->static_camera_characteristics = changed;
    }
    return status;
}

hw_module_methods_t gMethods = {wrappedOpen};

uint32_t injectTag(const std::string& kind) {
    if (kind == "lose-buffer") {
        return vc::kTagFaultLoseBuffer;
    }
    if (kind == "duplicate-buffer") {
        return vc::kTagFaultDuplicateBuffer;
    }
    if (kind == "late-shutter") {
        return vc::kTagFaultLateShutter;
    }
    if (kind == "bad-partial") {
        return vc::kTagFaultBadPartial;
    }
    if (kind == "drop-buffer") {
        return vc::kTagFaultDropBuffer;
    }
    return 0;
}

void parseOne(const std::string& wanted) {
    if (wanted == "refuse-config") {
        gRefuseConfig = true;
        return;
    }
    if (wanted == "strip-faults") {
        gStripFaults = true;
        return;
    }
    if (wanted == "unlisted-key") {
        gUnlistedKey = true;
        return;
    }
    if (wanted == "no-vendor-tags") {
        HAL_MODULE_INFO_SYM.get_vendor_tag_ops = nullptr;
        return;
    }
    if (wanted == "abort-in-info") {
        gAbortInInfo = true;
        return;
    }
    if (wanted == "fail-info") {
        gFailInfo = true;
        return;
    }
    if (wanted.rfind("abort-intent=", 0) == 0) {
        gAbortIntent = std::atoi(wanted.c_str() + 13);
        return;
    }
    if (wanted.rfind("null=", 0) == 0) {
        const std::string entry = wanted.substr(5);
        if (entry == "get_number_of_cameras") {
            HAL_MODULE_INFO_SYM.get_number_of_cameras = nullptr;
        } else if (entry == "get_camera_info") {
            HAL_MODULE_INFO_SYM.get_camera_info = nullptr;
        } else if (entry == "open") {
            gMethods.open = nullptr;
        }
        return;
    }
    const size_t at = wanted.find('@');
    if (at == std::string::npos) {
        return;
    }
    const uint32_t frame =
        static_cast<uint32_t>(std::strtoul(wanted.c_str() + at + 1, nullptr, 10));
    const std::string kind = wanted.substr(0, at);
    if (kind == "abort" || kind == "hang") {
        gFrame = frame;
        gMisbehaviour = kind == "abort" ? Misbehaviour::kAbort : Misbehaviour::kHang;
    } else if (kind.rfind("inject=", 0) == 0) {
        const uint32_t tag = injectTag(kind.substr(7));
        if (tag != 0) {
            // The buffer faults hit the first output buffer; the flags are set.
            injections()[frame] = {tag, tag == vc::kTagFaultLoseBuffer ||
                                                tag == vc::kTagFaultDuplicateBuffer ||
                                                tag == vc::kTagFaultDropBuffer
                                            ? 0
                                            : 1};
        }
    }
}

void parseMisbehaviour() {
    const char* text = std::getenv("CAMHAL_FAULTY_AT");
    if (text == nullptr) {
        return;
    }
    std::string list(text);
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        parseOne(list.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            return;
        }
        start = comma + 1;
    }
}

}  // namespace

extern "C" {
camera_module_t HAL_MODULE_INFO_SYM = {};
}

// Filled when the module loads, since the loader reads the record right after dlsym.
__attribute__((constructor)) static void loadInnerModule() {
    const char* path = std::getenv("CAMHAL_FAULTY_INNER");
    void* handle =
        dlopen(path != nullptr ? path : CAMHAL_FAULTY_DEFAULT_INNER, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return;  // HMI stays zero: the loader refuses it as no module record
    }
    gInner = static_cast<camera_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
    if (gInner == nullptr) {
        return;
    }
    HAL_MODULE_INFO_SYM = *gInner;
    HAL_MODULE_INFO_SYM.common.name = "camhal faulty test module";
    HAL_MODULE_INFO_SYM.common.methods = &gMethods;
    HAL_MODULE_INFO_SYM.get_camera_info = wrappedCameraInfo;
    // Every device must come through wrappedOpen.
    HAL_MODULE_INFO_SYM.open_legacy = nullptr;
    parseMisbehaviour();
}
