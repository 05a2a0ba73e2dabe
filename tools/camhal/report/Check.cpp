// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/report/Check.h"

namespace camhal {

// Maps outcomes to their report words and back. outcomeFromName() compares against outcomeName()
// itself, so the words stand in one place; a new outcome needs both a case in the switch and an
// entry in the candidate list.
const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::kPassed:
            return "passed";
        case Outcome::kFailed:
            return "failed";
        case Outcome::kSkipped:
            return "skipped";
        case Outcome::kNotChecked:
            return "not checked";
    }
    return "not checked";
}

bool outcomeFromName(const std::string& name, Outcome* outcome) {
    for (Outcome candidate :
         {Outcome::kPassed, Outcome::kFailed, Outcome::kSkipped, Outcome::kNotChecked}) {
        if (name == outcomeName(candidate)) {
            *outcome = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace camhal
