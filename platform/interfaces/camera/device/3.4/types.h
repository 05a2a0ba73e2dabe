// SPDX-License-Identifier: Apache-2.0
/**
 * Records of the version 3.4 session: streams tied to a physical camera of a
 * logical multi-camera, session parameters, and per-physical-camera request
 * settings and result metadata.
 */
#pragma once

#include <stdint.h>

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/types.h"
#include "platform/interfaces/camera/device/3.3/types.h"

namespace android::hardware::camera::device::V3_4 {

/**
 * One requested stream. physicalCameraId is empty for a stream of the logical
 * camera; bufferSize is the size of a BLOB buffer (0 for other formats).
 */
struct Stream {
    V3_2::Stream v3_2;
    hidl_string physicalCameraId;
    uint32_t bufferSize = 0;
};

/** The streams of one configuration, how to run them, and the session parameters. */
struct StreamConfiguration {
    hidl_vec<Stream> streams;
    V3_2::StreamConfigurationMode operationMode = V3_2::StreamConfigurationMode::NORMAL_MODE;
    V3_2::CameraMetadata sessionParams;
};

/** What the device chose for one configured stream, with its physical camera. */
struct HalStream {
    V3_3::HalStream v3_3;
    hidl_string physicalCameraId;
};

/** The device's answer to a version 3.4 stream configuration. */
struct HalStreamConfiguration {
    hidl_vec<HalStream> streams;
};

/**
 * The settings of one physical camera for one request, in the request
 * metadata queue when fmqSettingsSize is non-zero, else inline in settings.
 */
struct PhysicalCameraSetting {
    uint64_t fmqSettingsSize = 0;
    hidl_string physicalCameraId;
    V3_2::CameraMetadata settings;
};

/** A capture request with the settings of the physical cameras it addresses. */
struct CaptureRequest {
    V3_2::CaptureRequest v3_2;
    hidl_vec<PhysicalCameraSetting> physicalCameraSettings;
};

/**
 * The result metadata of one physical camera, in the result metadata queue
 * when fmqMetadataSize is non-zero, else inline in metadata.
 */
struct PhysicalCameraMetadata {
    uint64_t fmqMetadataSize = 0;
    hidl_string physicalCameraId;
    V3_2::CameraMetadata metadata;
};

/** A capture result with the metadata of the physical cameras behind it. */
struct CaptureResult {
    V3_2::CaptureResult v3_2;
    hidl_vec<PhysicalCameraMetadata> physicalCameraMetadata;
};

}  // namespace android::hardware::camera::device::V3_4
