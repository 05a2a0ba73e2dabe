// SPDX-License-Identifier: Apache-2.0
/**
 * Records shared by every camera interface version: the status of a camera
 * call, the resource cost of a device, torch and device states.
 */
#pragma once

#include <stdint.h>

#include "platform/hidl/HidlSupport.h"

namespace android::hardware::camera::common::V1_0 {

/** The outcome of a camera call, answered through the call's callback. */
enum class Status : uint32_t {
    OK = 0,
    ILLEGAL_ARGUMENT = 1,
    CAMERA_IN_USE = 2,
    MAX_CAMERAS_IN_USE = 3,
    METHOD_NOT_SUPPORTED = 4,
    OPERATION_NOT_SUPPORTED = 5,
    CAMERA_DISCONNECTED = 6,
    INTERNAL_ERROR = 7,
};

/** The name of a status value, or "UNKNOWN" for a value outside the enumeration. */
constexpr const char* toString(Status status) {
    switch (status) {
        case Status::OK:
            return "OK";
        case Status::ILLEGAL_ARGUMENT:
            return "ILLEGAL_ARGUMENT";
        case Status::CAMERA_IN_USE:
            return "CAMERA_IN_USE";
        case Status::MAX_CAMERAS_IN_USE:
            return "MAX_CAMERAS_IN_USE";
        case Status::METHOD_NOT_SUPPORTED:
            return "METHOD_NOT_SUPPORTED";
        case Status::OPERATION_NOT_SUPPORTED:
            return "OPERATION_NOT_SUPPORTED";
        case Status::CAMERA_DISCONNECTED:
            return "CAMERA_DISCONNECTED";
        case Status::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
    }
    return "UNKNOWN";
}

/** Whether a device is present for the provider. */
enum class CameraDeviceStatus : uint32_t {
    NOT_PRESENT = 0,
    PRESENT = 1,
    ENUMERATING = 2,
};

/** The state of a device's flash unit used as a torch. */
enum class TorchModeStatus : uint32_t {
    NOT_AVAILABLE = 0,
    AVAILABLE_OFF = 1,
    AVAILABLE_ON = 2,
};

/** What setTorchMode asks for. */
enum class TorchMode : uint32_t {
    OFF = 0,
    ON = 1,
};

/**
 * The share of the camera subsystem an open device takes (0 to 100), and the
 * names of the devices that cannot be open at the same time as this one.
 */
struct CameraResourceCost {
    uint32_t resourceCost = 0;
    hidl_vec<hidl_string> conflictingDevices;
};

}  // namespace android::hardware::camera::common::V1_0
