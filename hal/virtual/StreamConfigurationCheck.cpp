// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/StreamConfigurationCheck.h"

#include <algorithm>
#include <cerrno>
#include <set>

namespace camdev34::hal::virtualcamera {

int checkStreamConfiguration(const CameraProfile& profile,
                             const camera3_stream_configuration_t& list) {
    if (list.num_streams > 0 && list.streams == nullptr) {
        return -EINVAL;
    }
    if (list.operation_mode != CAMERA3_STREAM_CONFIGURATION_NORMAL_MODE) {
        return -EINVAL;
    }
    if (list.session_parameters != nullptr &&
        validate_camera_metadata_structure(list.session_parameters, nullptr) != 0) {
        return -EINVAL;
    }
    // First the shape of the list, so that a second input stream is refused as such.
    std::set<const camera3_stream_t*> seen;
    int inputs = 0;
    for (uint32_t i = 0; i < list.num_streams; ++i) {
        const camera3_stream_t* stream = list.streams[i];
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
    for (uint32_t i = 0; i < list.num_streams; ++i) {
        const camera3_stream_t& stream = *list.streams[i];
        const CameraProfile* target = &profile;
        const char* physicalId = physicalIdOf(stream);
        if (physicalId[0] != '\0') {
            target = findCameraProfile(physicalId);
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

}  // namespace camdev34::hal::virtualcamera
