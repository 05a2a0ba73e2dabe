// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/commands/CaptureCommand.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tools/camhal/commands/ExitStatus.h"
#include "tools/camhal/commands/ModuleCommands.h"
#include "tools/camhal/output/PngSnapshotSink.h"
#include "tools/camhal/output/ProgressBar.h"
#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/process/ChildRunner.h"
#include "tools/camhal/report/CaptureCollector.h"
#include "tools/camhal/session/CameraClient.h"
#include "tools/camhal/session/DiagnosticRelay.h"
#include "tools/camhal/session/LogRelay.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

int firstPictureStream(const std::vector<StreamOption>& streams) {
    for (size_t i = 0; i < streams.size(); ++i) {
        if (isPictureFormat(streams[i].format)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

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
bool checkAdvertised(Provider& provider, const std::string& cameraId, const StreamOption& wanted,
                     std::string* error) {
    const std::string owner = wanted.physicalCameraId.empty() ? cameraId : wanted.physicalCameraId;
    const camera_metadata_t* chars = wanted.physicalCameraId.empty()
                                         ? provider.characteristics(cameraId)
                                         : provider.physicalCharacteristics(owner);
    if (chars == nullptr) {
        *error = "stream " + formatStreamOption(wanted) + ": " +
                 (wanted.physicalCameraId.empty()
                      ? "camera " + cameraId + " has no characteristics to check it against"
                      : "camera " + cameraId + " has no physical camera '" + owner + "'");
        return false;
    }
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
    bool frameRate = false;
    uint32_t frameRateTag = 0;
    std::map<FaultKind, uint32_t> faults;
};

bool resolveVendorTags(const CaptureOptions& options, VendorTags* tags, std::string* error) {
    android::sp<VendorTagDescriptor> descriptor =
        VendorTagDescriptor::getGlobalVendorTagDescriptor();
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
        tags->faults[fault.kind] = tag;
    }
    return true;
}

bool buildSettings(const CameraMetadata& base, const CaptureOptions& options,
                   const VendorTags& tags, uint32_t frameNumber, CameraMetadata* settings) {
    *settings = base;
    if (tags.frameRate) {
        int32_t rate = options.frameRate;
        if (settings->update(tags.frameRateTag, &rate, 1) != android::OK) {
            return false;
        }
    }
    for (const FaultOption& fault : options.faults) {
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
            result = settings->update(tag, &on, 1);
        }
        if (result != android::OK) {
            return false;
        }
    }
    return true;
}

}  // namespace

