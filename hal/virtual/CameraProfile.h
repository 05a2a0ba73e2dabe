// SPDX-License-Identifier: Apache-2.0
// What each camera of the virtual module is: its sensor, lens and the streams
// it can produce. Static characteristics, default settings and the device's
// checks are all derived from these records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace camdev34::hal::virtualcamera {

/** Public cameras (ids 0 and 1) and the physical cameras behind camera 0 (ids 2 and 3). */
constexpr int kPublicCameraCount = 2;
constexpr int kPhysicalCameraCount = 2;
constexpr int kFirstPhysicalCameraId = kPublicCameraCount;

/** One output stream configuration: a pixel format (HAL_PIXEL_FORMAT_*) and a size. */
struct StreamSize {
    int32_t format;
    uint32_t width;
    uint32_t height;
};

/**
 * One constrained high-speed video configuration: output streams of width x height (YUV or
 * implementation-defined) at fpsMin to fpsMax frames a second, requests in batches of up to
 * batchSizeMax.
 */
struct HighSpeedConfiguration {
    uint32_t width;
    uint32_t height;
    int32_t fpsMin;
    int32_t fpsMax;
    int32_t batchSizeMax;
};

/** One camera, public or physical. */
struct CameraProfile {
    int id;
    uint32_t deviceVersion;  // CAMERA_DEVICE_API_VERSION_*; 0 for a physical camera
    int facing;              // CAMERA_FACING_*
    int orientation;         // degrees clockwise
    uint32_t pixelWidth;     // the sensor's pixel array, equal to its active array
    uint32_t pixelHeight;
    float physicalWidthMm;
    float physicalHeightMm;
    float focalLengthMm;
    bool hasFlash;   // a flash unit usable as a torch
    bool autoFocus;  // false: fixed focus
    bool raw;        // RAW16 output and the RAW capability
    std::vector<StreamSize> outputs;
    std::vector<int> physicalIds;  // the physical cameras of a logical camera, else empty
    std::vector<HighSpeedConfiguration> highSpeed;  // empty: no constrained high-speed mode

    /** True when this is a logical multi-camera. */
    bool isLogical() const { return !physicalIds.empty(); }
    /** True when the camera can output format at width x height. */
    bool supportsOutput(int32_t format, uint32_t width, uint32_t height) const;
    /** The high-speed configuration of streams width x height, or nullptr when none is. */
    const HighSpeedConfiguration* findHighSpeed(uint32_t width, uint32_t height) const;
    /** Largest BLOB output, in pixels (width times height); 0 without BLOB output. */
    uint64_t largestJpegPixels() const;
};

/** The camera with this id (public or physical), or nullptr when there is none. */
const CameraProfile* findCameraProfile(int id);

/** The camera whose decimal id is text, or nullptr (also for a null or malformed text). */
const CameraProfile* findCameraProfile(const char* text);

/** Bytes a BLOB buffer of this camera needs: room for the largest JPEG and its trailer. */
int32_t jpegMaxSize(const CameraProfile& profile);

}  // namespace camdev34::hal::virtualcamera
