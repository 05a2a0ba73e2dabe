// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/CommandLine.h"

#include <cmath>
#include <map>

#include <CLI/CLI.hpp>

#include "tools/camhal/session/Provider.h"

namespace camhal {
namespace {

constexpr char kUsage[] =
    "usage: camhal [--module PATH] {list,vendor-tags,capture,check,help} [OPTIONS]";

std::string timeoutHelp(const char* what) {
    return std::string("Seconds of silence before ") + what +
           " calls flush and waits as long again for what flush must bring back (what is still "
           "missing then fails its rule, and Process.NoHang); after 3 times this without a "
           "word the session process is killed";
}

}  // namespace

const char* usageLine() {
    return kUsage;
}

bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    CLI::App app("A camera provider and framework client for legacy camera HALs, through camdev34.",
                 "camhal");
    app.require_subcommand(1);
    app.fallthrough();

    CaptureOptions& capture = line->capture;
    CheckOptions& check = line->check;
    CLI::Option* moduleOption = app.add_option(
        "--module", capture.modulePath,
        "Legacy camera module (.so exporting HMI) to load; default: the built virtual camera, "
        "libvirtualcamera.so in the library folder of an install as seen from camhal's folder, "
        "beside camhal, or two folders up in a build tree (now: " +
            Provider::defaultModulePath() + ")");
    app.add_flag("--verbose", capture.verbose, "Echo the library's and the HAL's log lines");

    CLI::App* list = app.add_subcommand("list", "List the cameras of the module");
    list->add_flag("--characteristics", line->characteristics,
                   "Dump each camera's static characteristics, derived keys included");

    CLI::App* vendorTags = app.add_subcommand("vendor-tags", "Dump the module's vendor tags");

    CLI::App* captureCommand = app.add_subcommand("capture", "Run a capture session and check it");
    std::vector<std::string> streamTexts;
    std::vector<std::string> faultTexts;
    std::string templateName = "preview";
    captureCommand->add_option("--camera", capture.cameraId, "Camera id")->capture_default_str();
    captureCommand->add_option(
        "--stream", streamTexts,
        "Stream WxH:FORMAT[:physical=ID][:video], FORMAT one of yuv, impl, blob, raw16 or a "
        "number; repeatable; it must be a size the camera advertises for the format. Default: a "
        "preview-sized yuv stream, and one on the first physical camera of a logical "
        "multi-camera");
    captureCommand
        ->add_option("--frames", capture.frames,
                     "Requests to send; 0 captures until interrupted (SIGINT or SIGTERM), then "
                     "flushes, closes and reports as for a counted run")
        ->capture_default_str()
        ->check(CLI::Range(0u, 1000000u));
    captureCommand->add_option("--batch", capture.batch, "Requests per processCaptureRequest call")
        ->capture_default_str()
        ->check(CLI::Range(1u, 64u));
    captureCommand->add_option("--template", templateName, "Request template")
        ->capture_default_str()
        ->check(CLI::IsMember(templateNames()));
    CLI::Option* frameRate =
        captureCommand
            ->add_option("--frame-rate", capture.frameRate,
                         "Frames a second asked of the virtual camera (its vendor tag); 0 as "
                         "fast as it can")
            ->capture_default_str()
            ->check(CLI::Range(0, 240));
    captureCommand->add_option("--inject", faultTexts,
                               "Fault for the virtual camera to inject, KIND@FRAME with KIND one "
                               "of " +
                                   faultKindNames() + "; repeatable, one a frame");
    captureCommand->add_option(
        "--snapshot", capture.snapshotPath,
        "Write the last frame of the first yuv or impl stream as a PNG image");
    captureCommand->add_option("--trace", capture.tracePath,
                               "Write a timeline in the Chrome trace event format "
                               "(chrome://tracing, Perfetto)");
    captureCommand->add_option("--output", capture.outputDir,
                               "Write every frame of the chosen streams into this folder, as "
                               "stream<I>-frame<N>.png (yuv and impl as RGB, raw16 as 16-bit "
                               "grey) or .jpg (blob, as the camera wrote it)");
    captureCommand->add_option("--output-stream", capture.outputStreams,
                               "Stream to write with --output, by its position in the stream "
                               "list (from 0, as the summary prints it); repeatable. Default: "
                               "every stream");
    captureCommand->add_flag("--metadata", capture.printMetadata,
                             "Print each frame's metadata, its partial results merged, once the "
                             "frame completes: tags by name, enumerated values by name");
    captureCommand->add_option("--set", capture.settings,
                               "Put an entry in every request, TAG=VALUE[,VALUE...] with TAG a "
                               "full tag name (vendor tags included) and VALUE of its type; an "
                               "enumerated value may be given by name; repeatable");
    captureCommand->add_flag("--json", capture.json, "Print the report as JSON");
    captureCommand->add_option("--timeout", capture.timeoutSeconds, timeoutHelp("the session"))
        ->capture_default_str()
        ->check(CLI::Range(0.1, 3600.0));
    captureCommand->add_flag("--in-process", capture.inProcess,
                             "Run the session in this process (for a debugger) instead of a "
                             "child; a HAL that crashes then takes the tool down");

