// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"

namespace camhal {

/**
 * One `--set TAG=VALUE[,VALUE...]` value: a tag by its full name and the values to write under
 * it, in the tag's type. Only the vector of that type holds values.
 */
struct SetOption {
    /** The tag's full name as given ("android.control.aeMode"). */
    std::string tagName;
    uint32_t tag = 0;
    /** TYPE_BYTE ... TYPE_RATIONAL. */
    uint8_t type = TYPE_BYTE;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> int32s;
    std::vector<float> floats;
    std::vector<int64_t> int64s;
    std::vector<double> doubles;
    std::vector<camera_metadata_rational_t> rationals;

    /** The number of values, in the vector of the tag's type. */
    size_t count() const;
    /** The values as an entry of the library (pointing into this option). */
    camera_metadata_ro_entry_t entry() const;
};

/**
 * Parses one `--set` value. The tag is looked up by its full name among the standard tags and
 * the vendor tags of vendorTags (may be null); the values are a comma-separated list in the
 * tag's type: integers in decimal or 0x hex, or for an enumerated tag the names of its values
 * ("ON"); floats and doubles as decimals; rationals as n/d with d not 0. True with *option
 * filled, or false with *option untouched and a one-line reason in *error that starts with
 * "--set TEXT: " and names the tag and what was wrong.
 */
[[nodiscard]] bool parseSetOption(
    const std::string& text,
    const android::hardware::camera::common::helper::VendorTagDescriptor* vendorTags,
    SetOption* option, std::string* error);

/** The same, with the vendor tags registered for the process (those of the loaded module). */
[[nodiscard]] bool parseSetOption(const std::string& text, SetOption* option, std::string* error);

/** The option as TAG=VALUE,...; enumerated values by name, as the metadata printer shows them. */
std::string formatSetOption(const SetOption& option);

/**
 * Writes the option's values into settings under its tag, replacing what the tag held. True, or
 * false with a one-line reason in *error when settings refuse them (a tag the registered vendor
 * tags type otherwise, settings lent out, no memory).
 */
[[nodiscard]] bool applySetOption(
    const SetOption& option, android::hardware::camera::common::helper::CameraMetadata* settings,
    std::string* error);

}  // namespace camhal
