// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/MetadataPrinter.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <unordered_set>

namespace camhal {
namespace {

// The name of an integer value of an enumerated tag, or empty. Only values that
// fit 32 bits can have one: the library keys names by the low 32 bits.
std::string enumName(uint32_t tag, int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) {
        return "";
    }
    char name[64];
    if (camera_metadata_enum_snprint(tag, static_cast<uint32_t>(value), name, sizeof(name)) != 0) {
        return "";
    }
    return name;
}

// The shortest text that reads back as the same value.
template <typename Floating>
std::string floatingText(Floating value) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// An integer value, by name when it has one and names are wanted.
std::string integerText(uint32_t tag, int64_t value, bool named) {
    if (named) {
        std::string name = enumName(tag, value);
        if (!name.empty()) {
            return name;
        }
    }
    return std::to_string(value);
}

}  // namespace

std::string tagDisplayName(uint32_t tag, const camera_metadata_t* metadata) {
    const char* section = get_local_camera_metadata_section_name(tag, metadata);
    const char* name = get_local_camera_metadata_tag_name(tag, metadata);
    if (section == nullptr || name == nullptr) {
        char id[16];
        std::snprintf(id, sizeof(id), "0x%08" PRIx32, tag);
        return id;
    }
    return std::string(section) + "." + name;
}

std::string entryValueText(const camera_metadata_ro_entry_t& entry, size_t i) {
    // Every value of a byte tag is one of its enumeration; an int32 or int64 array is a tuple.
    const bool single = entry.count == 1;
    switch (entry.type) {
        case TYPE_BYTE:
            return integerText(entry.tag, entry.data.u8[i], true);
        case TYPE_INT32:
            return integerText(entry.tag, entry.data.i32[i], single);
        case TYPE_INT64:
            return integerText(entry.tag, entry.data.i64[i], single);
        case TYPE_FLOAT:
            return floatingText(entry.data.f[i]);
        case TYPE_DOUBLE:
            return floatingText(entry.data.d[i]);
        case TYPE_RATIONAL:
            return std::to_string(entry.data.r[i].numerator) + "/" +
                   std::to_string(entry.data.r[i].denominator);
        default:
            return "?";
    }
}

std::string entryValuesText(const camera_metadata_ro_entry_t& entry) {
    if (entry.count == 1) {
        return entryValueText(entry, 0);
    }
    std::string text = "[";
    for (size_t i = 0; i < entry.count; ++i) {
        text += (i == 0 ? "" : ", ") + entryValueText(entry, i);
    }
    return text + "]";
}

std::vector<std::string> metadataLines(const camera_metadata_t* metadata) {
    const size_t count = get_camera_metadata_entry_count(metadata);
    std::vector<camera_metadata_ro_entry_t> entries(count);
    for (size_t i = 0; i < count; ++i) {
        get_camera_metadata_ro_entry(metadata, i, &entries[i]);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const camera_metadata_ro_entry_t& a, const camera_metadata_ro_entry_t& b) {
                         return a.tag < b.tag;
                     });
    std::vector<std::string> lines;
    lines.reserve(count);
    for (const camera_metadata_ro_entry_t& entry : entries) {
        lines.push_back(tagDisplayName(entry.tag, metadata) + ": " + entryValuesText(entry));
    }
    return lines;
}

bool mergePartialResult(MetadataBuffer* merged, const camera_metadata_t* partial) {
    if (partial == nullptr) {
        return true;
    }
    const camera_metadata_t* base = merged->get();
    MetadataBuffer next(allocate_camera_metadata(
        get_camera_metadata_entry_count(base) + get_camera_metadata_entry_count(partial),
        get_camera_metadata_data_count(base) + get_camera_metadata_data_count(partial)));
    if (next == nullptr) {
        return false;
    }
    // Appending copies entries as they are, vendor entries included, without asking the
    // vendor tag operations for types.
    if ((base != nullptr && append_camera_metadata(next.get(), base) != 0) ||
        append_camera_metadata(next.get(), partial) != 0) {
        return false;
    }
    // From the last entry back, the first of a tag met is the latest; earlier ones go.
    // Deleting entry i moves only the entries after it, which were already looked at.
    std::unordered_set<uint32_t> seen;
    for (size_t i = get_camera_metadata_entry_count(next.get()); i-- > 0;) {
        camera_metadata_ro_entry_t entry;
        if (get_camera_metadata_ro_entry(next.get(), i, &entry) != 0) {
            return false;
        }
        if (!seen.insert(entry.tag).second && delete_camera_metadata_entry(next.get(), i) != 0) {
            return false;
        }
    }
    *merged = std::move(next);
    return true;
}

MetadataBuffer mergePartialResults(const std::vector<const camera_metadata_t*>& partials) {
    MetadataBuffer merged(allocate_camera_metadata(0, 0));
    for (const camera_metadata_t* partial : partials) {
        if (merged == nullptr || !mergePartialResult(&merged, partial)) {
            return nullptr;
        }
    }
    return merged;
}

}  // namespace camhal
