// SPDX-License-Identifier: Apache-2.0
// camhal: loads a legacy camera module through camdev34 as a camera provider does, and drives
// its cameras as the camera framework does. This file only reads the command line and hands
// over to the command asked for.
#include <cstdio>
#include <string>

#include "tools/camhal/commands/CaptureCommand.h"
#include "tools/camhal/commands/CheckCommand.h"
#include "tools/camhal/commands/ExitStatus.h"
#include "tools/camhal/commands/ModuleCommands.h"
#include "tools/camhal/commands/StressCommand.h"
#include "tools/camhal/options/CommandLine.h"

int main(int argc, char** argv) {
    camhal::CommandLine line;
    std::string error;
    if (!camhal::parseCommandLine(argc, argv, &line, &error)) {
        return camhal::usageError(error);
    }
    switch (line.command) {
        case camhal::CommandLine::Command::kHelp:
            std::printf("%s", line.help.c_str());
            return camhal::kExitPassed;
        case camhal::CommandLine::Command::kList:
            return camhal::runList(line.capture, line.characteristics);
        case camhal::CommandLine::Command::kVendorTags:
            return camhal::runVendorTags(line.capture);
        case camhal::CommandLine::Command::kCapture:
            return camhal::runCapture(line.capture);
        case camhal::CommandLine::Command::kCheck:
            return camhal::runCheck(line.check);
        case camhal::CommandLine::Command::kStress:
            return camhal::runStress(line.stress);
    }
    return camhal::kExitUsage;
}
