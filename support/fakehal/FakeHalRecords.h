// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/legacy_camera_hal.h"

// What FakeHalDevice records of the calls it receives. Every record is a copy
// taken inside the call: the caller's structures may be gone afterwards. The
// pointers are kept only so that tests can compare them (for example, that the
// same camera3_stream_t reaches every configuration); they are not to be
// followed once the call has returned.

namespace camdev34::test {

using android::hardware::camera::common::helper::CameraMetadata;

/** One entry of a stream configuration, as the device saw it on entry. */
struct RecordedStream {
    /** The record the client handed over; null for a null entry (which is refused). */
    camera3_stream_t* pointer = nullptr;
    int streamType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int format = 0;
    uint32_t usage = 0;
    int32_t dataSpace = 0;
    int rotation = 0;
    /** True when physical_camera_id was null. */
    bool physicalIdNull = true;
    /** A copy of physical_camera_id (empty when null). */
    std::string physicalCameraId;
};

/** One configure_streams call. */
struct RecordedConfiguration {
    /** True when the stream_list argument itself was null (refused with -EINVAL). */
    bool listNull = false;
    /** True when num_streams was non-zero but the streams array was null (refused). */
    bool streamsArrayNull = false;
    uint32_t operationMode = 0;
    /** The entries of streams, in order. */
    std::vector<RecordedStream> streams;
    /** True when session_parameters was not null. */
    bool hadSessionParameters = false;
    /** False when session_parameters was given but is not a well-formed metadata buffer. */
    bool sessionParametersValid = true;
    /** A copy of session_parameters; empty when there were none or they were malformed. */
    CameraMetadata sessionParameters;
    /** What the device answered. */
    int answer = 0;
};

/** One buffer of a capture request, as the device saw it on entry. */
struct RecordedBuffer {
    camera3_stream_t* stream = nullptr;
    buffer_handle_t* buffer = nullptr;
    /** *buffer at the time of the call (null when buffer was null). */
    buffer_handle_t handle = nullptr;
    int status = 0;
    /** acquire_fence >= 0. */
    bool hadAcquireFence = false;
    /** fcntl(acquire_fence, F_GETFD) succeeded during the call. */
    bool acquireFenceWasOpen = false;
    int acquireFence = -1;
    int releaseFence = -1;
};

/** One process_capture_request call. */
struct RecordedRequest {
    /** True when the request argument itself was null (refused with -EINVAL). */
    bool requestNull = false;
    uint32_t frameNumber = 0;
    bool hadSettings = false;
    const camera_metadata_t* settingsPointer = nullptr;
    /** False when settings were given but are not a well-formed metadata buffer. */
    bool settingsValid = true;
    /** A copy of settings; empty when none or malformed. */
    CameraMetadata settings;
    /** The input buffer, when input_buffer was not null. */
    std::optional<RecordedBuffer> input;
    const camera3_stream_buffer_t* inputPointer = nullptr;
    /** True when num_output_buffers was non-zero but output_buffers was null (refused). */
    bool outputArrayNull = false;
    std::vector<RecordedBuffer> outputs;
    uint32_t numPhysicalSettings = 0;
    /** True when both physcam_id and physcam_settings were null. */
    bool physicalArraysNull = true;
    bool physicalIdArrayNull = true;
    bool physicalSettingsArrayNull = true;
    /** True when some physcam_id[i] was null (refused with -EINVAL). */
    bool physicalIdEntryNull = false;
    /** Copies of physcam_id[i] (empty for a null entry). */
    std::vector<std::string> physicalCameraIds;
    std::vector<bool> physicalHadSettings;
    /** False when some physcam_settings[i] is not a well-formed metadata buffer (refused). */
    bool physicalSettingsValid = true;
    /** Copies of physcam_settings[i]; empty when null or malformed. */
    std::vector<CameraMetadata> physicalSettings;
    /** What the device answered. */
    int answer = 0;
};

/**
 * Copies metadata into *copy when it is a well-formed buffer; true then. False (and *copy
 * empty) for a malformed buffer; true and empty for null.
 */
[[nodiscard]] bool copyMetadata(const camera_metadata_t* metadata, CameraMetadata* copy);
/** Records a configure_streams argument (null included). */
RecordedConfiguration recordConfiguration(const camera3_stream_configuration_t* list);
/** Records a process_capture_request argument (null included). */
RecordedRequest recordRequest(const camera3_capture_request_t* request);
/** True when the record shows a configuration the device must refuse with -EINVAL. */
[[nodiscard]] bool isMalformed(const RecordedConfiguration& configuration);
/** True when the record shows a request the device must refuse with -EINVAL. */
[[nodiscard]] bool isMalformed(const RecordedRequest& request);
/** The distinct acquire fences of the request that were open when it was recorded. */
std::vector<int> openAcquireFences(const RecordedRequest& request);

}  // namespace camdev34::test
