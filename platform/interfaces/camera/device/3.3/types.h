// SPDX-License-Identifier: Apache-2.0
/**
 * Records of the version 3.3 session: the HAL stream gains the data space
 * the device overrides the requested one with.
 */
#pragma once

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/types.h"

namespace android::hardware::camera::device::V3_3 {

/** What the device chose for one configured stream, data space included. */
struct HalStream {
    V3_2::HalStream v3_2;
    V3_2::DataspaceFlags overrideDataSpace = 0;
};

/** The device's answer to a version 3.3 stream configuration. */
struct HalStreamConfiguration {
    hidl_vec<HalStream> streams;
};

}  // namespace android::hardware::camera::device::V3_3
