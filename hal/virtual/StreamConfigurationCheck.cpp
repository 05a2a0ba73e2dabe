// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/StreamConfigurationCheck.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace camdev34::hal::virtualcamera {

namespace {

bool isHighSpeed(const camera3_stream_configuration_t& list) {
    return list.operation_mode == CAMERA3_STREAM_CONFIGURATION_CONSTRAINED_HIGH_SPEED_MODE;
}

// Constrained high speed is a recording mode of the logical camera alone: a preview and a video
// stream at most, both processed, both of the size the sensor reads out fast.
int checkHighSpeed(const CameraProfile& profile, const camera3_stream_configuration_t& list) {
    // The lower bound also protects the read of the first stream below.
    if (list.num_streams == 0 || list.num_streams > kMaxHighSpeedStreams) {
        return -EINVAL;
    }
    // Null entries have been refused by checkStreamConfiguration before it calls this, so the
    // pointers can be followed without a test.
    const camera3_stream_t& first = *list.streams[0];
    if (profile.findHighSpeed(first.width, first.height) == nullptr) {
        return -EINVAL;
    }
    for (uint32_t i = 0; i < list.num_streams; ++i) {
        const camera3_stream_t& stream = *list.streams[i];
        const bool processed = stream.format == HAL_PIXEL_FORMAT_YCbCr_420_888 ||
                               stream.format == HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED;
        // Each stream is compared with the first, whose size is known to be a high-speed one. The
        // format and size must also be among the camera's ordinary outputs.
        if (stream.stream_type != CAMERA3_STREAM_OUTPUT || physicalIdOf(stream)[0] != '\0' ||
            !processed || stream.width != first.width || stream.height != first.height ||
            !profile.supportsOutput(stream.format, stream.width, stream.height)) {
            return -EINVAL;
        }
    }
    return 0;
}

}  // namespace

int checkStreamConfiguration(const CameraProfile& profile,
                             const camera3_stream_configuration_t& list) {
    // An empty list may come with a null array. It is accepted in normal mode and refused in
    // high-speed mode.
    if (list.num_streams > 0 && list.streams == nullptr) {
        return -EINVAL;
    }
    if (list.operation_mode != CAMERA3_STREAM_CONFIGURATION_NORMAL_MODE && !isHighSpeed(list)) {
        return -EINVAL;
    }
    // Passing a null size skips the comparison with an expected size; only the buffer's structure
    // is checked.
    if (list.session_parameters != nullptr &&
        validate_camera_metadata_structure(list.session_parameters, nullptr) != 0) {
        return -EINVAL;
    }
    // First the shape of the list, so that a second input stream is refused as such.
    std::set<const camera3_stream_t*> seen;
    int inputs = 0;
    for (uint32_t i = 0; i < list.num_streams; ++i) {
        const camera3_stream_t* stream = list.streams[i];
        // Distinct means distinct pointers: two streams of equal size and format are fine, the
        // same stream listed twice is not.
        if (stream == nullptr || !seen.insert(stream).second) {
            return -EINVAL;
        }
        if (stream->rotation < CAMERA3_STREAM_ROTATION_0 ||
            stream->rotation > CAMERA3_STREAM_ROTATION_270) {
            return -EINVAL;
        }
        switch (stream->stream_type) {
            case CAMERA3_STREAM_OUTPUT:
                break;
            // A bidirectional stream counts as an input as well as an output, so one of each kind
            // is already one input too many.
            case CAMERA3_STREAM_INPUT:
            case CAMERA3_STREAM_BIDIRECTIONAL:
                ++inputs;
                break;
            default:
                return -EINVAL;
        }
    }
    if (inputs > 1) {
        return -EINVAL;
    }
    // High-speed lists have their own rules and skip the per-camera loop below, so nothing checked
    // only there applies to them.
    if (isHighSpeed(list)) {
        return checkHighSpeed(profile, list);
    }
    for (uint32_t i = 0; i < list.num_streams; ++i) {
        const camera3_stream_t& stream = *list.streams[i];
        const CameraProfile* target = &profile;
        const char* physicalId = physicalIdOf(stream);
        if (physicalId[0] != '\0') {
            target = findCameraProfile(physicalId);
            // Finding a profile is not enough: a real camera that does not belong to this logical
            // one is refused too.
            if (target == nullptr ||
                std::find(profile.physicalIds.begin(), profile.physicalIds.end(), target->id) ==
                    profile.physicalIds.end()) {
                return -EINVAL;
            }
        }
        // The cameras reprocess nothing: they list no input configuration.
        if (stream.stream_type != CAMERA3_STREAM_OUTPUT ||
            !target->supportsOutput(stream.format, stream.width, stream.height)) {
            return -EINVAL;
        }
    }
    return 0;
}

const HighSpeedConfiguration* highSpeedConfigurationOf(const CameraProfile& profile,
                                                       const camera3_stream_configuration_t& list) {
    // An empty list is valid in normal mode, so there may be no first stream to read.
    if (!isHighSpeed(list) || list.num_streams == 0 || list.streams == nullptr ||
        list.streams[0] == nullptr) {
        return nullptr;
    }
    // The first stream's size stands for all, since an accepted high-speed list has a single size.
    return profile.findHighSpeed(list.streams[0]->width, list.streams[0]->height);
}

}  // namespace camdev34::hal::virtualcamera
