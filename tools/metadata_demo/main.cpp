// SPDX-License-Identifier: Apache-2.0
// metadata_demo: builds a camera's static characteristics with CameraMetadata,
// dumps them, and sends their bytes through the same check a blob from the
// framework gets (validation with the received size), once intact and once
// with a corrupted header.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "helper/metadata/CameraMetadata.h"

using android::OK;
using android::status_t;
using android::String8;
using android::hardware::camera::common::helper::CameraMetadata;

namespace {

bool check(status_t res, const char* what) {
    if (res != OK) {
        fprintf(stderr, "metadata_demo: %s failed: %d\n", what, res);
        return false;
    }
    return true;
}

bool fillCharacteristics(CameraMetadata& meta) {
    const uint8_t aeModes[] = {0, 1, 2};
    const uint8_t capabilities[] = {0, 11};
    const int32_t streams[] = {
        0x22, 1920, 1080, 0,  // an output stream of 1920x1080
        0x23, 1280, 720,  0,  // an output stream of 1280x720
        0x21, 4032, 3024, 0,  // a still capture stream
    };
    const char physicalIds[] =
        "2\0"
        "3";  // two ids, each ending in NUL
    const int32_t requestKeys[] = {ANDROID_SHADING_MODE,
                                   ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST};

    return check(meta.update(ANDROID_CONTROL_AE_AVAILABLE_MODES, aeModes, 3), "ae modes") &&
           check(meta.update(ANDROID_REQUEST_AVAILABLE_CAPABILITIES, capabilities, 2),
                 "capabilities") &&
           check(meta.update(ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, streams,
                             sizeof(streams) / sizeof(streams[0])),
                 "stream configurations") &&
           check(meta.update(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS,
                             reinterpret_cast<const uint8_t*>(physicalIds), sizeof(physicalIds)),
                 "physical ids") &&
           check(meta.update(ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, requestKeys, 2),
                 "request keys") &&
           check(meta.sort(), "sort");
}

// The bytes a framework peer would receive for this metadata.
std::vector<uint8_t> toBlob(const CameraMetadata& meta) {
    const camera_metadata_t* buffer = meta.getAndLock();
    size_t size = get_camera_metadata_size(buffer);
    std::vector<uint8_t> blob(size);
    memcpy(blob.data(), buffer, size);
    meta.unlock(buffer);
    return blob;
}

int validateBlob(const std::vector<uint8_t>& blob) {
    size_t size = blob.size();
    return validate_camera_metadata_structure(
        reinterpret_cast<const camera_metadata_t*>(blob.data()), &size);
}

}  // namespace

int main() {
    CameraMetadata meta;
    if (!fillCharacteristics(meta)) {
        return 1;
    }
    printf("CameraMetadata holds %zu entries\n", meta.entryCount());
    fflush(stdout);  // the dump writes to the descriptor directly
    meta.dump(STDOUT_FILENO, 2, 2);

    std::vector<uint8_t> blob = toBlob(meta);
    int res = validateBlob(blob);
    printf("blob of %zu bytes: validation %s (%d)\n", blob.size(), res == 0 ? "accepts" : "rejects",
           res);
    if (res != 0) {
        return 1;
    }

    // A received blob that claims to be larger than what arrived is refused.
    std::vector<uint8_t> truncated(blob.begin(), blob.begin() + blob.size() / 2);
    res = validateBlob(truncated);
    printf("truncated blob of %zu bytes: validation %s (%d)\n", truncated.size(),
           res == 0 ? "accepts" : "rejects", res);
    if (res == 0) {
        return 1;
    }

    // The accepted bytes can be adopted as a copy and read back.
    CameraMetadata copy;
    copy = reinterpret_cast<const camera_metadata_t*>(blob.data());
    const CameraMetadata& readOnly = copy;
    camera_metadata_ro_entry_t entry = readOnly.find(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS);
    printf("copy holds %zu entries; physical ids entry has %zu bytes\n", copy.entryCount(),
           entry.count);
    return copy.entryCount() == meta.entryCount() ? 0 : 1;
}
