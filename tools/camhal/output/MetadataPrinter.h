// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace camhal {

struct MetadataBufferDeleter {
    void operator()(camera_metadata_t* metadata) const { free_camera_metadata(metadata); }
};
/** Owns one buffer of the metadata library. */
using MetadataBuffer = std::unique_ptr<camera_metadata_t, MetadataBufferDeleter>;

/**
 * One line per entry of metadata, in tag order (entries of one tag in buffer order), as
 * "name: values": android.control.aeState: CONVERGED, android.sensor.timestamp: 1843000000,
 * android.control.aeTargetFpsRange: [15, 30]. Names are section.tag, vendor tags' through the
 * registered vendor tag operations, and the id in hex (0x80001234) for a tag that has no name.
 * None for a null buffer.
 */
std::vector<std::string> metadataLines(const camera_metadata_t* metadata);

/**
 * The name an entry's line starts with: "section.tag" as the library resolves it with the
 * buffer's vendor id, or the id as 0x%08x when the tag has no name.
 */
std::string tagDisplayName(uint32_t tag, const camera_metadata_t* metadata);

/**
 * An entry's values: a single value alone, several as [a, b, c] (none as []). Integers in
 * decimal, floats and doubles in their shortest exact form (0.1, 1e-07), rationals as n/d.
 * Values of enumerated standard tags by name when the tag has one for them: every value of a
 * byte tag, the value of an int32 or int64 tag that holds one (arrays of those are tuples with
 * one enumerated column, whose other columns would be named by chance). Vendor tags' values are
 * numbers.
 */
std::string entryValuesText(const camera_metadata_ro_entry_t& entry);

/** The text of value i (below entry.count) of an entry, as entryValuesText shows it. */
std::string entryValueText(const camera_metadata_ro_entry_t& entry, size_t i);

/**
 * Merges one partial result into *merged (which may hold no buffer yet): its entries replace
 * those of the same tag, the others stay. True, or false when a buffer cannot be allocated or
 * the partial's vendor entries do not fit the merged buffer's vendor id (*merged unchanged).
 * partial may be null (nothing to merge).
 */
[[nodiscard]] bool mergePartialResult(MetadataBuffer* merged, const camera_metadata_t* partial);

/**
 * The partial results of one frame merged in order into one buffer, later entries of a tag
 * replacing earlier ones; null partials are skipped. Null when a merge fails.
 */
MetadataBuffer mergePartialResults(const std::vector<const camera_metadata_t*>& partials);

}  // namespace camhal
