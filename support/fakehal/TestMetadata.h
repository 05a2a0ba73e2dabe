// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_tags.h"

// Small builders and readers of camera metadata for tests: static
// characteristics, request settings and result metadata, and the byte blobs
// that travel between the framework and the session.

namespace camdev34::test {

using android::hardware::camera::common::helper::CameraMetadata;

/** What makeCharacteristics writes. */
struct CharacteristicsOptions {
    /** ANDROID_REQUEST_PARTIAL_RESULT_COUNT; 0 writes no entry. */
    int32_t partialResultCount = 1;
    /** Adds LOGICAL_MULTI_CAMERA (11) to the capabilities. */
    bool logicalMultiCamera = false;
    /** ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, each id followed by a NUL byte; none when empty.
     */
    std::vector<std::string> physicalCameraIds;
    /** Further capabilities, after BACKWARD_COMPATIBLE (0) and LOGICAL_MULTI_CAMERA. */
    std::vector<uint8_t> extraCapabilities;
};

/** Static characteristics as the options describe them. */
CameraMetadata makeCharacteristics(const CharacteristicsOptions& options);

/**
 * Settings or result metadata holding one value per entry: int32 entries, then byte entries
 * (for example ANDROID_REQUEST_ID, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER). An entry whose tag
 * has another type is left out.
 */
CameraMetadata makeSettings(std::vector<std::pair<uint32_t, int32_t>> int32Entries,
                            std::vector<std::pair<uint32_t, uint8_t>> byteEntries = {});

/** The bytes of the container's buffer, as the framework sends them; empty for an empty one. */
std::vector<uint8_t> blobOf(const CameraMetadata& metadata);

/** True when bytes hold a well-formed metadata buffer claiming no more than bytes.size(). */
[[nodiscard]] bool validMetadata(const std::vector<uint8_t>& bytes);

/** A container holding a copy of the buffer in bytes; empty when bytes are not valid. */
CameraMetadata metadataFromBlob(const std::vector<uint8_t>& bytes);

/** The int32 values under tag in bytes; nothing when invalid, absent or of another type. */
std::optional<std::vector<int32_t>> readInt32Entry(const std::vector<uint8_t>& bytes, uint32_t tag);
/** The byte values under tag in bytes; nothing when invalid, absent or of another type. */
std::optional<std::vector<uint8_t>> readByteEntry(const std::vector<uint8_t>& bytes, uint32_t tag);

/** The int32 values under tag; nothing when absent or of another type. */
std::optional<std::vector<int32_t>> readInt32Entry(const CameraMetadata& metadata, uint32_t tag);
/** The byte values under tag; nothing when absent or of another type. */
std::optional<std::vector<uint8_t>> readByteEntry(const CameraMetadata& metadata, uint32_t tag);

}  // namespace camdev34::test
