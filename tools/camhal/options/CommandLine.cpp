// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/CommandLine.h"

#include <cmath>
#include <map>

#include <CLI/CLI.hpp>

#include "tools/camhal/session/Provider.h"

namespace camhal {
namespace {

// Turns the command line into a CommandLine that main can hand straight to one command. Options
// are bound to the fields of the result, so parsing fills most of them directly; streams, faults
// and chances are first collected as text and converted afterwards. Once the parser has accepted
// the words, each subcommand's branch checks what a single option cannot know, such as two options
// that exclude each other. A mistake ends in false with a message, while a request for help is a
// command like the others.
constexpr char kUsage[] =
    "usage: camhal [--module PATH] {list,vendor-tags,capture,check,stress,help} [OPTIONS]";

// Shared by capture and check, with the argument naming whose silence is meant. Stress has its own
// text, since there the wait belongs to a step.
std::string timeoutHelp(const char* what) {
    return std::string("Seconds of silence before ") + what +
           " calls flush and waits as long again for what flush must bring back (what is still "
           "missing then fails its rule, and Process.NoHang); after 3 times this without a "
           "word the session process is killed";
}

}  // namespace

// The text is a constant of the program, so the pointer stays valid and the caller must not free
// it.
const char* usageLine() {
    return kUsage;
}

// Returns true with line->command set, or false with *error set. After false, *line may already
// hold some of the parsed values and should not be used.
bool parseCommandLine(int argc, char** argv, CommandLine* line, std::string* error) {
    CLI::App app("A camera provider and framework client for legacy camera HALs, through camdev34.",
                 "camhal");
    // Exactly one subcommand must be given; none at all is a parse error.
    app.require_subcommand(1);
    // Lets --module and --verbose also stand after the subcommand, as in "camhal list --module
    // PATH". Subcommands inherit this setting when they are added, so it has to come before them.
    app.fallthrough();

    // The options common to all subcommands land in capture first and are copied to check and
    // stress after parsing.
    CaptureOptions& capture = line->capture;
    CheckOptions& check = line->check;
    // Kept so that an empty --module can later be told from one left out.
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
    // The parser holds references to these locals until parse runs, so they must live in this
    // scope and not in a smaller one.
    std::vector<std::string> streamTexts;
    std::vector<std::string> faultTexts;
    std::string templateName = "preview";
    // capture_default_str records the field's value at this moment, so the defaults in the option
    // structs are the ones the help shows.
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
    // Limiting the name to the list guarantees that the lookup at the end of the function finds
    // it.
    captureCommand->add_option("--template", templateName, "Request template")
        ->capture_default_str()
        ->check(CLI::IsMember(templateNames()));
    // Kept for its count: a typed --frame-rate 30 equals the default in value, yet only the typed
    // one sets frameRateGiven.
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
    // The range of these positions depends on --stream, so it is checked after parsing.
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

    StressOptions& stress = line->stress;
    // Holds the raw NAME=P texts; stress.faults is filled from them only after parsing.
    std::vector<std::string> chanceTexts;
    CLI::App* stressCommand = app.add_subcommand(
        "stress",
        "Run random valid sessions generated from the camera's characteristics, check every "
        "step, and shrink the first failure to the smallest script that still fails (exit 0: "
        "nothing found, 1: a failure found, 2: a usage error)");
    stressCommand->add_option("--camera", stress.cameraId, "Camera id")->capture_default_str();
    // Kept for its count, which decides whether runStress uses this seed or draws one.
    CLI::Option* seedOption = stressCommand->add_option(
        "--seed", stress.seed,
        "Seed of the generated sessions: the same seed and camera give the same script. "
        "Default: drawn, and printed with the report");
    // The range starts at 1 because a step count of 0 is what tells runStress to go by time.
    CLI::Option* stepsOption =
        stressCommand
            ->add_option("--steps", stress.steps,
                         "Steps to generate (configure, capture, wait, flush, reopen)")
            ->capture_default_str()
            ->check(CLI::Range(uint64_t{1}, uint64_t{100000000}));
    // Shows no default in the help, since a run is bounded by steps unless this option is given.
    CLI::Option* durationOption =
        stressCommand
            ->add_option("--duration", stress.durationSeconds,
                         "Seconds to generate steps for, instead of --steps")
            ->check(CLI::Range(0.001, 1e7));
    stressCommand->add_option(
        "--fault", chanceTexts,
        "NAME=P: the chance P (0 to 1) that a generated request carries the virtual camera's "
        "one-shot fault NAME, one of drop-buffer, fail-request, fail-result, reverse-partials "
        "(reported: no failure when reported right), lose-buffer, duplicate-buffer, "
        "late-shutter, bad-partial (protocol faults); repeatable");
    stressCommand
        ->add_option("--timeout", stress.timeoutSeconds,
                     "Seconds of silence before a step flushes and waits as long again; what "
                     "is still missing then ends the session and fails its rule; after 3 "
                     "times this without a word the session process is killed "
                     "(Process.NoHang)")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 3600.0));
    stressCommand->add_option(
        "--replay", stress.replayPath,
        "Run the script in FILE as written instead of generating one. One step a line ('#' "
        "starts a comment): configure normal|high-speed STREAM... (as --stream); capture "
        "TEMPLATE [requests=N] [batch] [streams=S,S...] [fault=NAME@I]... [TAG=VALUE[,VALUE]]... "
        "(S a stream's place in the configuration, I a request of the step, both from 0); wait; "
        "flush; reopen (close, then open again); restart (a new session process)");
    stressCommand->add_option("--save", stress.savePath,
                              "Write the script to FILE: the shrunk one after a failure, "
                              "otherwise the one run");
    stressCommand->add_flag("--json", stress.json, "Print the report as JSON");
    CLI::App* helpCommand =
        app.add_subcommand("help", "Print the options of every subcommand, or of the one named");
    // Has no leading dashes and is therefore a positional argument: "camhal help list" puts "list"
    // here, and plain "camhal help" leaves it empty.
    std::string helpTopic;
    helpCommand->add_option("subcommand", helpTopic, "list, vendor-tags, capture, check or stress")
        ->check(CLI::IsMember({"list", "vendor-tags", "capture", "check", "stress"}));

    // The help exceptions derive from CLI::ParseError, so their handlers must come before the one
    // for it, or asking for help would be reported as an error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        line->command = CommandLine::Command::kHelp;
        // Every subcommand with its options, so that one --help shows them all.
        line->help = app.help("", CLI::AppFormatMode::All);
        // Help given this way skips the checks below, so it works whatever the other options hold.
        return true;
    } catch (const CLI::CallForAllHelp&) {
        line->command = CommandLine::Command::kHelp;
        line->help = app.help("", CLI::AppFormatMode::All);
        return true;
    } catch (const CLI::ParseError& parseError) {
        *error = parseError.what();
        return false;
    }

    // Without a topic the help covers every subcommand. With one, get_subcommand finds it, because
    // the membership test admits only names added above.
    if (helpCommand->parsed()) {
        line->command = CommandLine::Command::kHelp;
        line->help = helpTopic.empty() ? app.help("", CLI::AppFormatMode::All)
                                       : app.get_subcommand(helpTopic)->help();
        return true;
    }
    // An empty path stands for the built-in camera. Without this test an unset shell variable in
    // --module "$X" would quietly run against that camera.
    if (moduleOption->count() > 0 && capture.modulePath.empty()) {
        *error = "--module '' names no module (leave it out for the built-in virtual camera)";
        return false;
    }
    // Copied only now because the parser fills capture during parse; any earlier and the defaults
    // would be copied.
    check.modulePath = capture.modulePath;
    check.verbose = capture.verbose;
    // Needs no copying: main passes line.capture itself to this command and to vendor-tags.
    if (list->parsed()) {
        line->command = CommandLine::Command::kList;
        return true;
    }
    if (vendorTags->parsed()) {
        line->command = CommandLine::Command::kVendorTags;
        return true;
    }
    if (stressCommand->parsed()) {
        line->command = CommandLine::Command::kStress;
        stress.modulePath = capture.modulePath;
        stress.verbose = capture.verbose;
        // Counts the option instead of testing its value, so --seed 0 is a given seed.
        stress.seedGiven = seedOption->count() > 0;
        // Judged by count, because steps has a default and its value cannot show whether the user
        // typed it.
        if (stepsOption->count() > 0 && durationOption->count() > 0) {
            *error = "--steps and --duration both bound the run; give one";
            return false;
        }
        if (durationOption->count() > 0) {
            // Clears the default step count, which would otherwise win over the duration in
            // runStress.
            stress.steps = 0;
        }
        // Range lets a NaN through. As a duration it would make the loop's time test in runStress
        // false at once, ending the run as passed with no step taken.
        if (!std::isfinite(stress.timeoutSeconds) || !std::isfinite(stress.durationSeconds)) {
            *error = "--timeout and --duration take a finite number of seconds";
            return false;
        }
        // A replay would ignore these four options, so giving one is refused instead of having no
        // effect. The faults are judged by their texts, as stress.faults is still empty here.
        if (!stress.replayPath.empty() && (seedOption->count() > 0 || stepsOption->count() > 0 ||
                                           durationOption->count() > 0 || !chanceTexts.empty())) {
            *error =
                "--replay runs its script as written; --seed, --steps, --duration and "
                "--fault only shape a generated one";
            return false;
        }
        // Converted in the order given, stopping at the first text that does not parse;
        // parseFaultChance has then filled *error.
        for (const std::string& text : chanceTexts) {
            FaultChance chance;
            if (!parseFaultChance(text, &chance, error)) {
                return false;
            }
            // Each kind may have one chance: drop-buffer=0.1 followed by drop-buffer=0.2 is
            // refused at the second. The list therefore stays as short as the number of kinds, and
            // a plain scan is enough.
            for (const FaultChance& earlier : stress.faults) {
                if (earlier.kind == chance.kind) {
                    *error = "--fault " + text + ": " + faultKindName(chance.kind) +
                             " has a chance already";
                    return false;
                }
            }
            stress.faults.push_back(chance);
        }
        // runStress opens the save file with truncation, which would wipe the user's script. The
        // first test lets both paths be empty.
        if (!stress.savePath.empty() && stress.savePath == stress.replayPath) {
            *error = "--save would overwrite the --replay script " + stress.replayPath;
            return false;
        }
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

    // The other subcommands have returned by now and the parser demands one, so this must be
    // capture. A new subcommand needs its own branch above this line.
    line->command = CommandLine::Command::kCapture;
    capture.frameRateGiven = frameRate->count() > 0;
    if (!std::isfinite(capture.timeoutSeconds)) {
        *error = "--timeout: not a finite number of seconds";
        return false;
    }
    // The order is kept, because --output-stream names streams by their position in this list.
    for (const std::string& text : streamTexts) {
        StreamOption wanted;
        if (!parseStreamOption(text, &wanted, error)) {
            return false;
        }
        capture.streams.push_back(wanted);
    }
    // Maps a frame to the text of its fault, so that a clash can quote both options as typed.
    std::map<uint32_t, std::string> faultAt;
    // With --frames 30 a fault may sit at frames 0 to 29, and 30 is refused. With --frames 0 there
    // is no upper bound.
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
        // emplace leaves an existing entry alone, so on a clash it->second is still the earlier
        // fault's text.
        auto [it, fresh] = faultAt.emplace(fault.frameNumber, text);
        if (!fresh) {
            *error = "faults '" + it->second + "' and '" + text + "' are both at frame " +
                     std::to_string(fault.frameNumber) + ": one fault a frame";
            return false;
        }
        capture.faults.push_back(fault);
    }
    // Two empty paths are equal too, hence the first test: leaving both out is fine.
    if (!capture.snapshotPath.empty() && capture.snapshotPath == capture.tracePath) {
        *error = "--snapshot and --trace both write " + capture.snapshotPath;
        return false;
    }
    // Mixing the two on one output would leave a reader of the JSON with text that does not parse.
    if (capture.printMetadata && capture.json) {
        *error = "--metadata prints to standard output, where --json writes the report; give one";
        return false;
    }
    // Refused because the chosen positions would have no effect without a folder to write to.
    if (!capture.outputStreams.empty() && capture.outputDir.empty()) {
        *error = "--output-stream chooses the streams --output writes; give --output DIR";
        return false;
    }
    // With two --stream options, 0 and 1 pass and 2 is refused. Without --stream the defaults
    // depend on the camera's characteristics, so their number is unknown here and the positions go
    // through unchecked.
    for (uint32_t index : capture.outputStreams) {
        if (!capture.streams.empty() && index >= capture.streams.size()) {
            *error = "--output-stream " + std::to_string(index) + ": there are only " +
                     std::to_string(capture.streams.size()) + " stream(s), from 0";
            return false;
        }
    }
    // Template numbers start at 1, one above the index: "still" at index 1 becomes 2, and "manual"
    // at index 5 becomes 6. Reordering the names would change the template each one requests.
    const std::vector<std::string>& names = templateNames();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == templateName) {
            capture.templateType = static_cast<uint32_t>(i + 1);
        }
    }
    return true;
}

}  // namespace camhal
