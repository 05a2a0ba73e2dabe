// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/commands/CaptureCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tools/camhal/commands/ExitStatus.h"
#include "tools/camhal/commands/ModuleCommands.h"
#include "tools/camhal/options/SetOption.h"
#include "tools/camhal/output/FrameFileSink.h"
#include "tools/camhal/output/MetadataPrinter.h"
#include "tools/camhal/output/PngSnapshotSink.h"
#include "tools/camhal/output/ProgressBar.h"
#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/process/Interrupt.h"
#include "tools/camhal/report/CaptureCollector.h"
#include "tools/camhal/session/CameraClient.h"
#include "tools/camhal/session/DiagnosticRelay.h"
#include "tools/camhal/session/LogRelay.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

// Returns the index of the first stream whose format isPictureFormat accepts, or -1 when there is
// none. captureBody needs the index both to aim the snapshot sink and to name the stream in the
// final output line.
int firstPictureStream(const std::vector<StreamOption>& streams) {
    for (size_t i = 0; i < streams.size(); ++i) {
        if (isPictureFormat(streams[i].format)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// %g drops trailing zeros, so 5.0 reads "5" and 2.5 reads "2.5", where std::to_string would give
// "5.000000".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", seconds);
    return text;
}

// The sizes as "1280x720, 640x480", or "none".
std::string sizesText(const std::vector<StreamSize>& sizes) {
    std::string text;
    for (const StreamSize& size : sizes) {
        text += (text.empty() ? "" : ", ") + std::to_string(size.width) + "x" +
                std::to_string(size.height);
    }
    return text.empty() ? "none" : text;
}

// A stream the camera (or its physical camera) does not advertise is a mistake of the user's.
// cameraChars are the camera's own characteristics (null when the module gives none).
bool checkAdvertised(Provider& provider, const std::string& cameraId,
                     const camera_metadata_t* cameraChars, const StreamOption& wanted,
                     std::string* error) {
    // owner is the camera whose size list counts: the physical camera when the stream names one,
    // otherwise the camera being opened. The error texts below name it too.
    const std::string owner = wanted.physicalCameraId.empty() ? cameraId : wanted.physicalCameraId;
    const camera_metadata_t* chars =
        wanted.physicalCameraId.empty() ? cameraChars : provider.physicalCharacteristics(owner);
    if (chars == nullptr) {
        *error = "stream " + formatStreamOption(wanted) + ": " +
                 (wanted.physicalCameraId.empty()
                      ? "camera " + cameraId + " has no characteristics to check it against"
                      : "camera " + cameraId + " has no physical camera '" + owner + "'");
        return false;
    }
    // Only an exact match of width and height for the wanted format passes. On a miss the same
    // list goes into the message, so the user sees what could be asked for instead.
    const std::vector<StreamSize> sizes = advertisedOutputSizes(chars, wanted.format);
    for (const StreamSize& size : sizes) {
        if (size.width == wanted.width && size.height == wanted.height) {
            return true;
        }
    }
    *error = "stream " + formatStreamOption(wanted) + " is not advertised by camera " + owner +
             ": for " + formatName(wanted.format) + " it lists " + sizesText(sizes);
    return false;
}

// The vendor tags the options need; a missing one is a mistake of the user's.
struct VendorTags {
    // frameRateTag holds a usable value only while frameRate is true.
    bool frameRate = false;
    uint32_t frameRateTag = 0;
    std::map<FaultKind, uint32_t> faults;
};

// Looks the tags up by name in the global vendor tag descriptor, so it has to run after the module
// is loaded. On false, error holds the text for the user and tags may be partly filled.
bool resolveVendorTags(const CaptureOptions& options, VendorTags* tags, std::string* error) {
    android::sp<VendorTagDescriptor> descriptor =
        VendorTagDescriptor::getGlobalVendorTagDescriptor();
    // A negative frame rate means none is to be set, and the lookup is then skipped. When the rate
    // was not given by the user and the module lacks the tag, the run goes on without a rate; only
    // an explicit --frame-rate makes the missing tag an error.
    tags->frameRate = options.frameRate >= 0 &&
                      CameraMetadata::getTagFromName(kFrameRateTagName, descriptor.get(),
                                                     &tags->frameRateTag) == android::OK;
    if (options.frameRateGiven && !tags->frameRate) {
        *error = std::string("--frame-rate needs the vendor tag ") + kFrameRateTagName +
                 ", which the module does not have";
        return false;
    }
    for (const FaultOption& fault : options.faults) {
        uint32_t tag = 0;
        if (CameraMetadata::getTagFromName(faultTagName(fault.kind), descriptor.get(), &tag) !=
            android::OK) {
            *error = "--inject " + formatFaultOption(fault) + " needs the vendor tag " +
                     faultTagName(fault.kind) + ", which the module does not have";
            return false;
        }
        // Every fault kind in the options gets an entry here or the function fails, which is what
        // lets buildSettings use at() without checking. Two faults of the same kind share one
        // entry.
        tags->faults[fault.kind] = tag;
    }
    return true;
}

// The settings of one request: the template's, the frame rate, the user's --set entries (which
// win over both) and the faults aimed at this frame.
bool buildSettings(const CameraMetadata& base, const CaptureOptions& options,
                   const VendorTags& tags, const std::vector<SetOption>& entries,
                   uint32_t frameNumber, CameraMetadata* settings) {
    *settings = base;
    // The order of the steps decides who wins, since a later update of the same tag replaces the
    // earlier value: template, then frame rate, then --set entries, then faults.
    if (tags.frameRate) {
        int32_t rate = options.frameRate;
        if (settings->update(tags.frameRateTag, &rate, 1) != android::OK) {
            return false;
        }
    }
    // The reason for a failed entry is dropped; the caller reports only the number of the frame
    // whose settings could not be built.
    std::string ignored;
    for (const SetOption& entry : entries) {
        if (!applySetOption(entry, settings, &ignored)) {
            return false;
        }
    }
    for (const FaultOption& fault : options.faults) {
        // A fault belongs to one frame: with a fault at frame 7, only the request built with
        // frameNumber 7 carries its tag, because settings start afresh from base for each request.
        if (fault.frameNumber != frameNumber) {
            continue;
        }
        const uint32_t tag = tags.faults.at(fault.kind);
        android::status_t result = android::OK;
        if (faultTagIsInt32(fault.kind)) {
            // The buffer faults name the index of the output buffer they hit: the first one.
            int32_t value =
                fault.kind == FaultKind::kDelay ? static_cast<int32_t>(fault.delayMs) : 0;
            result = settings->update(tag, &value, 1);
        } else {
            uint8_t on = 1;
            // Faults that are not int32 are plain byte switches, where 1 turns the fault on.
            result = settings->update(tag, &on, 1);
        }
        if (result != android::OK) {
            return false;
        }
    }
    return true;
}

// Whether path can be written, found without changing it: an existing file is opened for
// writing (not truncated), a new one is created and removed again.
bool canWrite(const std::string& path, std::string* reason) {
    // O_NONBLOCK keeps the probe from hanging on a FIFO that has no reader; open then fails at
    // once and the reason is reported.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Only a missing file leads on to the creation test. Other errors, such as a directory or a
    // lack of permission, are final answers.
    if (errno != ENOENT) {
        *reason = std::strerror(errno);
        return false;
    }
    // O_EXCL makes sure that the file removed below is the one created here: if another process
    // creates the path between the two opens, this call fails and that file is left alone.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    unlink(path.c_str());
    return true;
}

// Each frame's metadata, its partial results merged, printed once the last of them came (a
// frame whose result was lost is printed at the end, marked incomplete). Called on the result
// threads; holds only the frames whose metadata is still coming.
class MetadataPrinting {
public:
    // A count of 0 is raised to 1, so that partials.size() can reach partialCount and frames are
    // printed as they complete.
    MetadataPrinting(Reporter& reporter, uint32_t partialResultCount)
        : reporter(reporter), partialCount(std::max<uint32_t>(partialResultCount, 1)) {}

    void add(uint32_t frameNumber, uint32_t partialResult, const camera_metadata_t* metadata,
             const std::vector<std::pair<std::string, const camera_metadata_t*>>& physical) {
        // The lock is held while printing as well, so the texts of two frames finished on
        // different threads reach the reporter one after the other.
        std::lock_guard<std::mutex> guard(lock);
        Pending& frame = pending[frameNumber];
        // A failed merge does not drop the frame. It is remembered and shown in the heading, and
        // whatever did merge is still printed.
        if (!mergePartialResult(&frame.logical, metadata)) {
            frame.mergeFailed = true;
        }
        for (const auto& [id, entries] : physical) {
            if (!mergePartialResult(&frame.physical[id], entries)) {
                frame.mergeFailed = true;
            }
        }
        // The partial numbers are kept in a set, so a repeated one does not count twice, and
        // numbers outside 1 to partialCount do not count at all, though their entries are merged.
        // With partialCount 3, results 1, 2, 2 leave the frame pending at two; result 3 then
        // prints it.
        if (partialResult >= 1 && partialResult <= partialCount) {
            frame.partials.insert(partialResult);
        }
        if (frame.partials.size() == partialCount) {
            reporter.print(text(frameNumber, frame));
            pending.erase(frameNumber);
        }
    }

    /** Prints the frames whose metadata never became whole. */
    void finish() {
        // Frames come out in ascending order because pending is a map keyed by frame number.
        // captureBody calls this after the client is closed.
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [frameNumber, frame] : pending) {
            reporter.print(text(frameNumber, frame));
        }
        pending.clear();
    }

private:
    struct Pending {
        MetadataBuffer logical;
        std::map<std::string, MetadataBuffer> physical;
        std::set<uint32_t> partials;
        bool mergeFailed = false;
    };

    // Builds one string with embedded line breaks, so a frame reaches the reporter in a single
    // print call. A frame that got one of three parts is headed "frame 4 metadata (incomplete: 1
    // of 3 partial results):".
    std::string text(uint32_t frameNumber, const Pending& frame) const {
        std::string out = "frame " + std::to_string(frameNumber) + " metadata";
        if (frame.partials.size() < partialCount) {
            out += " (incomplete: " + std::to_string(frame.partials.size()) + " of " +
                   std::to_string(partialCount) + " partial results)";
        }
        if (frame.mergeFailed) {
            out += " (some entries could not be merged)";
        }
        out += ":";
        for (const std::string& line : metadataLines(frame.logical.get())) {
            out += "\n  " + line;
        }
        for (const auto& [id, entries] : frame.physical) {
            out += "\n  physical camera " + id + ":";
            for (const std::string& line : metadataLines(entries.get())) {
                out += "\n    " + line;
            }
        }
        return out;
    }

    // Held by reference, so the reporter must outlive this object.
    Reporter& reporter;
    const uint32_t partialCount;
    // Guards pending, which result threads and finish() both touch.
    std::mutex lock;
    std::map<uint32_t, Pending> pending;
};

}  // namespace