    CLI::App* checkCommand = app.add_subcommand(
        "check", "Run the conformance suite: named tests, each in a process of its own");
    checkCommand->add_option("--camera", check.cameras,
                             "Camera to test; repeatable. Default: every camera the module lists");
    checkCommand->add_flag("--list", check.list,
                           "List the tests, what each makes sure of and a failure it catches");
    checkCommand->add_option("--filter", check.filter,
                             "Tests to run, GLOB[:GLOB...] over names such as "
                             "Capture.EveryTemplate/0, then -GLOB[:GLOB...] to leave out");
    checkCommand->add_flag("--json", check.json, "Print the whole report as JSON");
    checkCommand->add_option("--junit", check.junitPath, "Write a JUnit XML report to FILE");
    checkCommand->add_option("--repeat", check.repeat, "Run each selected test N times")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1000u));
    checkCommand->add_option("--timeout", check.timeoutSeconds, timeoutHelp("a test's session"))
        ->capture_default_str()
        ->check(CLI::Range(0.1, 3600.0));

    CLI::App* helpCommand =
        app.add_subcommand("help", "Print the options of every subcommand, or of the one named");
    std::string helpTopic;
    helpCommand->add_option("subcommand", helpTopic, "list, vendor-tags, capture or check")
        ->check(CLI::IsMember({"list", "vendor-tags", "capture", "check"}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        line->command = CommandLine::Command::kHelp;
        // Every subcommand with its options, so that one --help shows them all.
        line->help = app.help("", CLI::AppFormatMode::All);
        return true;
    } catch (const CLI::CallForAllHelp&) {
        line->command = CommandLine::Command::kHelp;
        line->help = app.help("", CLI::AppFormatMode::All);
        return true;
    } catch (const CLI::ParseError& parseError) {
        *error = parseError.what();
        return false;
    }

    if (helpCommand->parsed()) {
        line->command = CommandLine::Command::kHelp;
        line->help = helpTopic.empty() ? app.help("", CLI::AppFormatMode::All)
                                       : app.get_subcommand(helpTopic)->help();
        return true;
    }
    if (moduleOption->count() > 0 && capture.modulePath.empty()) {
        *error = "--module '' names no module (leave it out for the built-in virtual camera)";
        return false;
    }
    check.modulePath = capture.modulePath;
    check.verbose = capture.verbose;
    if (list->parsed()) {
        line->command = CommandLine::Command::kList;
        return true;
    }
    if (vendorTags->parsed()) {
        line->command = CommandLine::Command::kVendorTags;
        return true;
    }
    if (checkCommand->parsed()) {
        line->command = CommandLine::Command::kCheck;
        // A NaN passes a range check (every comparison with it is false).
        if (!std::isfinite(check.timeoutSeconds)) {
            *error = "--timeout: not a finite number of seconds";
            return false;
        }
        return true;
    }

    line->command = CommandLine::Command::kCapture;
    capture.frameRateGiven = frameRate->count() > 0;
    if (!std::isfinite(capture.timeoutSeconds)) {
        *error = "--timeout: not a finite number of seconds";
        return false;
    }
    for (const std::string& text : streamTexts) {
        StreamOption wanted;
        if (!parseStreamOption(text, &wanted, error)) {
            return false;
        }
        capture.streams.push_back(wanted);
    }
    std::map<uint32_t, std::string> faultAt;
    for (const std::string& text : faultTexts) {
        FaultOption fault;
        if (!parseFaultOption(text, &fault, error)) {
            return false;
        }
        // A run until interrupted has no last frame to hold a fault against.
        if (capture.frames > 0 && fault.frameNumber >= capture.frames) {
            *error = "fault '" + text + "' names a frame past the last of " +
                     std::to_string(capture.frames);
            return false;
        }
        auto [it, fresh] = faultAt.emplace(fault.frameNumber, text);
        if (!fresh) {
            *error = "faults '" + it->second + "' and '" + text + "' are both at frame " +
                     std::to_string(fault.frameNumber) + ": one fault a frame";
            return false;
        }
        capture.faults.push_back(fault);
    }
    if (!capture.snapshotPath.empty() && capture.snapshotPath == capture.tracePath) {
        *error = "--snapshot and --trace both write " + capture.snapshotPath;
        return false;
    }
    if (capture.printMetadata && capture.json) {
        *error = "--metadata prints to standard output, where --json writes the report; give one";
        return false;
    }
    if (!capture.outputStreams.empty() && capture.outputDir.empty()) {
        *error = "--output-stream chooses the streams --output writes; give --output DIR";
        return false;
    }
    for (uint32_t index : capture.outputStreams) {
        if (!capture.streams.empty() && index >= capture.streams.size()) {
            *error = "--output-stream " + std::to_string(index) + ": there are only " +
                     std::to_string(capture.streams.size()) + " stream(s), from 0";
            return false;
        }
    }
    const std::vector<std::string>& names = templateNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == templateName) {
            capture.templateType = static_cast<uint32_t>(i + 1);
        }
    }
    return true;
}

}  // namespace camhal
