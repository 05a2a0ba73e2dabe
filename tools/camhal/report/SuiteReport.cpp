// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/report/SuiteReport.h"

#include <cstdio>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace camhal {
namespace {

// Turns the results of a test run into counts, console lines, a JSON document and JUnit XML.
// Everything is computed on demand from the results vector, so nothing here keeps state or needs
// calls in a certain order. One loop does the counting for the three public totals, which in turn
// feed the closing line, the JSON verdict and the root element of the XML. A kNotChecked result is
// in none of these totals, so they can add up to less than the number of tests.
size_t countOf(const std::vector<TestResult>& results, Outcome outcome) {
    size_t count = 0;
    for (const TestResult& result : results) {
        count += result.outcome == outcome ? 1 : 0;
    }
    return count;
}

// Three decimals for the XML time attributes: 0.4 becomes "0.400".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", seconds);
    return text;
}

}  // namespace

size_t SuiteReport::passed() const {
    return countOf(results, Outcome::kPassed);
}

size_t SuiteReport::failed() const {
    return countOf(results, Outcome::kFailed);
}

size_t SuiteReport::skipped() const {
    return countOf(results, Outcome::kSkipped);
}

// The time is rounded to one decimal, 0.44 to "0.4", and shown only for a pass; a failure or a
// skip shows its detail instead. kNotChecked leaves the switch and gets the bare name.
std::string SuiteReport::resultLine(const TestResult& result) {
    char seconds[32];
    std::snprintf(seconds, sizeof(seconds), "%.1f", result.seconds);
    switch (result.outcome) {
        case Outcome::kPassed:
            return "[ OK ] " + result.name + " (" + seconds + " s)";
        case Outcome::kFailed:
            return "[FAIL] " + result.name + ": " + result.detail;
        case Outcome::kSkipped:
            return "[SKIP] " + result.name + ": " + result.detail;
        case Outcome::kNotChecked:
            break;
    }
    return "[ -- ] " + result.name;
}

std::string SuiteReport::closingLine() const {
    return std::to_string(passed()) + " passed, " + std::to_string(failed()) + " failed, " +
           std::to_string(skipped()) + " skipped";
}

std::string SuiteReport::toJson() const {
    using nlohmann::json;
    json tests = json::array();
    for (const TestResult& result : results) {
        tests.push_back({{"name", result.name},
                         {"family", result.family},
                         {"camera", result.camera},
                         {"run", result.run},
                         {"outcome", outcomeName(result.outcome)},
                         {"detail", result.detail},
                         {"failures", result.failures},
                         {"seconds", result.seconds}});
    }
    // The default json object keeps its keys sorted, so the text lists them alphabetically and not
    // in the order written here. The verdict depends on failures alone: 3 passed and 2 skipped is
    // a pass, and so is a run with no results.
    json document = {{"module", module},
                     {"cameras", cameras},
                     {"tests", tests},
                     {"passed", passed()},
                     {"failed", failed()},
                     {"skipped", skipped()},
                     {"verdict", failed() == 0 ? "pass" : "fail"}};
    return document.dump(2) + "\n";
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character
                // would be negative there and get dropped as control characters. A carriage return
                // is dropped.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t') {
                    out += c;
                }
                break;
        }
    }
    return out;
}

std::string SuiteReport::toJUnit() const {
    // One suite a family, in the order the families first ran.
    std::vector<std::string> order;
    // The map sorts by family name, so order keeps the sequence of first appearance beside it. The
    // pointers aim into results, which this const method leaves unchanged.
    std::map<std::string, std::vector<const TestResult*>> byFamily;
    for (const TestResult& result : results) {
        if (byFamily.count(result.family) == 0) {
            order.push_back(result.family);
        }
        byFamily[result.family].push_back(&result);
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"camhal check\" tests=\"" << results.size() << "\" failures=\""
        << failed() << "\" skipped=\"" << skipped() << "\">\n";
    for (const std::string& family : order) {
        const std::vector<const TestResult*>& members = byFamily[family];
        double seconds = 0;
        size_t failures = 0;
        size_t skips = 0;
        for (const TestResult* result : members) {
            seconds += result->seconds;
            failures += result->outcome == Outcome::kFailed ? 1 : 0;
            skips += result->outcome == Outcome::kSkipped ? 1 : 0;
        }
        out << "  <testsuite name=\"" << xmlEscaped(family) << "\" tests=\"" << members.size()
            << "\" failures=\"" << failures << "\" skipped=\"" << skips << "\" time=\""
            << secondsText(seconds) << "\">\n";
        for (const TestResult* result : members) {
            // Takes the family and the separator after it off the name: for family "Stream",
            // "Stream.Basic/0" becomes "Basic/0". The name must be longer than the family, or
            // substr throws.
            std::string name = result->name.substr(family.size() + 1);
            // Repeats share a name, so later runs get a suffix, as in "Basic/0 #2", to stay
            // distinct test cases; run 1 stays bare.
            if (result->run > 1) {
                name += " #" + std::to_string(result->run);
            }
            out << "    <testcase classname=\"" << xmlEscaped(family) << "\" name=\""
                << xmlEscaped(name) << "\" time=\"" << secondsText(result->seconds) << "\"";
            if (result->outcome == Outcome::kFailed) {
                out << ">\n      <failure message=\"" << xmlEscaped(result->detail) << "\">";
                for (const std::string& failure : result->failures) {
                    out << xmlEscaped(failure) << "\n";
                }
                out << "</failure>\n    </testcase>\n";
            } else if (result->outcome == Outcome::kSkipped) {
                out << ">\n      <skipped message=\"" << xmlEscaped(result->detail)
                    << "\"/>\n    </testcase>\n";
            } else {
                out << "/>\n";
            }
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return out.str();
}

}  // namespace camhal
