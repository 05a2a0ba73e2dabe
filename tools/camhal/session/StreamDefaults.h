// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"
#include "tools/camhal/options/StreamOption.h"

namespace camhal {

/** The largest size of a preview stream: what a framework picks for a screen. */
constexpr uint32_t kPreviewMaxWidth = 1920;
constexpr uint32_t kPreviewMaxHeight = 1080;

/**
 * The largest YCbCr 4:2:0 output size the characteristics list that fits a preview
 * (kPreviewMaxWidth x kPreviewMaxHeight), or the smallest listed one when none fits. False when
 * the characteristics list no such output.
 */
[[nodiscard]] bool previewSize(const camera_metadata_t* characteristics, uint32_t* width,
                               uint32_t* height);

/** A size a camera advertises for a format. */
struct StreamSize {
    uint32_t width = 0;
    uint32_t height = 0;
    [[nodiscard]] bool operator==(const StreamSize& other) const {
        return width == other.width && height == other.height;
    }
};

/** The output sizes the characteristics advertise for format, in the order listed. */
std::vector<StreamSize> advertisedOutputSizes(const camera_metadata_t* characteristics,
                                              int32_t format);

/** The output formats the characteristics advertise, each once, in the order listed. */
std::vector<int32_t> advertisedOutputFormats(const camera_metadata_t* characteristics);

/** The physical camera ids a logical multi-camera lists, in the order listed (empty otherwise). */
std::vector<std::string> physicalCameraIds(const camera_metadata_t* characteristics);

/** The camera's partial result count (1 when it lists none). */
uint32_t partialResultCount(const camera_metadata_t* characteristics);

/** The byte size of the camera's largest JPEG (0 when it lists none). */
uint32_t jpegMaxSize(const camera_metadata_t* characteristics);

/**
 * The streams `camhal capture` uses when none is given: a preview-sized YUV stream of the camera
 * and, for a logical multi-camera, a preview-sized YUV stream of its first physical camera
 * (whose characteristics, when not null, choose that stream's size). Empty when the camera lists
 * no YUV output.
 */
std::vector<StreamOption> defaultStreams(const camera_metadata_t* characteristics,
                                         const camera_metadata_t* firstPhysicalCharacteristics);

}  // namespace camhal
