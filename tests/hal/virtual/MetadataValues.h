// SPDX-License-Identifier: Apache-2.0
// Reading entries of metadata buffers in tests.
#pragma once

#include <vector>

#include "hal/virtual/MetadataBuilder.h"

namespace camdev34::test {

/** The values of tag in metadata, empty when absent or of another type than T. */
template <typename T>
std::vector<T> valuesOf(const camera_metadata_t* metadata, uint32_t tag) {
    camera_metadata_ro_entry_t entry{};
    if (find_camera_metadata_ro_entry(metadata, tag, &entry) != 0 ||
        entry.type != hal::virtualcamera::metadataTypeOf<T>()) {
        return {};
    }
    const T* first = reinterpret_cast<const T*>(entry.data.u8);
    return std::vector<T>(first, first + entry.count);
}

/** The first value of tag in metadata, or -1 when there is none. */
template <typename T>
T firstOf(const camera_metadata_t* metadata, uint32_t tag) {
    const std::vector<T> values = valuesOf<T>(metadata, tag);
    return values.empty() ? T(-1) : values[0];
}

}  // namespace camdev34::test
