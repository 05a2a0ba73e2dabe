// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace camhal {

/** What became of one named check. */
enum class Outcome {
    /** Checked, and it held. */
    kPassed,
    /** Checked, and it was broken. */
    kFailed,
    /** Not applicable to this camera (the reason says why). */
    kSkipped,
    /** Never decided: the run ended before the check could be made. */
    kNotChecked,
};

/** The outcome's word in reports: "passed", "failed", "skipped", "not checked". */
const char* outcomeName(Outcome outcome);
/** The outcome for an outcomeName() word; false for any other text. */
[[nodiscard]] bool outcomeFromName(const std::string& name, Outcome* outcome);

/**
 * One named check of a verdict ("Capture.EveryBufferReturnedOnce", "Process.NoCrash"). A failed
 * one names the rule's first breach (its frame and its evidence) and how many more there were; a
 * skipped or unchecked one says why.
 */
struct Check {
    std::string name;
    Outcome outcome = Outcome::kPassed;
    std::string detail;

    [[nodiscard]] bool passed() const { return outcome == Outcome::kPassed; }
    [[nodiscard]] bool failed() const { return outcome == Outcome::kFailed; }
};

}  // namespace camhal
