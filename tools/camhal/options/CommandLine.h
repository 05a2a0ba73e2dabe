// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

#include "tools/camhal/options/CaptureOptions.h"
#include "tools/camhal/stress/StressOptions.h"

namespace camhal {

/** One command line, read. */
struct CommandLine {
    enum class Command { kList, kVendorTags, kCapture, kCheck, kStress, kHelp };
    Command command = Command::kHelp;
    /** kList: also dump each camera's characteristics. */
    bool characteristics = false;
    /** The module and verbosity of kList and kVendorTags, and everything of kCapture. */
    CaptureOptions capture;
    CheckOptions check;
    StressOptions stress;
    /** kHelp: the text to print (every subcommand's, or the one `camhal help NAME` names). */
    std::string help;
};

/**
 * Reads argv into *line. False for a mistake of the user's that the command line alone shows
 * (an unknown option, a value out of range, an empty --module, two faults at one frame, two
 * outputs at one path, a number that is not finite, --steps with --duration, a fault
 * probability outside 0 to 1, ...), with a one-line reason in *error.
 * What only the module can show (an unknown camera, a stream it does not advertise) is found
 * later, by the command.
 */
[[nodiscard]] bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error);

/** The one-line usage the tool prints with a usage error. */
const char* usageLine();

}  // namespace camhal
