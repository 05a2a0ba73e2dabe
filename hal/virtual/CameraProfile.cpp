// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/CameraProfile.h"

#include <cerrno>
#include <cstdlib>

#include "helper/module/legacy_camera_hal.h"

namespace camdev34::hal::virtualcamera {

namespace {

// Every processed output a camera offers at a size: YUV, implementation-defined and,
// when asked for, JPEG.
void addProcessed(std::vector<StreamSize>* outputs, uint32_t width, uint32_t height, bool jpeg) {
    outputs->push_back({HAL_PIXEL_FORMAT_YCbCr_420_888, width, height});
    outputs->push_back({HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, width, height});
    if (jpeg) {
        outputs->push_back({HAL_PIXEL_FORMAT_BLOB, width, height});
    }
}

std::vector<CameraProfile> makeProfiles() {
    std::vector<CameraProfile> profiles;

    // Camera 0: the back logical camera, fusing a wide (2) and a tele (3) camera.
    CameraProfile back{};
    back.id = 0;
    back.deviceVersion = CAMERA_DEVICE_API_VERSION_3_5;
    back.facing = CAMERA_FACING_BACK;
    back.orientation = 90;
    back.pixelWidth = 1280;
    back.pixelHeight = 720;
    back.physicalWidthMm = 5.12f;
    back.physicalHeightMm = 2.88f;
    back.focalLengthMm = 4.3f;
    back.hasFlash = false;
    back.autoFocus = true;
    back.raw = true;
    addProcessed(&back.outputs, 1280, 720, true);
    addProcessed(&back.outputs, 640, 480, true);
    addProcessed(&back.outputs, 320, 240, false);
    back.outputs.push_back({HAL_PIXEL_FORMAT_RAW16, 1280, 720});
    back.physicalIds = {2, 3};
    // Slow motion at VGA: 120 frames a second, requests in batches of up to 4.
    back.highSpeed = {{640, 480, 120, 120, 4}};
    profiles.push_back(back);

    // Camera 1: the front camera, an older device with a fixed-focus lens and a torch.
    CameraProfile front{};
    front.id = 1;
    front.deviceVersion = CAMERA_DEVICE_API_VERSION_3_2;
    front.facing = CAMERA_FACING_FRONT;
    front.orientation = 270;
    front.pixelWidth = 640;
    front.pixelHeight = 480;
    front.physicalWidthMm = 3.2f;
    front.physicalHeightMm = 2.4f;
    front.focalLengthMm = 2.6f;
    front.hasFlash = true;
    front.autoFocus = false;
    front.raw = false;
    addProcessed(&front.outputs, 640, 480, true);
    addProcessed(&front.outputs, 320, 240, false);
    addProcessed(&front.outputs, 176, 144, false);
    profiles.push_back(front);

    // Camera 2: the wide physical camera of camera 0.
    CameraProfile wide = back;
    wide.id = 2;
    wide.deviceVersion = 0;
    wide.outputs.clear();
    addProcessed(&wide.outputs, 1280, 720, true);
    addProcessed(&wide.outputs, 640, 360, false);
    wide.outputs.push_back({HAL_PIXEL_FORMAT_RAW16, 1280, 720});
    wide.physicalIds.clear();
    wide.highSpeed.clear();
    profiles.push_back(wide);

    // Camera 3: the tele physical camera of camera 0, a smaller sensor behind a longer lens.
    CameraProfile tele = back;
    tele.id = 3;
    tele.deviceVersion = 0;
    tele.pixelWidth = 640;
    tele.pixelHeight = 480;
    tele.physicalWidthMm = 3.2f;
    tele.physicalHeightMm = 2.4f;
    tele.focalLengthMm = 9.0f;
    tele.outputs.clear();
    addProcessed(&tele.outputs, 640, 480, true);
    addProcessed(&tele.outputs, 320, 240, false);
    tele.outputs.push_back({HAL_PIXEL_FORMAT_RAW16, 640, 480});
    tele.physicalIds.clear();
    tele.highSpeed.clear();
    profiles.push_back(tele);
    return profiles;
}

}  // namespace

bool CameraProfile::supportsOutput(int32_t format, uint32_t width, uint32_t height) const {
    for (const StreamSize& size : outputs) {
        if (size.format == format && size.width == width && size.height == height) {
            return true;
        }
    }
    return false;
}

const HighSpeedConfiguration* CameraProfile::findHighSpeed(uint32_t width, uint32_t height) const {
    for (const HighSpeedConfiguration& configuration : highSpeed) {
        if (configuration.width == width && configuration.height == height) {
            return &configuration;
        }
    }
    return nullptr;
}

uint64_t CameraProfile::largestJpegPixels() const {
    uint64_t largest = 0;
    for (const StreamSize& size : outputs) {
        const uint64_t pixels = uint64_t{size.width} * size.height;
        if (size.format == HAL_PIXEL_FORMAT_BLOB && pixels > largest) {
            largest = pixels;
        }
    }
    return largest;
}

const CameraProfile* findCameraProfile(int id) {
    static const std::vector<CameraProfile> profiles = makeProfiles();
    for (const CameraProfile& profile : profiles) {
        if (profile.id == id) {
            return &profile;
        }
    }
    return nullptr;
}

const CameraProfile* findCameraProfile(const char* text) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') {
        return nullptr;
    }
    errno = 0;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || id > 1000) {
        return nullptr;
    }
    return findCameraProfile(static_cast<int>(id));
}

int32_t jpegMaxSize(const CameraProfile& profile) {
    // A JPEG of the test pattern at quality 100 stays well under 1.5 bytes a pixel; the trailer
    // takes the last bytes of that room.
    return static_cast<int32_t>(profile.largestJpegPixels() * 3 / 2);
}

}  // namespace camdev34::hal::virtualcamera
