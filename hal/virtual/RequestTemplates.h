// SPDX-License-Identifier: Apache-2.0
// Internal interface for bench/virtual_camera_bench.cpp: the benchmark uses the JPEG quality the
// templates ask for.
// Default capture settings of the virtual cameras, one set per standard
// request template.
#pragma once

#include <cstdint>
#include <vector>

#include "hal/virtual/CameraProfile.h"
#include "hal/virtual/MetadataBuilder.h"

namespace camdev34::hal::virtualcamera {

/** Nanoseconds of exposure and of a frame in the default settings. */
constexpr int64_t kDefaultExposureNs = 10'000'000;
constexpr int64_t kDefaultFrameDurationNs = 33'333'333;
/** ISO sensitivity of the default settings. */
constexpr int32_t kDefaultSensitivity = 100;
/** JPEG quality of the default settings. */
constexpr uint8_t kDefaultJpegQuality = 95;

/**
 * The default settings of template type (CAMERA3_TEMPLATE_PREVIEW ... CAMERA3_TEMPLATE_MANUAL)
 * for the camera, or nullptr for any other type or when allocation fails.
 */
MetadataPtr buildRequestTemplate(const CameraProfile& profile, int type);

/** The tags a request to this camera may set: every tag of its templates and the faults. */
std::vector<int32_t> availableRequestKeys(const CameraProfile& profile);

/** The tags a result of this camera may carry. */
std::vector<int32_t> availableResultKeys(const CameraProfile& profile);

}  // namespace camdev34::hal::virtualcamera
