// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/SetOption.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tools/camhal/output/MetadataPrinter.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

// Turns a --set text into a typed SetOption, prints it back and writes it into a CameraMetadata.
// parseSetOption resolves the tag first, because the tag's type decides how parseValue reads each
// comma-separated piece and which vector receives it. entry() then presents that vector as a
// library entry, the view that both formatSetOption and applySetOption work from. The type and the
// filled vector must therefore agree, since values in another vector are ignored. splitValues
// keeps empty pieces, so 1,,2 gives three pieces and the middle one is judged like the others.
std::vector<std::string> splitValues(const std::string& text) {
    std::vector<std::string> values;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        values.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return values;
        }
        start = comma + 1;
    }
}

// A whole number in [min, max]: an optional minus, then decimal digits or 0x and hex digits.
// strtoll alone would take blanks, a plus, octal and trailers.
bool parseInteger(const std::string& text, int64_t min, int64_t max, int64_t* value) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    // Hex needs at least one character after the prefix, so a bare 0x counts as decimal and fails
    // on its x. A leading zero does not mean octal: 010 is ten.
    const bool hex =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::string body = hex ? digits.substr(2) : digits;
    if (body.empty() || body.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                            std::string::npos) {
        return false;
    }
    // strtoll does not clear errno, so an old ERANGE would look like an overflow here. The minus
    // is converted together with the digits, which lets the smallest int64 through although its
    // magnitude fits no int64. Values are not wrapped into range: for an int32, 0xffffffff reads
    // as 4294967295 and is refused rather than becoming -1.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, hex ? 16 : 10);
    if (errno == ERANGE || parsed < min || parsed > max) {
        return false;
    }
    *value = parsed;
    return true;
}

