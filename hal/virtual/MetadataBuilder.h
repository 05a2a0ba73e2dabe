// SPDX-License-Identifier: Apache-2.0
// Builds camera metadata buffers entry by entry, then allocates each buffer at
// exactly the size its entries need.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::hal::virtualcamera {

/** Frees a metadata buffer with the metadata library. */
struct MetadataDeleter {
    void operator()(camera_metadata_t* metadata) const { free_camera_metadata(metadata); }
};

/** An owned metadata buffer. */
using MetadataPtr = std::unique_ptr<camera_metadata_t, MetadataDeleter>;

/** The metadata type code of a value type. */
template <typename T>
constexpr int metadataTypeOf();
template <>
constexpr int metadataTypeOf<uint8_t>() {
    return TYPE_BYTE;
}
template <>
constexpr int metadataTypeOf<int32_t>() {
    return TYPE_INT32;
}
template <>
constexpr int metadataTypeOf<float>() {
    return TYPE_FLOAT;
}
template <>
constexpr int metadataTypeOf<int64_t>() {
    return TYPE_INT64;
}
template <>
constexpr int metadataTypeOf<double>() {
    return TYPE_DOUBLE;
}
template <>
constexpr int metadataTypeOf<camera_metadata_rational_t>() {
    return TYPE_RATIONAL;
}

/**
 * A set of metadata entries, one per tag, kept in tag order. Setting a tag again replaces its
 * values. Not thread-safe; each builder belongs to one thread at a time.
 */
class MetadataBuilder {
public:
    /**
     * Sets tag to count values of the given type read from data. False (and nothing changed)
     * when the process does not know the tag or knows it with another type.
     */
    bool setRaw(uint32_t tag, int type, const void* data, size_t count);

    /** Sets tag to values; false as setRaw. */
    template <typename T>
    bool set(uint32_t tag, const std::vector<T>& values) {
        return setRaw(tag, metadataTypeOf<T>(), values.data(), values.size());
    }
    template <typename T>
    bool set(uint32_t tag, std::initializer_list<T> values) {
        return setRaw(tag, metadataTypeOf<T>(), values.begin(), values.size());
    }

    /**
     * Copies every entry of src in (replacing entries of the same tags). False when an entry
     * of src cannot be read; the entries read before it stay copied.
     */
    bool merge(const camera_metadata_t* src);

    /** Removes the entry of tag, if any. */
    void erase(uint32_t tag);

    /** True when the builder holds an entry for tag. */
    bool has(uint32_t tag) const;

    /** The tags of every entry, in ascending order. */
    std::vector<int32_t> tags() const;

    /** A new sorted buffer holding exactly the entries, or nullptr when allocation fails. */
    MetadataPtr build() const;

private:
    struct Entry {
        int type = TYPE_BYTE;
        size_t count = 0;
        std::vector<uint8_t> bytes;
    };
    std::map<uint32_t, Entry> entries;
};

}  // namespace camdev34::hal::virtualcamera
