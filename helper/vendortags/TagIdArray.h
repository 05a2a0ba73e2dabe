// SPDX-License-Identifier: Apache-2.0
/**
 * The array into which a HAL's get_all_tags writes its vendor tag ids.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace android::hardware::camera::common::helper {

/**
 * Room for count tag ids that commits only the memory the HAL writes. The
 * room is anonymous memory reserved without being committed: pages read as
 * zero until written, so an id of 0 (never a vendor tag) marks where the ids
 * the HAL really wrote end, and a count with nothing behind it costs address
 * space, not memory. The ids end at a page boundary that an inaccessible page
 * follows, so a HAL that writes past its own count faults there instead of
 * overwriting other memory.
 */
class TagIdArray {
public:
    /** Reserves room for count ids; data() is null when that fails. */
    explicit TagIdArray(size_t count);
    ~TagIdArray();
    TagIdArray(const TagIdArray&) = delete;
    TagIdArray& operator=(const TagIdArray&) = delete;

    /** The first of count ids, all 0 until written; null when nothing could be reserved. */
    uint32_t* data() const { return ids; }

private:
    void* mapping = nullptr;
    size_t mappingBytes = 0;
    uint32_t* ids = nullptr;
};

}  // namespace android::hardware::camera::common::helper
