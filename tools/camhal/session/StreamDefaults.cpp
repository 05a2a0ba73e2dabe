// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/StreamDefaults.h"

#include <algorithm>

#include "platform/camera_metadata/camera_metadata_tags.h"

namespace camhal {
namespace {

// Reads a camera's static metadata and turns it into the sizes, formats, ids and counts the tool
// needs to choose streams. Each reader looks up one entry, checks its type and answers with a
// fallback (false, an empty list, 1 or 0) when the characteristics are null or the entry is absent
// or of another type. The functions share no state and keep no pointer to the metadata.
// defaultStreams builds on two of them: previewSize picks the sizes and physicalCameraIds decides
// whether a second stream is added.
constexpr int32_t kFormatYuv = 0x23;

}  // namespace

// Makes one pass that tracks two candidates, the largest size within the preview bounds and the
// smallest of all. From 4000x3000, 1920x1080 and 1280x720 it picks 1920x1080; from 4000x3000 and
// 3840x2160 alone nothing fits, so it picks 3840x2160. On false, width and height are left
// untouched.
bool previewSize(const camera_metadata_t* characteristics, uint32_t* width, uint32_t* height) {
    camera_metadata_ro_entry_t entry;
    // The order of these tests matters: entry is uninitialised until the lookup returns 0, so its
    // type may be read only after that.
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(
            characteristics, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, &entry) != 0 ||
        entry.type != TYPE_INT32) {
        return false;
    }
    uint64_t bestArea = 0;
    uint64_t smallestArea = UINT64_MAX;
    uint32_t best[2] = {0, 0};
    uint32_t smallest[2] = {0, 0};
    // Entries come in fours: format, width, height, direction.
    for (size_t i = 0; i + 3 < entry.count; i += 4) {
        const int32_t* config = entry.data.i32 + i;
        if (config[0] != kFormatYuv ||
            config[3] != ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT || config[1] <= 0 ||
            config[2] <= 0) {
            continue;
        }
        uint32_t w = static_cast<uint32_t>(config[1]);
        uint32_t h = static_cast<uint32_t>(config[2]);
        // Widening before the multiplication keeps the product from wrapping at 32 bits.
        uint64_t area = static_cast<uint64_t>(w) * h;
        // Width and height are bounded separately, so 1080x1920 does not fit although its area
        // equals the limit. The strict comparison keeps the first of two sizes with equal area.
        if (w <= kPreviewMaxWidth && h <= kPreviewMaxHeight && area > bestArea) {
            bestArea = area;
            best[0] = w;
            best[1] = h;
        }
        if (area < smallestArea) {
            smallestArea = area;
            smallest[0] = w;
            smallest[1] = h;
        }
    }
    // No area of two int32 values reaches UINT64_MAX, so this value still means that no entry
    // passed the filter.
    if (smallestArea == UINT64_MAX) {
        return false;
    }
    *width = bestArea > 0 ? best[0] : smallest[0];
    *height = bestArea > 0 ? best[1] : smallest[1];
    return true;
}

// Splits the byte entry at its zeros: the bytes '2', 0, '3', 0 give "2" and "3".
std::vector<std::string> physicalCameraIds(const camera_metadata_t* characteristics) {
    std::vector<std::string> ids;
    camera_metadata_ro_entry_t entry;
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics, ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS,
                                      &entry) != 0 ||
        entry.type != TYPE_BYTE) {
        return ids;
    }
    // The ids are zero-terminated strings one after another.
    std::string current;
    for (size_t i = 0; i < entry.count; ++i) {
        char c = static_cast<char>(entry.data.u8[i]);
        if (c == '\0') {
            // Two zeros in a row, or a leading one, add no empty id.
            if (!current.empty()) {
                ids.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    // A last id without its closing zero still counts.
    if (!current.empty()) {
        ids.push_back(current);
    }
    return ids;
}

// The result is at least 1: a listed count below 1 is treated like a missing one.
uint32_t partialResultCount(const camera_metadata_t* characteristics) {
    camera_metadata_ro_entry_t entry;
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics, ANDROID_REQUEST_PARTIAL_RESULT_COUNT,
                                      &entry) != 0 ||
        entry.type != TYPE_INT32 || entry.count == 0 || entry.data.i32[0] < 1) {
        return 1;
    }
    return static_cast<uint32_t>(entry.data.i32[0]);
}

uint32_t jpegMaxSize(const camera_metadata_t* characteristics) {
    camera_metadata_ro_entry_t entry;
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(characteristics, ANDROID_JPEG_MAX_SIZE, &entry) != 0 ||
        entry.type != TYPE_INT32 || entry.count == 0 || entry.data.i32[0] < 1) {
        return 0;
    }
    return static_cast<uint32_t>(entry.data.i32[0]);
}

std::vector<StreamSize> advertisedOutputSizes(const camera_metadata_t* characteristics,
                                              int32_t format) {
    std::vector<StreamSize> sizes;
    camera_metadata_ro_entry_t entry;
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(
            characteristics, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, &entry) != 0 ||
        entry.type != TYPE_INT32) {
        return sizes;
    }
    for (size_t i = 0; i + 3 < entry.count; i += 4) {
        const int32_t* config = entry.data.i32 + i;
        if (config[0] != format ||
            config[3] != ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT || config[1] <= 0 ||
            config[2] <= 0) {
            continue;
        }
        StreamSize size{static_cast<uint32_t>(config[1]), static_cast<uint32_t>(config[2])};
        // A size listed twice for the format is kept once, at its first position.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
            sizes.push_back(size);
        }
    }
    return sizes;
}

// Entry sizes are not checked here, so a format listed only with sizes of zero or less appears in
// this list while advertisedOutputSizes returns nothing for it.
std::vector<int32_t> advertisedOutputFormats(const camera_metadata_t* characteristics) {
    std::vector<int32_t> formats;
    camera_metadata_ro_entry_t entry;
    if (characteristics == nullptr ||
        find_camera_metadata_ro_entry(
            characteristics, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, &entry) != 0 ||
        entry.type != TYPE_INT32) {
        return formats;
    }
    for (size_t i = 0; i + 3 < entry.count; i += 4) {
        const int32_t* config = entry.data.i32 + i;
        if (config[3] == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT &&
            std::find(formats.begin(), formats.end(), config[0]) == formats.end()) {
            formats.push_back(config[0]);
        }
    }
    return formats;
}

std::vector<StreamOption> defaultStreams(const camera_metadata_t* characteristics,
                                         const camera_metadata_t* firstPhysicalCharacteristics) {
    std::vector<StreamOption> streams;
    StreamOption preview;
    preview.format = kFormatYuv;
    // Without a YUV size of its own the camera gets no streams at all, even if a physical camera
    // lists one.
    if (!previewSize(characteristics, &preview.width, &preview.height)) {
        return streams;
    }
    streams.push_back(preview);
    std::vector<std::string> physicalIds = physicalCameraIds(characteristics);
    if (!physicalIds.empty()) {
        // The copy carries over the YUV format, so only the id and the size differ from the first
        // stream.
        StreamOption physical = preview;
        physical.physicalCameraId = physicalIds.front();
        // The physical camera's own list decides when it has one; the logical camera's
        // preview size stands in otherwise.
        if (!previewSize(firstPhysicalCharacteristics, &physical.width, &physical.height)) {
            physical.width = preview.width;
            physical.height = preview.height;
        }
        streams.push_back(physical);
    }
    return streams;
}

}  // namespace camhal
