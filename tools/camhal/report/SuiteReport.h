// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

#include <cstdint>

#include "tools/camhal/report/Check.h"

namespace camhal {

/** What one run of one test came to. */
struct TestResult {
    /** "Family.Name", or "Family.Name/CAMERA" for a per-camera test. */
    std::string name;
    std::string family;
    std::string camera;
    /** Which of the --repeat runs, from 1. */
    uint32_t run = 1;
    Outcome outcome = Outcome::kPassed;
    /** Failed: the first failure (the rule or check, the frame, the evidence) and how many
     * more; skipped: the reason. */
    std::string detail;
    /** Every failure, in the order found. */
    std::vector<std::string> failures;
    double seconds = 0;
};

/** The results of one `camhal check` run, in the order the tests ran. */
struct SuiteReport {
    std::string module;
    std::vector<std::string> cameras;
    std::vector<TestResult> results;

    size_t passed() const;
    size_t failed() const;
    size_t skipped() const;

    /** One line a test ("[ OK ] name (0.4 s)", "[FAIL] name: detail", "[SKIP] name: reason"). */
    static std::string resultLine(const TestResult& result);
    /** "N passed, M failed, K skipped". */
    std::string closingLine() const;
    /** The whole report as JSON. */
    std::string toJson() const;
    /** The report as JUnit XML: one test suite a family, one test case a run. */
    std::string toJUnit() const;
};

/** The text with XML's special characters escaped, and control characters (but for tab and
 * newline) left out. */
std::string xmlEscaped(const std::string& text);

}  // namespace camhal
