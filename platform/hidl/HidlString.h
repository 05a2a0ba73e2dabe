// SPDX-License-Identifier: Apache-2.0
/**
 * hidl_string, the string that interface methods carry.
 */
#pragma once

#include <stddef.h>

#include <string>
#include <utility>

namespace android::hardware {

/**
 * An owning string. A null const char* is taken as the empty string, both
 * when building and when comparing.
 */
class hidl_string {
public:
    /** The empty string. */
    hidl_string() = default;
    /** A copy of the zero-terminated text; null gives the empty string. */
    hidl_string(const char* text) : text(text != nullptr ? text : "") {}  // NOLINT(implicit)
    /** A copy of length bytes at text; null gives the empty string. */
    hidl_string(const char* text, size_t length)
        : text(text != nullptr ? std::string(text, length) : std::string()) {}
    /** A copy of text. */
    hidl_string(const std::string& text) : text(text) {}        // NOLINT(implicit)
    hidl_string(std::string&& text) : text(std::move(text)) {}  // NOLINT(implicit)

    /** The characters, zero-terminated; valid until the string changes. */
    const char* c_str() const { return text.c_str(); }
    /** Number of bytes, without the terminating zero. */
    size_t size() const { return text.size(); }
    /** True for the empty string. */
    bool empty() const { return text.empty(); }
    /** A copy as a standard string. */
    operator std::string() const { return text; }

    friend bool operator==(const hidl_string& a, const hidl_string& b) { return a.text == b.text; }
    friend bool operator!=(const hidl_string& a, const hidl_string& b) { return !(a == b); }
    friend bool operator<(const hidl_string& a, const hidl_string& b) { return a.text < b.text; }
    friend bool operator==(const hidl_string& a, const std::string& b) { return a.text == b; }
    friend bool operator==(const std::string& a, const hidl_string& b) { return b == a; }
    friend bool operator!=(const hidl_string& a, const std::string& b) { return !(a == b); }
    friend bool operator!=(const std::string& a, const hidl_string& b) { return !(b == a); }
    friend bool operator==(const hidl_string& a, const char* b) {
        return a.text == (b != nullptr ? b : "");
    }
    friend bool operator==(const char* a, const hidl_string& b) { return b == a; }
    friend bool operator!=(const hidl_string& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const hidl_string& b) { return !(b == a); }

private:
    std::string text;
};

}  // namespace android::hardware
