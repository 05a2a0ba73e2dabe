// SPDX-License-Identifier: Apache-2.0
// A capture request the virtual camera accepted, with everything the pipeline
// thread needs to make its frame without looking at the client's structures
// again (other than the buffer handles and streams, which the client keeps
// alive until the buffers are returned).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hal/virtual/MetadataBuilder.h"
#include "hal/virtual/RequestFaults.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::hal::virtualcamera {

/** One output buffer of a request and what its stream asks for. */
struct OutputBuffer {
    camera3_stream_buffer_t buffer{};  // acquire_fence is the device's to close from acceptance
    int32_t format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string physicalId;  // empty for a stream of the logical camera
};

/** One accepted request. Move-only: it owns its settings and its acquire fences. */
struct CaptureRequest {
    uint32_t frameNumber = 0;
    MetadataPtr settings;  // the settings in effect: its own, or those it repeats
    RequestFaults faults;  // from its own settings only
    int32_t frameRate = 0;
    std::vector<OutputBuffer> outputs;
    std::vector<std::pair<std::string, MetadataPtr>> physicalSettings;

    CaptureRequest() = default;
    CaptureRequest(CaptureRequest&&) = default;
    CaptureRequest& operator=(CaptureRequest&&) = default;
    CaptureRequest(const CaptureRequest&) = delete;
    CaptureRequest& operator=(const CaptureRequest&) = delete;
};

}  // namespace camdev34::hal::virtualcamera
