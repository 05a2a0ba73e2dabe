// SPDX-License-Identifier: Apache-2.0
// The static characteristics of the virtual cameras.
#pragma once

#include "hal/virtual/CameraProfile.h"
#include "hal/virtual/MetadataBuilder.h"

namespace camdev34::hal::virtualcamera {

/** Pipeline depth of every camera: requests in flight at once, and buffers per stream. */
constexpr int32_t kPipelineDepth = 4;
/** Partial results a frame's metadata arrives in. */
constexpr int32_t kPartialResultCount = 2;
/** Minimum frame duration of every output size, nanoseconds (30 frames a second). */
constexpr int64_t kMinFrameDurationNs = 33'333'333;
/** Extra time a JPEG output adds to a frame, nanoseconds. */
constexpr int64_t kJpegStallNs = 50'000'000;
/** Levels of RAW16 samples: black and white. */
constexpr int32_t kRawBlackLevel = 64;
constexpr int32_t kRawWhiteLevel = 1023;

/** A new buffer with the camera's static characteristics, or nullptr when allocation fails. */
MetadataPtr buildCharacteristics(const CameraProfile& profile);

/**
 * The characteristics of the camera with this id (public or physical), built on first use and
 * kept for the life of the process; nullptr for an unknown id. Safe from any thread.
 */
const camera_metadata_t* staticCharacteristics(int id);

}  // namespace camdev34::hal::virtualcamera