// Runs one whole capture: load, check the options against the camera, open, configure, submit,
// drain, close, then finish the outputs. It returns nothing; whatever happens goes to the
// reporter, with usage() for mistakes of the user and check() for named results. runCapture calls
// it either directly or inside a child process.
void captureBody(const CaptureOptions& given, Reporter& reporter) {
    ScopedLogListener logs(&reporter);
    // A copy is needed because default streams may be filled in below, and the later steps read
    // them from options.
    CaptureOptions options = given;
    // Zero frames stands for no limit: the submit loop then ends on an interrupt or a failed
    // request instead of on a count.
    const bool untilInterrupted = options.frames == 0;
    if (untilInterrupted) {
        Interrupt::enable();
    }
    // The trace starts before the module loads, so that its start-up sections are on it too.
    std::unique_ptr<TraceWriter> trace;
    if (!options.tracePath.empty()) {
        trace = std::make_unique<TraceWriter>();
        TraceWriter::install(trace.get());
    }
    Provider provider;
    if (!loadModule(provider, options.modulePath, reporter)) {
        TraceWriter::install(nullptr);
        return;
    }
    reporter.stage("opening");
    std::string error;
    if (!provider.hasCamera(options.cameraId, &error)) {
        reporter.usage(error);
        return;
    }
    // The camera exists, so information it cannot give is the HAL's failure, not a camera that
    // advertises nothing.
    camera_info_t cameraInfo = {};
    if (const int status = provider.cameraInfo(options.cameraId, &cameraInfo); status != 0) {
        reporter.check({"Module.CameraInfo", Outcome::kFailed,
                        "camera " + options.cameraId + ": get_camera_info answered " +
                            std::to_string(status)});
        TraceWriter::install(nullptr);
        return;
    }
    const camera_metadata_t* chars = cameraInfo.static_camera_characteristics;
    // Defaults are chosen from the camera's characteristics and, if it has physical cameras, those
    // of the first one. They then pass through the same advertised-size check as streams given by
    // the user.
    if (options.streams.empty()) {
        std::vector<std::string> physical = physicalCameraIds(chars);
        options.streams = defaultStreams(
            chars, physical.empty() ? nullptr : provider.physicalCharacteristics(physical.front()));
        if (options.streams.empty()) {
            reporter.usage("camera " + options.cameraId +
                           " advertises no YUV output to choose default streams from; give "
                           "--stream");
            return;
        }
    }
    for (const StreamOption& wanted : options.streams) {
        if (!checkAdvertised(provider, options.cameraId, chars, wanted, &error)) {
            reporter.usage(error);
            return;
        }
    }
    VendorTags tags;
    if (!resolveVendorTags(options, &tags, &error)) {
        reporter.usage(error);
        return;
    }
    // Tag names are read once the module's vendor tags are known.
    std::vector<SetOption> entries;
    for (const std::string& text : options.settings) {
        SetOption entry;
        if (!parseSetOption(text, &entry, &error)) {
            reporter.usage(error);
            return;
        }
        entries.push_back(std::move(entry));
    }
    const int pictureStream = firstPictureStream(options.streams);
    // This check is what keeps pictureStream from being -1 wherever it is used as an index later,
    // since those uses happen only when a snapshot was asked for.
    if (!options.snapshotPath.empty() && pictureStream < 0) {
        reporter.usage("--snapshot writes the first yuv or impl stream, and none is asked for");
        return;
    }
    for (uint32_t index : options.outputStreams) {
        // Indices count from 0: with two streams, 0 and 1 are accepted and 2 is refused.
        if (index >= options.streams.size()) {
            reporter.usage("--output-stream " + std::to_string(index) + ": there are only " +
                           std::to_string(options.streams.size()) + " stream(s), from 0");
            return;
        }
    }
    // The trace goes to its file as the frames come.
    if (trace != nullptr && !trace->open(options.tracePath, &error)) {
        TraceWriter::install(nullptr);
        reporter.usage("--trace " + options.tracePath + ": cannot be written");
        return;
    }

    // Reported twice: once when the streams are configured, and again after the capture, when the
    // settings byte counts are known.
    SessionInfo info;
    info.cameraId = options.cameraId;
    for (const StreamOption& wanted : options.streams) {
        info.streams.push_back(formatStreamOption(wanted));
    }
    info.batch = options.batch;
    info.framesWanted = options.frames;
    for (const FaultOption& fault : options.faults) {
        info.faults.push_back(formatFaultOption(fault));
    }

    // The relay comes before the device because the device is given it, while the client that is
    // to receive from it needs the device first. attach() closes that circle once the client
    // exists.
    auto relay = std::make_shared<DiagnosticRelay>();
    android::sp<V3_2::ICameraDevice> device = provider.device(options.cameraId, &error, relay);
    if (device == nullptr) {
        reporter.check({"Session.Open", Outcome::kFailed, error});
        return;
    }
    // The deadline in whole milliseconds: 2.5 seconds becomes 2500.
    const int waitMs = static_cast<int>(options.timeoutSeconds * 1000);
    // These three are declared outside the client's block because the client is handed raw
    // pointers to the sinks and a callback that uses printing. They must outlive it, and the sinks
    // are finished only after it is gone.
    std::unique_ptr<PngSnapshotSink> snapshot;
    std::unique_ptr<FrameFileSink> files;
    std::unique_ptr<MetadataPrinting> printing;
    {
        CameraClient client(device, reporter, waitMs);
        relay->attach(&client);
        client.setTrace(trace.get());
        client.setFramesWanted(options.frames);
        if (!options.snapshotPath.empty()) {
            snapshot = std::make_unique<PngSnapshotSink>(options.snapshotPath, pictureStream);
            client.addSink(snapshot.get());
        }
        if (!options.outputDir.empty()) {
            files = std::make_unique<FrameFileSink>(
                options.outputDir,
                std::set<int32_t>(options.outputStreams.begin(), options.outputStreams.end()));
            client.addSink(files.get());
        }
        if (!client.open(&error)) {
            reporter.check({"Session.Open", Outcome::kFailed, error});
            relay->attach(nullptr);
            return;
        }
        reporter.check({"Session.Open", Outcome::kPassed, ""});
        // The number of partial results is read only after open() has succeeded, and
        // MetadataPrinting needs it to tell when a frame is whole. That is why the inspector is
        // set here and not beside the sinks.
        info.partialResultCount = client.partialResultCount();
        if (options.printMetadata) {
            printing = std::make_unique<MetadataPrinting>(reporter, info.partialResultCount);
            client.setMetadataInspector(
                [&printing](
                    uint32_t frameNumber, uint32_t partialResult, const camera_metadata_t* metadata,
                    const std::vector<std::pair<std::string, const camera_metadata_t*>>& physical) {
                    printing->add(frameNumber, partialResult, metadata, physical);
                });
        }

        CameraMetadata base;
        // The template is fetched once and copied into each request by buildSettings, so base
        // itself stays unchanged for the whole run.
        Status status = client.defaultSettings(options.templateType, &base);
        if (status != Status::OK) {
            // Template types count from 1 while the name list counts from 0, hence the
            // subtraction.
            reporter.check({"Session.ConfigureStreams", Outcome::kFailed,
                            "constructDefaultRequestSettings(" +
                                templateNames()[options.templateType - 1] + ") answered " +
                                statusText(status)});
        } else if ((status = client.configure(options.streams, 0, nullptr, options.batch,
                                              &error)) != Status::OK) {
            reporter.check({"Session.ConfigureStreams", Outcome::kFailed, error});
        } else {
            reporter.check({"Session.ConfigureStreams", Outcome::kPassed, ""});
            reporter.info(info);
            // Several streams may name the same physical camera, but each id is kept once, so that
            // a request carries one settings entry per physical camera.
            std::vector<std::string> physicalIds;
            for (const StreamOption& wanted : options.streams) {
                if (!wanted.physicalCameraId.empty() &&
                    std::find(physicalIds.begin(), physicalIds.end(), wanted.physicalCameraId) ==
                        physicalIds.end()) {
                    physicalIds.push_back(wanted.physicalCameraId);
                }
            }
            // Turns false at the first request that cannot be built or is refused. That stops the
            // submit loop but not the waiting and closing after it.
            bool accepted = true;
            reporter.progress(0, options.frames, 0);
            // Until interrupted, the signal is looked at between calls; what was sent by then is
            // waited for, flushed and closed as in a counted run.
            for (uint32_t frame = 0;
                 accepted && (untilInterrupted ? !Interrupt::requested() : frame < options.frames);
                 frame += options.batch) {
                // The last batch of a counted run may be short: 10 frames in batches of 4 go out
                // as 4, 4 and 2, starting at frames 0, 4 and 8. frames - frame cannot wrap here,
                // because the loop condition has just checked that frame is below frames.
                const uint32_t count = untilInterrupted
                                           ? options.batch
                                           : std::min(options.batch, options.frames - frame);
                std::vector<CameraClient::Request> requests(count);
                for (uint32_t r = 0; r < count; ++r) {
                    if (!buildSettings(base, options, tags, entries, frame + r,
                                       &requests[r].settings)) {
                        reporter.check(
                            {"Session.RequestsAccepted", Outcome::kFailed,
                             "frame " + std::to_string(frame + r) + ": settings cannot be built"});
                        accepted = false;
                        // Leaves only the inner loop. With accepted false the submit below is
                        // skipped, so a partly built batch is never sent.
                        break;
                    }
                    for (const std::string& id : physicalIds) {
                        // Physical cameras get the plain template; the frame rate, the --set
                        // entries and the faults go into the request's main settings only.
                        requests[r].physicalSettings.emplace_back(id, base);
                    }
                }
                // Required by submit() but not read here; the returned status alone decides
                // whether the run goes on.
                uint32_t processed = 0;
                if (accepted &&
                    client.submit(frame, std::move(requests), &processed, &error) != Status::OK) {
                    reporter.check({"Session.RequestsAccepted", Outcome::kFailed, error});
                    accepted = false;
                }
            }
            if (accepted) {
                reporter.check({"Session.RequestsAccepted", Outcome::kPassed, ""});
            }
            // Silence is answered here first: after the deadline without progress, flush asks
            // back what the camera holds; what is still missing a deadline later fails its rule.
            if (!client.waitForInFlight(waitMs)) {
                // A flush that answers an error but brings everything back leaves no rule
                // broken: what came back is what the verdict judges (`camhal check` judges
                // flush itself).
                const Status flushed = client.flush();
                // The second wait has the same deadline as the first. The status of flush is used
                // only to word the message if this wait fails too.
                if (!client.waitForInFlight(waitMs)) {
                    // Without a completed frame there is no last frame number to name, so the
                    // message says so instead.
                    const size_t done = client.framesCompleted();
                    reporter.check(
                        {"Process.NoHang", Outcome::kFailed,
                         "no progress for " + secondsText(options.timeoutSeconds) +
                             " s at stage capturing " +
                             (done > 0
                                  ? "after frame " + std::to_string(client.lastCompletedFrame())
                                  : std::string("before any frame completed")) +
                             ", and flush " +
                             (flushed == Status::OK ? std::string()
                                                    : "answered " + statusText(flushed) + " and ") +
                             "did not bring back what was missing"});
                }
            }
            // Read after the drain, so the counts cover all that was submitted.
            info.settingsThroughQueue = client.settingsBytesThroughQueue();
            info.settingsInline = client.settingsBytesInline();
            reporter.info(info);
        }
        // Every path past a successful open() comes through here, including a failed template,
        // configuration or request.
        client.close();
        // Detached while the client still exists. It is destroyed at the end of this block, and
        // the relay, which is shared with the device, can live longer.
        relay->attach(nullptr);
        reporter.stage("closed");
        if (printing != nullptr) {
            // Called only after close(), so that frames whose results were still arriving had
            // their chance to become whole and are not reported as incomplete too early.
            printing->finish();
        }
    }
    TraceWriter::install(nullptr);
    if (files != nullptr) {
        // finish() comes before the counters are read, so the numbers describe the completed
        // output.
        const bool written = files->finish(&error);
        reporter.check(
            {"Output.Frames", written ? Outcome::kPassed : Outcome::kFailed, written ? "" : error});
        std::string counts =
            "frames " + options.outputDir + ": " + std::to_string(files->filesWritten()) + " files";
        // Skipped frames and frames that could not be written are counted apart, and each part is
        // added to the line only when it is not zero.
        if (files->framesSkipped() > 0) {
            counts += ", " + std::to_string(files->framesSkipped()) +
                      " frames skipped (the disk was slower than the camera)";
        }
        if (files->framesUnwritable() > 0) {
            counts += ", " + std::to_string(files->framesUnwritable()) + " frames not written (" +
                      files->firstError() + ")";
        }
        reporter.output(counts);
    }
    if (snapshot != nullptr) {
        uint32_t frame = 0;
        const bool written = snapshot->finish(&error);
        reporter.check({"Output.Snapshot", written ? Outcome::kPassed : Outcome::kFailed,
                        written ? "" : error});
        // The line is printed only if the file was written and the sink can name the frame it
        // holds. info.streams has the same order as options.streams, so pictureStream fits both.
        if (written && snapshot->lastFrame(&frame)) {
            reporter.output("snapshot " + options.snapshotPath + ": frame " +
                            std::to_string(frame) + " of stream " + info.streams[pictureStream]);
        }
    }
    if (trace != nullptr) {
        const bool written = trace->finish(&error);
        reporter.check(
            {"Output.Trace", written ? Outcome::kPassed : Outcome::kFailed, written ? "" : error});
        if (written) {
            reporter.output("trace " + options.tracePath);
        }
    }
}

