// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cctype>
#include <string>

namespace camdev34::test {

/**
 * Names the cases of a parameterised test after the readable name each case carries in its
 * `name` field, as the name generator of INSTANTIATE_TEST_SUITE_P: "settings size above the
 * queue" becomes "SettingsSizeAboveTheQueue". Letters and digits are kept, the first of each word
 * raised; anything else only separates words (and two runs of digits it separated keep a '_'
 * between them, so that "2^40" stays "2_40"). Cases must still differ once named: the test
 * framework refuses two cases of one name.
 */
struct CaseName {
    /** The case name of readable text. */
    static std::string of(const std::string& text) {
        std::string name;
        bool wordStart = true;
        for (const char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (std::isalnum(u) == 0) {
                wordStart = true;
                continue;
            }
            if (wordStart && std::isdigit(u) != 0 && !name.empty() &&
                std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
                name += '_';
            }
            name += wordStart ? static_cast<char>(std::toupper(u)) : c;
            wordStart = false;
        }
        return name;
    }

    template <typename ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return of(info.param.name);
    }
};

}  // namespace camdev34::test
