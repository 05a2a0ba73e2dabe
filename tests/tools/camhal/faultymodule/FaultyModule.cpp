// SPDX-License-Identifier: Apache-2.0
// A legacy camera module for the tool's crash and hang reports: it wraps the virtual camera's
// module and, at the frame CAMHAL_FAULTY_AT names ("abort@N" or "hang@N"), aborts the process or
// stops answering inside process_capture_request. Everything else is the virtual camera's.
//
// CAMHAL_FAULTY_INNER names the module to wrap (the built virtual camera by default).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helper/module/legacy_camera_hal.h"

namespace {

enum class Misbehaviour { kNone, kAbort, kHang };

struct WrappedDevice {
    camera3_device_t outer;  // first, so the device pointers convert
    camera3_device_t* inner;
};

camera_module_t* gInner = nullptr;
Misbehaviour gMisbehaviour = Misbehaviour::kNone;
uint32_t gFrame = 0;

camera3_device_t* innerOf(const camera3_device_t* device) {
    return reinterpret_cast<const WrappedDevice*>(device)->inner;
}

int wrappedInitialize(const camera3_device_t* device, const camera3_callback_ops_t* ops) {
    camera3_device_t* inner = innerOf(device);
    return inner->ops->initialize(inner, ops);
}

int wrappedConfigure(const camera3_device_t* device, camera3_stream_configuration_t* streams) {
    camera3_device_t* inner = innerOf(device);
    return inner->ops->configure_streams(inner, streams);
}

const camera_metadata_t* wrappedDefaults(const camera3_device_t* device, int type) {
    camera3_device_t* inner = innerOf(device);
    return inner->ops->construct_default_request_settings(inner, type);
}

int wrappedProcess(const camera3_device_t* device, camera3_capture_request_t* request) {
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
    return inner->ops->process_capture_request(inner, request);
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

hw_module_methods_t gMethods = {wrappedOpen};

void parseMisbehaviour() {
    const char* text = std::getenv("CAMHAL_FAULTY_AT");
    if (text == nullptr) {
        return;
    }
    std::string wanted(text);
    size_t at = wanted.find('@');
    if (at == std::string::npos) {
        return;
    }
    std::string kind = wanted.substr(0, at);
    gFrame = static_cast<uint32_t>(std::strtoul(wanted.c_str() + at + 1, nullptr, 10));
    gMisbehaviour = kind == "abort"  ? Misbehaviour::kAbort
                    : kind == "hang" ? Misbehaviour::kHang
                                     : Misbehaviour::kNone;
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
    parseMisbehaviour();
    HAL_MODULE_INFO_SYM = *gInner;
    HAL_MODULE_INFO_SYM.common.name = "camhal faulty test module";
    HAL_MODULE_INFO_SYM.common.methods = &gMethods;
    // Every device must come through wrappedOpen.
    HAL_MODULE_INFO_SYM.open_legacy = nullptr;
}