void captureBody(const CaptureOptions& given, Reporter& reporter) {
    ScopedLogListener logs(&reporter);
    CaptureOptions options = given;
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
    if (options.streams.empty()) {
        const camera_metadata_t* chars = provider.characteristics(options.cameraId);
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
        if (!checkAdvertised(provider, options.cameraId, wanted, &error)) {
            reporter.usage(error);
            return;
        }
    }
    VendorTags tags;
    if (!resolveVendorTags(options, &tags, &error)) {
        reporter.usage(error);
        return;
    }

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

    auto relay = std::make_shared<DiagnosticRelay>();
    android::sp<V3_2::ICameraDevice> device = provider.device(options.cameraId, &error, relay);
    if (device == nullptr) {
        reporter.check({"Session.Open", Outcome::kFailed, error});
        return;
    }
    const int waitMs = static_cast<int>(options.timeoutSeconds * 1000);
    std::unique_ptr<PngSnapshotSink> snapshot;
    {
        CameraClient client(device, reporter, waitMs);
        relay->attach(&client);
        client.keepEvents(trace != nullptr);
        client.setFramesWanted(options.frames);
        if (!options.snapshotPath.empty()) {
            snapshot = std::make_unique<PngSnapshotSink>(options.snapshotPath,
                                                         firstPictureStream(options.streams));
            client.addSink(snapshot.get());
        }
        if (!client.open(&error)) {
            reporter.check({"Session.Open", Outcome::kFailed, error});
            relay->attach(nullptr);
            return;
        }
        reporter.check({"Session.Open", Outcome::kPassed, ""});
        info.partialResultCount = client.partialResultCount();

        CameraMetadata base;
        Status status = client.defaultSettings(options.templateType, &base);
        if (status != Status::OK) {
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
            std::vector<std::string> physicalIds;
            for (const StreamOption& wanted : options.streams) {
                if (!wanted.physicalCameraId.empty() &&
                    std::find(physicalIds.begin(), physicalIds.end(), wanted.physicalCameraId) ==
                        physicalIds.end()) {
                    physicalIds.push_back(wanted.physicalCameraId);
                }
            }
            bool accepted = true;
            reporter.progress(0, options.frames, 0);
            for (uint32_t frame = 0; accepted && frame < options.frames; frame += options.batch) {
                const uint32_t count = std::min(options.batch, options.frames - frame);
                std::vector<CameraClient::Request> requests(count);
                for (uint32_t r = 0; r < count; ++r) {
                    if (!buildSettings(base, options, tags, frame + r, &requests[r].settings)) {
                        reporter.check(
                            {"Session.RequestsAccepted", Outcome::kFailed,
                             "frame " + std::to_string(frame + r) + ": settings cannot be built"});
                        accepted = false;
                        break;
                    }
                    for (const std::string& id : physicalIds) {
                        requests[r].physicalSettings.emplace_back(id, base);
                    }
                }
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
                client.flush();
                if (!client.waitForInFlight(waitMs)) {
                    const size_t done = client.framesCompleted();
                    reporter.check({"Process.NoHang", Outcome::kFailed,
                                    "no progress for " + secondsText(options.timeoutSeconds) +
                                        " s at stage capturing " +
                                        (done > 0 ? "after frame " +
                                                        std::to_string(client.lastCompletedFrame())
                                                  : std::string("before any frame completed")) +
                                        ", and flush did not bring back what was missing"});
                }
            }
            info.settingsThroughQueue = client.settingsBytesThroughQueue();
            info.settingsInline = client.settingsBytesInline();
            reporter.info(info);
        }
        client.close();
        relay->attach(nullptr);
        reporter.stage("closed");
        if (trace != nullptr) {
            trace->addCaptureEvents(client.keptEvents(), client.partialResultCount());
        }
    }
    TraceWriter::install(nullptr);
    if (snapshot != nullptr) {
        uint32_t frame = 0;
        const bool written = snapshot->finish(&error);
        reporter.check({"Output.Snapshot", written ? Outcome::kPassed : Outcome::kFailed,
                        written ? "" : error});
        if (written && snapshot->lastFrame(&frame)) {
            reporter.output("snapshot " + options.snapshotPath + ": frame " +
                            std::to_string(frame) + " of stream " +
                            info.streams[firstPictureStream(options.streams)]);
        }
    }
    if (trace != nullptr) {
        const bool written = trace->write(options.tracePath, &error);
        reporter.check(
            {"Output.Trace", written ? Outcome::kPassed : Outcome::kFailed, written ? "" : error});
        if (written) {
            reporter.output("trace " + options.tracePath);
        }
    }
}

int runCapture(const CaptureOptions& options) {
    ProgressBar bar(STDERR_FILENO, options.verbose);
    CaptureCollector collector(&bar);
    ChildOutcome outcome;
    const ChildOutcome* ended = nullptr;
    if (options.inProcess) {
        captureBody(options, collector);
    } else {
        // The child answers silence itself (flush, then report what is missing); only a child
        // that stays silent past that, three deadlines in all, is killed.
        ChildRunner runner(3 * options.timeoutSeconds);
        outcome =
            runner.run([&](Reporter& reporter) { captureBody(options, reporter); }, collector);
        ended = &outcome;
    }
    bar.clear();
    std::string usage;
    if (collector.usageError(&usage)) {
        return usageError(usage);
    }
    Report report = collector.finish(ended);
    if (report.cameraId.empty()) {
        report.cameraId = options.cameraId;
    }
    for (const Check& check : report.checks) {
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