// A finite decimal number that the whole text spells.
template <typename Floating>
bool parseFloating(const std::string& text, Floating (*convert)(const char*, char**),
                   Floating* value) {
    // Leading blanks and a plus would pass the converter.
    if (text.empty() ||
        !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.')) {
        return false;
    }
    char* end = nullptr;
    const Floating parsed = convert(text.c_str(), &end);
    // The end test refuses trailers such as 1.5x, and a lone minus, where nothing is converted.
    // The finite test refuses overflow, so 1e40 fails as a float and passes as a double; it also
    // stops -inf, which gets past the first-character test.
    if (end != text.c_str() + text.size() || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

// Gives the converter the exact signature parseFloating takes. Floating is deduced from both the
// converter and the target, so pairing this one with a double does not compile.
float toFloat(const char* text, char** end) {
    return std::strtof(text, end);
}

// Converts straight to double, so a TYPE_DOUBLE value is not first rounded to float precision.
double toDouble(const char* text, char** end) {
    return std::strtod(text, end);
}

bool parseRational(const std::string& text, camera_metadata_rational_t* value) {
    // The first slash splits the text, so 1/2/3 leaves 2/3 as the denominator, which parseInteger
    // refuses. The int32 bounds keep both casts below exact. The fraction is stored as written:
    // 2/4 is not reduced, and a negative denominator is kept.
    const size_t slash = text.find('/');
    int64_t numerator = 0;
    int64_t denominator = 0;
    if (slash == std::string::npos ||
        !parseInteger(text.substr(0, slash), INT32_MIN, INT32_MAX, &numerator) ||
        !parseInteger(text.substr(slash + 1), INT32_MIN, INT32_MAX, &denominator) ||
        denominator == 0) {
        return false;
    }
    *value = {static_cast<int32_t>(numerator), static_cast<int32_t>(denominator)};
    return true;
}

// The names of a tag's values, "OFF, ON, ...", or empty when it is not enumerated.
std::string enumNames(uint32_t tag) {
    std::string names;
    const char* name = nullptr;
    // Asks for names by index until the lookup fails; a tag without enumerated values fails at
    // index 0, which leaves the list empty.
    for (size_t i = 0; camera_metadata_enum_value_at(tag, i, nullptr, &name) == 0; ++i) {
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
}

// What a value of each type is written as, for the messages.
std::string expected(uint8_t type) {
    switch (type) {
        case TYPE_BYTE:
            return "byte values (0 to 255)";
        case TYPE_RATIONAL:
            return "rational values (n/d, d not 0)";
        default:
            // The type is used as an array index. parseSetOption refuses a type outside 0 to
            // NUM_TYPES - 1 before a value is read, which keeps it in bounds.
            return std::string(camera_metadata_type_names[type]) + " values";
    }
}

// Adds the value text spells to the option's vector of its type; false when it spells none.
bool parseValue(const std::string& text, SetOption* option) {
    // A name is tried before a number. Only the byte and integer cases use the outcome; floats,
    // doubles and rationals must be spelled as numbers.
    uint32_t named = 0;
    const bool isName =
        camera_metadata_enum_value(text.c_str(), text.size(), option->tag, &named) == 0;
    int64_t integer = 0;
    switch (option->type) {
        case TYPE_BYTE:
            if (!isName && !parseInteger(text, 0, 0xff, &integer)) {
                return false;
            }
            option->bytes.push_back(static_cast<uint8_t>(isName ? named : integer));
            return true;
        case TYPE_INT32:
            if (!isName && !parseInteger(text, INT32_MIN, INT32_MAX, &integer)) {
                return false;
            }
            // A name's value comes as the low 32 bits of the int32.
            option->int32s.push_back(isName ? static_cast<int32_t>(named)
                                            : static_cast<int32_t>(integer));
            return true;
        case TYPE_INT64:
            if (!isName && !parseInteger(text, std::numeric_limits<int64_t>::min(),
                                         std::numeric_limits<int64_t>::max(), &integer)) {
                return false;
            }
            // Going through int32_t carries the sign into the wider type: a name whose low 32 bits
            // are 0xffffffff is stored as -1, not as 4294967295.
            option->int64s.push_back(isName ? static_cast<int32_t>(named) : integer);
            return true;
        case TYPE_FLOAT: {
            float value = 0;
            if (!parseFloating(text, toFloat, &value)) {
                return false;
            }
            option->floats.push_back(value);
            return true;
        }
        case TYPE_DOUBLE: {
            double value = 0;
            if (!parseFloating(text, toDouble, &value)) {
                return false;
            }
            option->doubles.push_back(value);
            return true;
        }
        case TYPE_RATIONAL: {
            camera_metadata_rational_t value{};
            if (!parseRational(text, &value)) {
                return false;
            }
            option->rationals.push_back(value);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

// A type outside the six cases counts as 0, so entry() then gives an empty view without a data
// pointer.
size_t SetOption::count() const {
    switch (type) {
        case TYPE_BYTE:
            return bytes.size();
        case TYPE_INT32:
            return int32s.size();
        case TYPE_FLOAT:
            return floats.size();
        case TYPE_INT64:
            return int64s.size();
        case TYPE_DOUBLE:
            return doubles.size();
        case TYPE_RATIONAL:
            return rationals.size();
        default:
            return 0;
    }
}

// Copies no values: the view is good only while this option lives and the vector of its type is
// not changed.
camera_metadata_ro_entry_t SetOption::entry() const {
    camera_metadata_ro_entry_t view{};
    view.tag = tag;
    view.type = type;
    view.count = count();
    switch (type) {
        case TYPE_BYTE:
            view.data.u8 = bytes.data();
            break;
        case TYPE_INT32:
            view.data.i32 = int32s.data();
            break;
        case TYPE_FLOAT:
            view.data.f = floats.data();
            break;
        case TYPE_INT64:
            view.data.i64 = int64s.data();
            break;
        case TYPE_DOUBLE:
            view.data.d = doubles.data();
            break;
        case TYPE_RATIONAL:
            view.data.r = rationals.data();
            break;
        default:
            break;
    }
    return view;
}

bool parseSetOption(const std::string& text, const VendorTagDescriptor* vendorTags,
                    SetOption* option, std::string* error) {
    const std::string prefix = "--set " + text + ": ";
    // The first equals sign ends the tag name, and one at position 0 would leave the name empty.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        *error = prefix + "not TAG=VALUE[,VALUE...]";
        return false;
    }
    // Everything is gathered in a local that replaces *option only after the last value has
    // parsed, so a bad third value does not leave the first two behind.
    SetOption parsed;
    parsed.tagName = text.substr(0, equals);
    if (CameraMetadata::getTagFromName(parsed.tagName.c_str(), vendorTags, &parsed.tag) !=
        android::OK) {
        *error = prefix + "no such tag";
        return false;
    }
    // The lookup skips the character after the section unexamined; only a dot separates.
    const bool vendor = parsed.tag >= VENDOR_SECTION_START && vendorTags != nullptr;
    // Both names are fetched back from the tag found, from the same source, so the full name can
    // be rebuilt and compared with the text given. With that, android.control_aeMode is refused
    // even if the lookup resolves it.
    const char* section = vendor ? vendorTags->getSectionName(parsed.tag)
                                 : get_camera_metadata_section_name(parsed.tag);
    const char* name =
        vendor ? vendorTags->getTagName(parsed.tag) : get_camera_metadata_tag_name(parsed.tag);
    if (section == nullptr || name == nullptr ||
        parsed.tagName != std::string(section) + "." + name) {
        *error = prefix + "no such tag";
        return false;
    }
    // A vendor tag's type is the descriptor's, which need not be the registered one.
    const int type =
        vendor ? vendorTags->getTagType(parsed.tag) : get_camera_metadata_tag_type(parsed.tag);
    // Tested while still an int: after the cast to uint8_t a -1 would have become 255.
    if (type < 0 || type >= NUM_TYPES) {
        *error = prefix + parsed.tagName + " has no known type";
        return false;
    }
    parsed.type = static_cast<uint8_t>(type);

    const std::string values = text.substr(equals + 1);
    // splitValues would turn an empty list into one empty value, so this case is caught first and
    // gets its own message.
    if (values.empty()) {
        *error = prefix + "no values for " + parsed.tagName;
        return false;
    }
    for (const std::string& value : splitValues(values)) {
        if (parseValue(value, &parsed)) {
            continue;
        }
        const std::string shown = value.empty() ? "an empty value" : value;
        const std::string names = enumNames(parsed.tag);
        // A number that does not fit is a range mistake, whatever names the tag has.
        int64_t number = 0;
        // The full int64 range serves only to tell a number from a word when choosing the message.
        // For an enumerated byte tag, 300 is answered with the range 0 to 255, while a misspelled
        // name is answered with the list of names.
        const bool isNumber = parseInteger(value, std::numeric_limits<int64_t>::min(),
                                           std::numeric_limits<int64_t>::max(), &number);
        if (!names.empty() && !isNumber) {
            *error = prefix + shown + " is not a value of " + parsed.tagName + " (" + names + ")";
        } else {
            *error = prefix + parsed.tagName + " expects " + expected(parsed.type) + ", " + shown +
                     " is not one";
        }
        return false;
    }
    *option = std::move(parsed);
    return true;
}

bool parseSetOption(const std::string& text, SetOption* option, std::string* error) {
    // The strong pointer holds the descriptor for the whole call, while the other overload works
    // with the raw pointer.
    const android::sp<VendorTagDescriptor> vendorTags =
        VendorTagDescriptor::getGlobalVendorTagDescriptor();
    return parseSetOption(text, vendorTags.get(), option, error);
}

std::string formatSetOption(const SetOption& option) {
    // Reads the values through entry(), so one loop serves all six types; option outlives the view
    // here.
    const camera_metadata_ro_entry_t view = option.entry();
    std::string text = option.tagName + "=";
    for (size_t i = 0; i < view.count; ++i) {
        text += (i == 0 ? "" : ",") + entryValueText(view, i);
    }
    return text;
}

bool applySetOption(const SetOption& option, CameraMetadata* settings, std::string* error) {
    // The entry carries tag, type and count, so a single update serves all types. The text in the
    // error is rebuilt from the option, because the text as typed is not kept in it.
    const android::status_t status = settings->update(option.entry());
    if (status != android::OK) {
        *error = "--set " + formatSetOption(option) + ": the settings refused it (status " +
                 std::to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace camhal
