// SPDX-License-Identifier: Apache-2.0
// The readable listing of a camera metadata buffer.
//
//   Camera metadata: 3 of 8 entries, 16 of 64 data bytes, vendor id none
//     android.control.aeAvailableModes (0x00010013): byte[3]
//       0 1 2
//     android.control.aeState (0x0001001f): byte[1]
//       CONVERGED
//     android.request.availableRequestKeys (0x000c000d): int32[3]
//       65555 65559 786445
//
// Values appear at verbosity 2 and above, a few per line; arrays longer than
// kMaxValueLines lines end in a "..." line. A value of an enumerated tag
// appears by its name when the tag has one for it: every value of a byte tag,
// and the value of an int32 or int64 tag that holds just one. Arrays of those
// are tuples with one enumerated column
// (android.scaler.availableStreamConfigurations and its kin), whose other
// columns would be named by chance.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_metadata_internal.h"
#include "platform/camera_metadata/camera_metadata_tag_info.h"

using namespace camera_metadata_impl;

namespace {

constexpr size_t kMaxValueLines = 16;
// Values per line, by type.
constexpr size_t kValuesPerLine[NUM_TYPES] = {16, 8, 8, 4, 4, 4};
constexpr size_t kLineBytes = 512;

const char* orUnknown(const char* name) {
    return name != nullptr ? name : "unknown";
}

template <typename T>
T valueAt(const uint8_t* values, size_t i) {
    T value;
    memcpy(&value, values + i * sizeof(T), sizeof(T));
    return value;
}

// The name of a single integer value of an entry, or nullptr (see the top of the file).
const char* singleValueName(const Entry& e, int64_t value) {
    if (e.count != 1 || value < INT32_MIN || value > INT32_MAX) {
        return nullptr;
    }
    return find_enum_value_name(e.tag, static_cast<uint32_t>(value));
}

// Appends the text of value i to line, which holds used bytes; returns the new length.
size_t formatValue(char* line, size_t used, const Entry& e, const uint8_t* values, size_t i) {
    char* out = line + used;
    const size_t room = kLineBytes - used;
    int n = 0;
    const char* name = nullptr;
    switch (e.type) {
        case TYPE_BYTE:
            name = find_enum_value_name(e.tag, values[i]);
            n = name != nullptr ? snprintf(out, room, "%s ", name)
                                : snprintf(out, room, "%u ", values[i]);
            break;
        case TYPE_INT32: {
            const int32_t value = valueAt<int32_t>(values, i);
            name = singleValueName(e, value);
            n = name != nullptr ? snprintf(out, room, "%s ", name)
                                : snprintf(out, room, "%" PRId32 " ", value);
            break;
        }
        case TYPE_FLOAT:
            n = snprintf(out, room, "%.8g ", static_cast<double>(valueAt<float>(values, i)));
            break;
        case TYPE_INT64: {
            const int64_t value = valueAt<int64_t>(values, i);
            name = singleValueName(e, value);
            n = name != nullptr ? snprintf(out, room, "%s ", name)
                                : snprintf(out, room, "%" PRId64 " ", value);
            break;
        }
        case TYPE_DOUBLE:
            n = snprintf(out, room, "%.15g ", valueAt<double>(values, i));
            break;
        case TYPE_RATIONAL: {
            const auto r = valueAt<camera_metadata_rational_t>(values, i);
            n = snprintf(out, room, "%" PRId32 "/%" PRId32 " ", r.numerator, r.denominator);
            break;
        }
        default:
            break;
    }
    if (n < 0 || static_cast<size_t>(n) >= room) {
        return used;
    }
    return used + static_cast<size_t>(n);
}

void dumpValues(const camera_metadata* m, const Entry& e, int fd, int indentation) {
    const uint8_t* values = entryValues(m, e);
    const size_t perLine = kValuesPerLine[e.type];
    for (size_t first = 0, lines = 0; first < e.count; first += perLine, ++lines) {
        if (lines == kMaxValueLines) {
            dprintf(fd, "%*s    ...\n", indentation, "");
            return;
        }
        char line[kLineBytes] = "";
        size_t used = 0;
        for (size_t i = first; i < e.count && i < first + perLine; ++i) {
            used = formatValue(line, used, e, values, i);
        }
        if (used > 0) {
            used -= 1;  // the separator after the last value
        }
        dprintf(fd, "%*s    %.*s\n", indentation, "", static_cast<int>(used), line);
    }
}

void dumpEntry(const camera_metadata* m, const Entry& e, int fd, int verbosity, int indentation) {
    const bool knownType = e.type < NUM_TYPES;
    dprintf(fd, "%*s  %s.%s (0x%08" PRIx32 "): %s[%" PRIu32 "]\n", indentation, "",
            orUnknown(get_local_camera_metadata_section_name(e.tag, m)),
            orUnknown(get_local_camera_metadata_tag_name(e.tag, m)), e.tag,
            knownType ? camera_metadata_type_names[e.type] : "unknown", e.count);
    if (verbosity >= 2 && knownType) {
        dumpValues(m, e, fd, indentation);
    }
}

}  // namespace

void dump_camera_metadata(const camera_metadata_t* metadata, int fd, int verbosity) {
    dump_indented_camera_metadata(metadata, fd, verbosity, 0);
}

void dump_indented_camera_metadata(const camera_metadata_t* metadata, int fd, int verbosity,
                                   int indentation) {
    if (indentation < 0) {
        indentation = 0;
    }
    if (metadata == nullptr) {
        dprintf(fd, "%*sCamera metadata: none (NULL buffer)\n", indentation, "");
        return;
    }
    char vendor[24] = "none";
    if (metadata->vendor_id != CAMERA_METADATA_INVALID_VENDOR_ID) {
        snprintf(vendor, sizeof(vendor), "0x%" PRIx64, metadata->vendor_id);
    }
    dprintf(fd,
            "%*sCamera metadata: %" PRIu32 " of %" PRIu32 " entries, %" PRIu32 " of %" PRIu32
            " data bytes, vendor id %s\n",
            indentation, "", metadata->entry_count, metadata->entry_capacity, metadata->data_count,
            metadata->data_capacity, vendor);
    const Entry* list = entries(metadata);
    for (uint32_t i = 0; i < metadata->entry_count; ++i) {
        dumpEntry(metadata, list[i], fd, verbosity, indentation);
    }
}
