// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/StreamOption.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace camhal {
namespace {

// Reads a stream text into a StreamOption and writes one back in the same form. parseStreamOption
// cuts the text at its colons, then checks size, format and the optional fields in that order,
// stopping at the first fault. kNamedFormats serves both directions, by name in parseFormat and by
// code in formatName, so yuv, 35 and 0x23 all come back as yuv.
struct NamedFormat {
    const char* name;
    int32_t code;
};

constexpr NamedFormat kNamedFormats[] = {
    {"yuv", 0x23},
    {"impl", 0x22},
    {"blob", 0x21},
    {"raw16", 0x20},
};

// Largest side accepted: far above any sensor, and small enough that a frame's byte size cannot
// overflow anything downstream.
constexpr unsigned long kMaxSide = 16384;

// A trailing colon yields an empty last field, which the caller then refuses instead of
// overlooking it.
std::vector<std::string> splitFields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t colon = text.find(':', start);
        fields.push_back(text.substr(start, colon - start));
        if (colon == std::string::npos) {
            return fields;
        }
        start = colon + 1;
    }
}

// A whole decimal number in [1, kMaxSide]; strtoul alone accepts signs, blanks and trailers.
bool parseSide(const std::string& text, uint32_t* side) {
    // Five is the length of 16384, so strtoul cannot overflow. Leading zeros count towards it:
    // 00640 reads as 640, while 000640 is refused.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > kMaxSide) {
        return false;
    }
    *side = static_cast<uint32_t>(value);
    return true;
}

bool parseSize(const std::string& text, uint32_t* width, uint32_t* height) {
    size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    // The width may already be written when the height fails, as in 640x480x2, whose height text
    // is 480x2. The caller therefore passes fields of a local it discards on failure.
    return parseSide(text.substr(0, x), width) && parseSide(text.substr(x + 1), height);
}

// A named format or a positive number (decimal, or hex with 0x) that fits an int32.
bool parseFormat(const std::string& text, int32_t* format) {
    for (const NamedFormat& named : kNamedFormats) {
        if (text == named.name) {
            *format = named.code;
            return true;
        }
    }
    // strtoull would skip leading blanks and take a sign, turning -1 into a huge value, so the
    // text must start with a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    // Overflow shows in errno, which strtoull does not clear itself.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == nullptr || *end != '\0' || value == 0 || value > 0x7fffffffULL) {
        return false;
    }
    *format = static_cast<int32_t>(value);
    return true;
}

}  // namespace

bool parseStreamOption(const std::string& text, StreamOption* wanted, std::string* error) {
    std::vector<std::string> fields = splitFields(text);
    StreamOption parsed;
    if (fields.size() < 2) {
        *error = "stream '" + text + "' is not WxH:FORMAT";
        return false;
    }
    if (!parseSize(fields[0], &parsed.width, &parsed.height)) {
        *error = "stream '" + text + "': size '" + fields[0] + "' is not WxH with sides 1 to " +
                 std::to_string(kMaxSide);
        return false;
    }
    if (!parseFormat(fields[1], &parsed.format)) {
        *error = "stream '" + text + "': format '" + fields[1] +
                 "' is none of yuv, impl, blob, raw16 or a positive number";
        return false;
    }
    bool sawPhysical = false;
    for (size_t i = 2; i < fields.size(); ++i) {
        const std::string& field = fields[i];
        // The optional fields may come in either order. A second video, a second physical= or one
        // with no ID (nine characters is just the prefix) falls through to the error.
        if (field == "video" && !parsed.video) {
            parsed.video = true;
        } else if (field.rfind("physical=", 0) == 0 && field.size() > 9 && !sawPhysical) {
            parsed.physicalCameraId = field.substr(9);
            sawPhysical = true;
        } else {
            *error = "stream '" + text + "': '" + field +
                     "' is not physical=ID or video (each at most once)";
            return false;
        }
    }
    *wanted = parsed;
    return true;
}

std::string formatName(int32_t format) {
    for (const NamedFormat& named : kNamedFormats) {
        if (named.code == format) {
            return named.name;
        }
    }
    // Room enough: the prefix, at most eight hex digits and the terminator take 11 characters.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%x", static_cast<unsigned>(format));
    return hex;
}

std::string formatStreamOption(const StreamOption& wanted) {
    std::string text = std::to_string(wanted.width) + "x" + std::to_string(wanted.height) + ":" +
                       formatName(wanted.format);
    // The order written is fixed, so a text given as :video:physical=2 comes back as
    // :physical=2:video.
    if (!wanted.physicalCameraId.empty()) {
        text += ":physical=" + wanted.physicalCameraId;
    }
    if (wanted.video) {
        text += ":video";
    }
    return text;
}

bool isPictureFormat(int32_t format) {
    return format == 0x23 || format == 0x22;
}

}  // namespace camhal
