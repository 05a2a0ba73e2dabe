// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/Commands.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <unordered_set>

#include "tools/camhal/CameraSession.h"
#include "tools/camhal/ChildRunner.h"
#include "tools/camhal/LogRelay.h"
#include "tools/camhal/PngSnapshotSink.h"
#include "tools/camhal/ProgressBar.h"
#include "tools/camhal/Provider.h"
#include "tools/camhal/StreamDefaults.h"
#include "tools/camhal/TraceWriter.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;

// Values outside the three known facings read as "unknown" rather than failing the listing.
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

// Prints the reason for a failed load itself, so callers only have to return their exit status.
bool loadProvider(Provider& provider, const std::string& modulePath) {
    std::string error;
    if (!provider.load(modulePath, &error)) {
        std::fprintf(stderr, "camhal: error: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Puts the separator before each item once some text exists: "2" and "3" give "2, 3", and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

// Answers an index into the given streams, or -1 when none has a picture format. The snapshot sink
// and the report line both use it, so both must be given the same stream list.
int firstPictureStream(const std::vector<StreamOption>& streams) {
    for (size_t i = 0; i < streams.size(); ++i) {
        if (isPictureFormat(streams[i].format)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// A camera whose information cannot be read turns the exit status to failed, but the remaining
// cameras are still listed.
int runList(const std::string& modulePath, bool characteristics) {
    Provider provider;
    if (!loadProvider(provider, modulePath)) {
        return kExitFailed;
    }
    int count = provider.cameraCount();
    // The version keeps its major number above the low byte and its minor number in it: 0x0204
    // prints as 2.4. Device versions below are split the same way.
    std::printf("module %s: %s by %s, module API %d.%d, %d camera(s)\n", provider.path().c_str(),
                provider.module()->getModuleName(), provider.module()->getModuleAuthor(),
                provider.module()->getModuleApiVersion() >> 8,
                provider.module()->getModuleApiVersion() & 0xff, count);
    int status = kExitPassed;
    for (int id = 0; id < count; ++id) {
        // Zeroed for each camera, so a field the module leaves alone reads as zero or null and not
        // as the previous camera's value.
        camera_info_t info = {};
        int result = provider.module()->getCameraInfo(id, &info);
        if (result != 0) {
            std::printf("camera %d: information unavailable (%d)\n", id, result);
            status = kExitFailed;
            continue;
        }
        std::string line = "camera " + std::to_string(id) + ": facing " + facingName(info.facing) +
                           ", orientation " + std::to_string(info.orientation) + ", device " +
                           std::to_string(info.device_version >> 8) + "." +
                           std::to_string(info.device_version & 0xff) + ", resource cost " +
                           std::to_string(info.resource_cost);
        std::vector<std::string> conflicts;
        for (size_t i = 0; i < info.conflicting_devices_length; ++i) {
            // The length alone is not relied on: a null array or a null entry is skipped, and the
            // other conflicts are still shown.
            if (info.conflicting_devices != nullptr && info.conflicting_devices[i] != nullptr) {
                conflicts.push_back(info.conflicting_devices[i]);
            }
        }
        if (!conflicts.empty()) {
            line += ", conflicts with " + joined(conflicts);
        }
        std::vector<std::string> physical = physicalCameraIds(info.static_camera_characteristics);
        CameraMetadata chars;
        // Without characteristics the wrapper stays empty, so the logical camera test below runs
        // on empty metadata instead of a null pointer.
        if (info.static_camera_characteristics != nullptr) {
            chars = info.static_camera_characteristics;
        }
        // The call needs this set for its answer, but the line prints the vector, since an
        // unordered set has no defined order.
        std::unordered_set<std::string> listed;
        if (android::hardware::camera::common::helper::CameraModule::isLogicalMultiCamera(
                chars, &listed)) {
            line += ", logical multi-camera of physical cameras " + joined(physical);
        }
        std::printf("%s\n", line.c_str());
        if (characteristics && info.static_camera_characteristics != nullptr) {
            // The dump writes straight to the descriptor, past the stdio buffer. Without the flush
            // it could appear ahead of the camera's own line.
            std::fflush(stdout);
            dump_indented_camera_metadata(info.static_camera_characteristics, STDOUT_FILENO, 2, 4);
        }
    }
    std::fflush(stdout);
    return status;
}

int runVendorTags(const std::string& modulePath) {
    Provider provider;
    if (!loadProvider(provider, modulePath)) {
        return kExitFailed;
    }
    // Having no vendor tags is a valid state of a module, so it passes.
    if (provider.vendorTags() == nullptr) {
        std::printf("module %s has no vendor tags\n", provider.path().c_str());
        return kExitPassed;
    }
    std::printf("module %s: %d vendor tag(s)\n", provider.path().c_str(),
                provider.vendorTags()->getTagCount());
    // As in runList, buffered text must go out before the dump writes to the descriptor directly.
    std::fflush(stdout);
    provider.vendorTags()->dump(STDOUT_FILENO, 2, 2);
    return kExitPassed;
}

// Works through load, device, streams, session and outputs in that order. A failure in the first
// three returns at once with one failed check, while a snapshot or trace that cannot be written is
// added to the session's own report.
Report runCaptureSession(const CaptureOptions& given, int waitMs, ProgressListener& listener) {
    // Declared first and so destroyed last: log lines are still relayed while the session, the
    // device and the provider are torn down.
    ScopedLogListener logs(&listener);
    // A copy, because default streams may be filled in below and the caller's options must stay as
    // given.
    CaptureOptions options = given;
    Report report;
    report.cameraId = options.cameraId;
    report.batchSize = options.batch;
    // The trace starts before the module loads, so that its start-up sections are on it too.
    std::unique_ptr<TraceWriter> trace;
    if (!options.tracePath.empty()) {
        trace = std::make_unique<TraceWriter>();
        TraceWriter::install(trace.get());
    }
    // Declared after the trace, so the provider is destroyed while the trace writer still exists.
    Provider provider;
    std::string error;
    if (!provider.load(options.modulePath, &error)) {
        report.addCheck("Provider.LoadModule", false, error);
        return report;
    }
    listener.stage("module loaded");
    android::sp<V3_2::ICameraDevice> device = provider.device(options.cameraId, &error);
    if (device == nullptr) {
        report.addCheck("Provider.OpenDevice", false, error);
        return report;
    }
    // Defaults are derived from the camera's own characteristics, plus those of its first physical
    // camera when it has any. Streams the user gave are used untouched.
    if (options.streams.empty()) {
        camera_info_t info = {};
        provider.module()->getCameraInfo(std::stoi(options.cameraId), &info);
        std::vector<std::string> physical = physicalCameraIds(info.static_camera_characteristics);
        options.streams = defaultStreams(
            info.static_camera_characteristics,
            physical.empty() ? nullptr : provider.physicalCharacteristics(physical.front()));
        // Without a stream there is nothing to capture, so the run stops here with advice the user
        // can act on.
        if (options.streams.empty()) {
            report.addCheck("Provider.DefaultStreams", false,
                            "camera " + options.cameraId +
                                " lists no YUV output to choose default streams from; give "
                                "--stream");
            return report;
        }
    }

    // Lives outside the session's block because the session is handed only a raw pointer to it,
    // and because the picture is finished after the session has gone.
    std::unique_ptr<PngSnapshotSink> snapshot;
    if (!options.snapshotPath.empty()) {
        snapshot = std::make_unique<PngSnapshotSink>(options.snapshotPath,
                                                     firstPictureStream(options.streams));
    }
    // The trace needs these after the session is destroyed, so they are copied out of it before
    // its block ends.
    std::vector<CaptureEvent> events;
    uint32_t partialCount = 1;
    {
        CameraSession session(device, options, waitMs, listener);
        if (snapshot != nullptr) {
            session.addSink(snapshot.get());
        }
        // This replaces the report built so far, so anything added to it earlier is dropped.
        // Checks on the outputs must therefore be added after the run.
        report = session.run();
        events = session.events();
        partialCount = session.partialResultCount();
    }
    // Recording stops once the session is destroyed, so its teardown can still be traced, and
    // before the events are added and the file is written.
    TraceWriter::install(nullptr);
    if (snapshot != nullptr) {
        uint32_t frame = 0;
        bool written = snapshot->finish(&error);
        report.addCheck("Output.Snapshot", written, error);
        // The output line is added only when the file was written and a last frame is known; a
        // failed write shows up as the check alone.
        if (written && snapshot->lastFrame(&frame)) {
            report.outputs.push_back("snapshot " + options.snapshotPath + ": frame " +
                                     std::to_string(frame) + " of stream " +
                                     report.streams[firstPictureStream(options.streams)]);
        }
    }
    if (trace != nullptr) {
        // Capture events are merged in just before writing, as they are complete only after the
        // session has ended.
        trace->addCaptureEvents(events, partialCount);
        bool written = trace->write(options.tracePath, &error);
        report.addCheck("Output.Trace", written, error);
        if (written) {
            report.outputs.push_back("trace " + options.tracePath);
        }
    }
    return report;
}

// Both ways of running yield the same kind of report, so printing and the exit status below do not
// depend on where the session ran.
int runCapture(const CaptureOptions& options) {
    ProgressBar bar(STDERR_FILENO, options.verbose);
    // Seconds become whole milliseconds: 2.5 gives 2500, and anything below a millisecond is cut
    // off.
    int waitMs = static_cast<int>(options.timeoutSeconds * 1000);
    Report report;
    if (options.inProcess) {
        report = runCaptureSession(options, waitMs, bar);
    } else {
        // The child's own waits are longer than the silence the runner takes for a hang, so a
        // camera that stops answering is reported as a hang rather than as a session failure.
        ChildRunner runner(options.timeoutSeconds);
        report = runner.run(
            [&](ProgressListener& listener) {
                // With a timeout of 5 seconds the runner is given 5 seconds, while the session's
                // own waits last 10000 ms, so the runner's limit is reached first.
                return runCaptureSession(options, 2 * waitMs, listener);
            },
            bar);
        // A report that comes back without a camera id is given the requested one, so the printed
        // result still names its camera.
        if (report.cameraId.empty()) {
            report.cameraId = options.cameraId;
        }
    }
    // The bar has to leave the terminal before errors and the report are printed, or they would
    // share its line.
    bar.clear();
    for (const Check& check : report.checks) {
        // Searching backwards from position 0 makes this a prefix test. Set-up failures such as
        // "Provider.LoadModule" go to standard error as well, which keeps them visible when
        // standard output is redirected; they also stay in the report.
        if (!check.passed && check.name.rfind("Provider.", 0) == 0) {
            std::fprintf(stderr, "camhal: error: %s\n", check.detail.c_str());
        }
    }
    std::string text = options.json ? report.toJson() : report.summaryText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return report.passed() ? kExitPassed : kExitFailed;
}

}  // namespace camhal
