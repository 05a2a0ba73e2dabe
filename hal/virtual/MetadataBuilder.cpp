// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/MetadataBuilder.h"

#include <cstring>

namespace camdev34::hal::virtualcamera {

namespace {

// Slack for the alignment padding an out-of-line value may need in the data area.
constexpr size_t kAlignmentSlack = 8;

}  // namespace

bool MetadataBuilder::setRaw(uint32_t tag, int type, const void* data, size_t count) {
    if (type < 0 || type >= NUM_TYPES || get_camera_metadata_tag_type(tag) != type) {
        return false;
    }
    if (count > 0 && data == nullptr) {
        return false;
    }
    Entry entry;
    entry.type = type;
    entry.count = count;
    const size_t size = camera_metadata_type_size[type] * count;
    entry.bytes.resize(size);
    if (size > 0) {
        std::memcpy(entry.bytes.data(), data, size);
    }
    entries[tag] = std::move(entry);
    return true;
}

bool MetadataBuilder::merge(const camera_metadata_t* src) {
    const size_t count = get_camera_metadata_entry_count(src);
    for (size_t i = 0; i < count; ++i) {
        camera_metadata_ro_entry_t entry{};
        if (get_camera_metadata_ro_entry(src, i, &entry) != 0 || entry.type >= NUM_TYPES) {
            return false;
        }
        Entry copy;
        copy.type = entry.type;
        copy.count = entry.count;
        const size_t size = camera_metadata_type_size[entry.type] * entry.count;
        copy.bytes.resize(size);
        if (size > 0) {
            std::memcpy(copy.bytes.data(), entry.data.u8, size);
        }
        // Entries of src keep their tag even when this process no longer knows it: src was
        // accepted by the metadata library, so its types are its own.
        entries[entry.tag] = std::move(copy);
    }
    return true;
}

void MetadataBuilder::erase(uint32_t tag) {
    entries.erase(tag);
}

bool MetadataBuilder::has(uint32_t tag) const {
    return entries.count(tag) != 0;
}

std::vector<int32_t> MetadataBuilder::tags() const {
    std::vector<int32_t> result;
    result.reserve(entries.size());
    for (const auto& [tag, entry] : entries) {
        result.push_back(static_cast<int32_t>(tag));
    }
    return result;
}

MetadataPtr MetadataBuilder::build() const {
    size_t dataSize = 0;
    for (const auto& [tag, entry] : entries) {
        dataSize += calculate_camera_metadata_entry_data_size(static_cast<uint8_t>(entry.type),
                                                              entry.count) +
                    kAlignmentSlack;
    }
    MetadataPtr metadata(allocate_camera_metadata(entries.size(), dataSize));
    if (!metadata) {
        return nullptr;
    }
    for (const auto& [tag, entry] : entries) {
        // A tag the process stopped knowing since it was set is left out rather than failing
        // the whole buffer.
        add_camera_metadata_entry(metadata.get(), tag, entry.bytes.data(), entry.count);
    }
    sort_camera_metadata(metadata.get());
    return metadata;
}

}  // namespace camdev34::hal::virtualcamera