// Tries the output paths, runs the capture in this process or in a child, and turns what the
// collector gathered into a report and an exit status.
int runCapture(const CaptureOptions& options) {
    // Outputs are tried before anything runs: a path that cannot be written is the user's
    // mistake, and should not cost a whole run to find.
    std::string reason;
    if (!options.snapshotPath.empty() && !canWrite(options.snapshotPath, &reason)) {
        return usageError("--snapshot " + options.snapshotPath + ": cannot be written: " + reason);
    }
    if (!options.tracePath.empty() && !canWrite(options.tracePath, &reason)) {
        return usageError("--trace " + options.tracePath + ": cannot be written: " + reason);
    }
    if (!options.outputDir.empty() && !FrameFileSink::ready(options.outputDir, &reason)) {
        return usageError("--output " + reason);
    }
    // Progress goes to stderr, which leaves stdout to the report alone, so that JSON output can be
    // piped.
    ProgressBar bar(STDERR_FILENO, options.verbose);
    CaptureCollector collector(&bar);
    ChildOutcome outcome;
    // Stays null for an in-process run, where no child's end can be judged. Otherwise it points to
    // outcome, which is declared at this level so that it is still alive when the report is made.
    const ChildOutcome* ended = nullptr;
    if (options.inProcess) {
        captureBody(options, collector);
    } else {
        // The child answers silence itself (flush, then report what is missing); only a child
        // that stays silent past that, three deadlines in all, is killed.
        ChildRunner runner(3 * options.timeoutSeconds);
        if (options.frames == 0) {
            // The parent stays to report; the child stops its capture when told.
            Interrupt::enable();
            runner.forwardInterrupts(true);
        }
        // The body talks to the Reporter that the runner passes in, and the collector in this
        // process receives what was reported.
        outcome =
            runner.run([&](Reporter& reporter) { captureBody(options, reporter); }, collector);
        ended = &outcome;
    }
    bar.clear();
    std::string usage;
    // A mistake of the user found during the run takes precedence: the usage error is returned and
    // no report is printed.
    if (collector.usageError(&usage)) {
        return usageError(usage);
    }
    Report report = collector.finish(ended);
    // A run that failed before the session information was reported has no camera id, so the
    // requested one is filled in.
    if (report.cameraId.empty()) {
        report.cameraId = options.cameraId;
    }
    for (const Check& check : report.checks) {
        // rfind with position 0 tests for the prefix only. Failed Provider checks are repeated on
        // stderr, where they are seen even if stdout is redirected.
        if (check.failed() && check.name.rfind("Provider.", 0) == 0) {
            std::fprintf(stderr, "camhal: error: %s\n", check.detail.c_str());
        }
    }
    const std::string text = options.json ? report.toJson() : report.summaryText();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return report.passed() ? kExitPassed : kExitFailed;
}

}  // namespace camhal
