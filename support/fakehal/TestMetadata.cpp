// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/TestMetadata.h"

#include <cstring>

namespace camdev34::test {
namespace {

// A metadata buffer must start suitably aligned, which the bytes of a vector need not be; the
// copy lives in 8-byte words.
class AlignedCopy {
public:
    // The word count rounds up: 13 bytes need (13 + 7) / 8 = 2 words, and the 3 spare bytes stay
    // zero. The size member keeps the exact 13, so validation is not allowed to count the padding.
    explicit AlignedCopy(const std::vector<uint8_t>& bytes)
        : words((bytes.size() + sizeof(uint64_t) - 1) / sizeof(uint64_t)), size(bytes.size()) {
        if (size != 0) {
            memcpy(words.data(), bytes.data(), size);
        }
    }

    // The buffer when it is well formed within the bytes, else null.
    const camera_metadata_t* validBuffer() const {
        // With no bytes there are no words either, so there is no header that validation could
        // read.
        if (size == 0) {
            return nullptr;
        }
        const auto* buffer = reinterpret_cast<const camera_metadata_t*>(words.data());
        // Passing the size rejects a buffer whose header claims more than the bytes given. The
        // pointer returned points into words, so it must not outlive this object.
        return validate_camera_metadata_structure(buffer, &size) == 0 ? buffer : nullptr;
    }

private:
    std::vector<uint64_t> words;
    size_t size;
};

// Copies the values of one entry out of the buffer. A null buffer, a missing tag or another type
// gives nullopt, while an entry present with no values gives an empty vector. T must match the
// type argument: int32_t with TYPE_INT32, uint8_t with TYPE_BYTE.
template <typename T>
std::optional<std::vector<T>> readEntry(const camera_metadata_t* buffer, uint32_t tag,
                                        uint8_t type) {
    camera_metadata_ro_entry_t entry = {};
    if (buffer == nullptr || find_camera_metadata_ro_entry(buffer, tag, &entry) != 0 ||
        entry.type != type) {
        return std::nullopt;
    }
    const T* values = type == TYPE_BYTE ? reinterpret_cast<const T*>(entry.data.u8)
                                        : reinterpret_cast<const T*>(entry.data.i32);
    return std::vector<T>(values, values + entry.count);
}

// The buffer a container holds, looked at without keeping it lent out.
template <typename Reader>
auto withBuffer(const CameraMetadata& metadata, Reader reader) {
    // The container stays locked while the reader runs, so the reader must return copied data and
    // not a pointer into the buffer.
    const camera_metadata_t* buffer = metadata.getAndLock();
    auto result = reader(buffer);
    metadata.unlock(buffer);
    return result;
}

}  // namespace

CameraMetadata makeCharacteristics(const CharacteristicsOptions& options) {
    CameraMetadata metadata;
    // A count of zero or less leaves the tag out altogether, which lets a test describe a camera
    // that doesn't state it.
    if (options.partialResultCount > 0) {
        metadata.update(ANDROID_REQUEST_PARTIAL_RESULT_COUNT, &options.partialResultCount, 1);
    }
    std::vector<uint8_t> capabilities = {
        ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE};
    if (options.logicalMultiCamera) {
        capabilities.push_back(ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA);
    }
    capabilities.insert(capabilities.end(), options.extraCapabilities.begin(),
                        options.extraCapabilities.end());
    metadata.update(ANDROID_REQUEST_AVAILABLE_CAPABILITIES, capabilities.data(),
                    capabilities.size());
    if (!options.physicalCameraIds.empty()) {
        std::vector<uint8_t> ids;
        // Ids are packed into one byte entry, each ended by a null byte: "2" and "13" become '2',
        // 0, '1', '3', 0, a count of 5.
        for (const std::string& id : options.physicalCameraIds) {
            ids.insert(ids.end(), id.begin(), id.end());
            ids.push_back('\0');
        }
        metadata.update(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, ids.data(), ids.size());
    }
    return metadata;
}

// Each pair becomes an entry with a single value. When a tag is repeated, the later update
// replaces the earlier one.
CameraMetadata makeSettings(std::vector<std::pair<uint32_t, int32_t>> int32Entries,
                            std::vector<std::pair<uint32_t, uint8_t>> byteEntries) {
    CameraMetadata metadata;
    for (const auto& [tag, value] : int32Entries) {
        metadata.update(tag, &value, 1);
    }
    for (const auto& [tag, value] : byteEntries) {
        metadata.update(tag, &value, 1);
    }
    return metadata;
}

// Copies the buffer's full size as its header gives it; a container without a buffer gives an
// empty vector.
std::vector<uint8_t> blobOf(const CameraMetadata& metadata) {
    return withBuffer(metadata, [](const camera_metadata_t* buffer) {
        if (buffer == nullptr) {
            return std::vector<uint8_t>();
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
        return std::vector<uint8_t>(bytes, bytes + get_camera_metadata_size(buffer));
    });
}

bool validMetadata(const std::vector<uint8_t>& bytes) {
    return AlignedCopy(bytes).validBuffer() != nullptr;
}

// Malformed and empty input both give an empty container, so a caller that must tell them apart
// needs validMetadata. Assigning from the raw pointer clones the buffer, so the result does not
// depend on the local aligned copy.
CameraMetadata metadataFromBlob(const std::vector<uint8_t>& bytes) {
    AlignedCopy copy(bytes);
    CameraMetadata metadata;
    const camera_metadata_t* buffer = copy.validBuffer();
    if (buffer != nullptr) {
        metadata = buffer;
    }
    return metadata;
}

std::optional<std::vector<int32_t>> readInt32Entry(const std::vector<uint8_t>& bytes,
                                                   uint32_t tag) {
    // The temporary AlignedCopy lives until the end of the full expression, so the buffer is still
    // there while readEntry copies the values.
    return readEntry<int32_t>(AlignedCopy(bytes).validBuffer(), tag, TYPE_INT32);
}

std::optional<std::vector<uint8_t>> readByteEntry(const std::vector<uint8_t>& bytes, uint32_t tag) {
    return readEntry<uint8_t>(AlignedCopy(bytes).validBuffer(), tag, TYPE_BYTE);
}

std::optional<std::vector<int32_t>> readInt32Entry(const CameraMetadata& metadata, uint32_t tag) {
    return withBuffer(metadata, [tag](const camera_metadata_t* buffer) {
        return readEntry<int32_t>(buffer, tag, TYPE_INT32);
    });
}

std::optional<std::vector<uint8_t>> readByteEntry(const CameraMetadata& metadata, uint32_t tag) {
    return withBuffer(metadata, [tag](const camera_metadata_t* buffer) {
        return readEntry<uint8_t>(buffer, tag, TYPE_BYTE);
    });
}

}  // namespace camdev34::test
