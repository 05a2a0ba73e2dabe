// SPDX-License-Identifier: Apache-2.0
/*
 * Records of the version 3.3 session: the HAL stream gains the data space
 * the device overrides the requested one with.
 */
#ifndef CAMDEV34_PLATFORM_INTERFACES_CAMERA_DEVICE_3_3_TYPES_H
#define CAMDEV34_PLATFORM_INTERFACES_CAMERA_DEVICE_3_3_TYPES_H

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android {
namespace hardware {
namespace camera {
namespace device {
namespace V3_3 {

/* What the device chose for one configured stream, data space included. */
struct HalStream {
    V3_2::HalStream v3_2;
    V3_2::DataspaceFlags overrideDataSpace = 0;
};

/* The device's answer to a version 3.3 stream configuration. */
struct HalStreamConfiguration {
    hidl_vec<HalStream> streams;
};

}  // namespace V3_3
}  // namespace device
}  // namespace camera
}  // namespace hardware
}  // namespace android

#endif
