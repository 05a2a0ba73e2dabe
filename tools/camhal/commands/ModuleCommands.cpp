// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/commands/ModuleCommands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "helper/metadata/CameraMetadata.h"
#include "tools/camhal/commands/ExitStatus.h"
#include "tools/camhal/options/CommandLine.h"
#include "tools/camhal/output/MetadataPrinter.h"
#include "tools/camhal/output/ProgressBar.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/session/LogRelay.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;

// How long a listing may go without a word before its process is killed.
constexpr double kListingSilenceSeconds = 30;

// Values outside the known facings are listed as "unknown", so an odd value does not stop the
// listing.
const char* facingName(int facing) {
    switch (facing) {
        case CAMERA_FACING_BACK:
            return "back";
        case CAMERA_FACING_FRONT:
            return "front";
        case CAMERA_FACING_EXTERNAL:
            return "external";
        default:
            return "unknown";
    }
}

// The separator goes in only once some text exists, so "2" and "3" give "2, 3" and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// Building a std::string from a null pointer is undefined, so names the module may leave null pass
// through here first.
std::string orNone(const char* text) {
    return text != nullptr ? text : "(none)";
}

// What a dump to a descriptor wrote, read back through a memory file.
std::string capturedDump(const std::function<void(int fd)>& dump) {
    // A memory file gives the dump a real descriptor without touching the disk. If none can be
    // made, the answer is an empty string and the dump is not called.
    int fd = memfd_create("camhal-dump", MFD_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    dump(fd);
    std::string text;
    // Seeking to the end yields the size of what was written. The read then names offset 0 itself,
    // since the descriptor's position is at the end by now.
    off_t size = lseek(fd, 0, SEEK_END);
    if (size > 0) {
        text.resize(static_cast<size_t>(size));
        // A short or failed read discards everything, so a dump is returned whole or not at all.
        if (pread(fd, text.data(), text.size(), 0) != size) {
            text.clear();
        }
    }
    close(fd);
    // One final newline is dropped because ModuleRun::output adds its own; otherwise a blank line
    // would follow the dump.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// One line per entry, in tag order, with the values of enumerated tags by name; sent as one
// output, as a dump is, rather than a message a line.
void outputCharacteristics(const camera_metadata_t* characteristics, const std::string& indent,
                           Reporter& reporter) {
    std::string text;
    for (const std::string& entry : metadataLines(characteristics)) {
        text += (text.empty() ? "" : "\n") + indent + entry;
    }
    // Metadata without entries sends nothing, which avoids printing an empty line.
    if (!text.empty()) {
        reporter.output(text);
    }
}

// Runs in the child process and sends all it finds through the reporter. A camera that fails is
// recorded and skipped, so the others are still listed.
void listBody(const CaptureOptions& options, bool characteristics, Reporter& reporter) {
    ScopedLogListener logs(&reporter);
    Provider provider;
    if (!loadModule(provider, options.modulePath, reporter)) {
        return;
    }
    const auto& module = provider.module();
    const int count = provider.cameraCount();
    reporter.output("module " + provider.path() + ": " + orNone(module->getModuleName()) + " by " +
                    orNone(module->getModuleAuthor()) + ", module API " +
                    std::to_string(module->getModuleApiVersion() >> 8) + "." +
                    std::to_string(module->getModuleApiVersion() & 0xff) + ", " +
                    std::to_string(count) + " camera(s)");
    for (int id = 0; id < count; ++id) {
        // Starts from zero for each camera, so nothing carries over from the one before.
        camera_info_t info = {};
        const int result = module->getCameraInfo(id, &info);
        if (result != 0) {
            reporter.output("camera " + std::to_string(id) + ": information unavailable (" +
                            std::to_string(result) + ")");
            // The line above only informs the user; it is this failed check that makes ModuleRun
            // record a failure and the command exit with kExitFailed.
            reporter.check({"Module.CameraInfo", Outcome::kFailed,
                            "camera " + std::to_string(id) + ": get_camera_info answered " +
                                std::to_string(result)});
            continue;
        }
        // The device version is split at its low byte, so 0x0305 reads as 3.5.
        std::string line = "camera " + std::to_string(id) + ": facing " + facingName(info.facing) +
                           ", orientation " + std::to_string(info.orientation) + ", device " +
                           std::to_string(info.device_version >> 8) + "." +
                           std::to_string(info.device_version & 0xff) + ", resource cost " +
                           std::to_string(info.resource_cost);
        std::vector<std::string> conflicts;
        for (size_t i = 0; i < info.conflicting_devices_length; ++i) {
            // A null array or entry is passed over even when the length says there are conflicts.
            if (info.conflicting_devices != nullptr && info.conflicting_devices[i] != nullptr) {
                conflicts.push_back(info.conflicting_devices[i]);
            }
        }
        if (!conflicts.empty()) {
            line += ", conflicts with " + joined(conflicts);
        }
        CameraMetadata chars;
        if (info.static_camera_characteristics != nullptr) {
            chars = info.static_camera_characteristics;
        }
        std::unordered_set<std::string> listed;
        // Filled only for a logical multi-camera, so the loop over physical cameras at the end
        // does nothing for other cameras.
        std::vector<std::string> physicalIds;
        if (android::hardware::camera::common::helper::CameraModule::isLogicalMultiCamera(
                chars, &listed)) {
            physicalIds = physicalCameraIds(info.static_camera_characteristics);
            line += ", logical multi-camera of physical cameras " + joined(physicalIds);
        }
        reporter.output(line);
        if (!characteristics || info.static_camera_characteristics == nullptr) {
            continue;
        }
        // The camera's entries are indented by four spaces and those of its physical cameras by
        // eight, under a heading of their own.
        outputCharacteristics(info.static_camera_characteristics, "    ", reporter);
        for (const std::string& physicalId : physicalIds) {
            const camera_metadata_t* physical = provider.physicalCharacteristics(physicalId);
            // Missing characteristics of a physical camera are mentioned but add no failed check,
            // so they leave the exit status alone.
            if (physical == nullptr) {
                reporter.output("    physical camera " + physicalId + " of camera " +
                                std::to_string(id) + ": characteristics unavailable");
                continue;
            }
            reporter.output("    physical camera " + physicalId + " of camera " +
                            std::to_string(id) + ":");
            outputCharacteristics(physical, "        ", reporter);
        }
    }
}

// Runs in the child like listBody. A module without vendor tags gets a line saying so and no
// failed check, so the command still passes.
void vendorTagsBody(const CaptureOptions& options, Reporter& reporter) {
    ScopedLogListener logs(&reporter);
    Provider provider;
    if (!loadModule(provider, options.modulePath, reporter)) {
        return;
    }
    if (provider.vendorTags() == nullptr) {
        reporter.output("module " + provider.path() + " has no vendor tags");
        return;
    }
    reporter.output("module " + provider.path() + ": " +
                    std::to_string(provider.vendorTags()->getTagCount()) + " vendor tag(s)");
    // The dump can write only to a descriptor, so it is captured and sent as one output, which
    // keeps it in order with the line above.
    reporter.output(capturedDump([&](int fd) { provider.vendorTags()->dump(fd, 2, 2); }));
}

// The tool's side of a module command: output as it comes, the first usage error, the failed
// checks, and log lines for a progress bar.
class ModuleRun : public Reporter {
public:
    // Keeps a reference to the progress reporter, which must therefore outlive this object;
    // runModuleCommand declares the bar first for that reason.
    explicit ModuleRun(Reporter& echo) : echo(echo) {}
    void output(const std::string& line) override {
        std::lock_guard<std::mutex> guard(lock);
        std::printf("%s\n", line.c_str());
    }
    void usage(const std::string& message) override {
        std::lock_guard<std::mutex> guard(lock);
        // Later messages are dropped, so the user sees the first mistake reported.
        if (usageMessage.empty()) {
            usageMessage = message;
        }
    }
    void check(const Check& check) override {
        std::lock_guard<std::mutex> guard(lock);
        // Only the details of failed checks are kept, for printing after the run; other outcomes
        // leave no trace here.
        if (check.failed()) {
            failures.push_back(check.detail);
        }
    }
    // Passed on without taking the lock, since it touches none of the members the lock guards.
    void log(const std::string& line) override { echo.log(line); }

    // Guards the usage message and the failures while reports arrive. runModuleCommand reads both
    // without it, but only after the runner has returned.
    std::mutex lock;
    Reporter& echo;
    std::string usageMessage;
    std::vector<std::string> failures;
};

// Runs the body in a child and turns what came back into an exit status. A usage error is looked
// at first, then a child that did not finish, then failed checks. The text in what completes "the
// module failed while ...".
int runModuleCommand(const CaptureOptions& options, const char* what,
                     const std::function<void(Reporter&)>& body) {
    ProgressBar bar(STDERR_FILENO, options.verbose);
    ModuleRun run(bar);
    ChildRunner runner(kListingSilenceSeconds);
    ChildOutcome outcome = runner.run(body, run);
    // Output already printed is pushed out before any error is written, so the two streams keep
    // their order on a terminal.
    std::fflush(stdout);
    bar.clear();
    if (!run.usageMessage.empty()) {
        return usageError(run.usageMessage);
    }
    if (outcome.end != ChildOutcome::End::kFinished) {
        // An empty path stands for the default module, so the message names the one that was
        // really used.
        const std::string module =
            options.modulePath.empty() ? Provider::defaultModulePath() : options.modulePath;
        std::fprintf(stderr, "camhal: error: %s: the module failed while %s: %s%s\n",
                     module.c_str(), what, outcome.what.c_str(), outcome.lastWords().c_str());
        return kExitFailed;
    }
    // A child that finished may still have reported failed checks; each is printed, and a single
    // one is enough for kExitFailed.
    for (const std::string& failure : run.failures) {
        std::fprintf(stderr, "camhal: error: %s\n", failure.c_str());
    }
    return run.failures.empty() ? kExitPassed : kExitFailed;
}

}  // namespace

// Returns the status rather than exiting, so a command can report and leave in one step with
// "return usageError(...)" after its own clean-up.
int usageError(const std::string& message) {
    std::fprintf(stderr, "camhal: error: %s\n%s\n(camhal --help lists every option)\n",
                 message.c_str(), usageLine());
    return kExitUsage;
}

// The kind of failure decides the exit status later: a path that is no module goes to usage and
// ends as kExitUsage, while a module that fails to load becomes a failed check and ends as
// kExitFailed. The caller only has to stop on false.
bool loadModule(Provider& provider, const std::string& path, Reporter& reporter) {
    std::string error;
    switch (provider.load(path, &error)) {
        case Provider::Load::kLoaded:
            return true;
        case Provider::Load::kNotAModule:
            reporter.usage(error);
            return false;
        case Provider::Load::kFailed:
            reporter.check({"Provider.LoadModule", Outcome::kFailed, error});
            return false;
    }
    // Reached only if load answers a value outside the three cases; that counts as not loaded.
    return false;
}

// The body captures the options by reference, which holds because the runner has returned before
// this function does.
int runList(const CaptureOptions& options, bool characteristics) {
    return runModuleCommand(options, "listing its cameras", [&](Reporter& reporter) {
        listBody(options, characteristics, reporter);
    });
}

int runVendorTags(const CaptureOptions& options) {
    return runModuleCommand(options, "listing its vendor tags",
                            [&](Reporter& reporter) { vendorTagsBody(options, reporter); });
}

}  // namespace camhal
