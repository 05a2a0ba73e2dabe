// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/Export.h"

#include "helper/module/legacy_camera_hal.h"
#include "inherited/SessionRecords.h"
#include "platform/interfaces/camera/device/3.2/types.h"
#include "platform/interfaces/camera/device/3.3/types.h"

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * Views a metadata blob from the framework as a metadata buffer, without copying: true and
 * *dst null for an empty blob, true and *dst into src for a blob that validates against its
 * size; false (one log line, *dst untouched) otherwise.
 */
CAMDEV34_EXPORT bool convertFromHidl(const CameraMetadata& src, const camera_metadata_t** dst);

/** Fills the legacy fields and the id of a stream record from a requested stream. */
CAMDEV34_EXPORT void convertFromHidl(const Stream& src, Camera3Stream* dst);

/** Fills a legacy stream buffer. */
CAMDEV34_EXPORT void convertFromHidl(buffer_handle_t* bufPtr, BufferStatus status,
                                     camera3_stream_t* stream, int acquireFence,
                                     camera3_stream_buffer_t* dst);

/** A byte copy of a metadata buffer (empty for null). */
CAMDEV34_EXPORT void convertToHidl(const camera_metadata_t* src, CameraMetadata* dst);

/** Makes *dst refer to the bytes of a metadata buffer, without copying them (empty for null):
 * *dst is valid while src is, and a copy of *dst owns its bytes. */
CAMDEV34_EXPORT void viewMetadata(const camera_metadata_t* src, CameraMetadata* dst);

/**
 * Converts a device notification. An error's stream is named by the id of its stream record,
 * so error_stream must be null or a record of the session (callers check it first).
 */
CAMDEV34_EXPORT void convertToHidl(const camera3_notify_msg_t* src, NotifyMsg* dst);

/** What the device chose for one stream. */
CAMDEV34_EXPORT void convertToHidl(const Camera3Stream* src, HalStream* dst);

}  // namespace android::hardware::camera::device::V3_2::implementation

namespace android::hardware::camera::device::V3_3::implementation {

/** What the device chose for one stream, data space included. */
CAMDEV34_EXPORT void convertToHidl(const V3_2::implementation::Camera3Stream* src,
                                   V3_3::HalStream* dst);

}  // namespace android::hardware::camera::device::V3_3::implementation
