// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/stress/StepRunner.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tools/camhal/checks/ResultKeyRule.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/commands/ModuleCommands.h"
#include "tools/camhal/session/CameraClient.h"
#include "tools/camhal/session/DiagnosticRelay.h"
#include "tools/camhal/session/LogRelay.h"
#include "tools/camhal/session/Provider.h"
#include "tools/camhal/session/StreamDefaults.h"
#include "tools/camhal/stress/CameraModel.h"

namespace camhal {
namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

// Drives a camera module in the session process, either to probe what a camera offers or to run a
// list of stress steps on it. Both entry points load the module and read the camera's
// characteristics before they open a session. In a stress run a Runner takes one step at a time:
// configuring sets the streams and the size of a call, and captures then depend on both. The frame
// counter carries on over reopened sessions, while the configuration and the cached templates
// start again. Output lines are written before the action they announce, so that the reader can
// judge the events that follow.
constexpr uint32_t kTemplateCount = 6;

std::string line(const char* word, size_t step) {
    return std::string(word) + " " + std::to_string(step);
}

// The vendor tag of each fault the module has.
std::map<FaultKind, uint32_t> faultTags() {
    // Each kind is looked up by its tag name in the global descriptor, so the map holds only the
    // kinds this module defines. Without a descriptor it stays empty, and captures then carry no
    // faults.
    std::map<FaultKind, uint32_t> tags;
    android::sp<VendorTagDescriptor> descriptor =
        VendorTagDescriptor::getGlobalVendorTagDescriptor();
    for (FaultKind kind :
         {FaultKind::kDropBuffer, FaultKind::kFailRequest, FaultKind::kFailResult,
          FaultKind::kReversePartials, FaultKind::kLoseBuffer, FaultKind::kDuplicateBuffer,
          FaultKind::kLateShutter, FaultKind::kBadPartial}) {
        uint32_t tag = 0;
        if (descriptor != nullptr &&
            CameraMetadata::getTagFromName(faultTagName(kind), descriptor.get(), &tag) ==
                android::OK) {
            tags[kind] = tag;
        }
    }
    return tags;
}

// One session process's run of steps.
class Runner {
public:
    // Keeps references to target, provider and reporter, which must outlive the runner. The
    // timeout is cut to whole milliseconds: 2 seconds give a waitMs of 2000.
    Runner(const StressTarget& target, Provider& provider, const camera_metadata_t* chars,
           Reporter& reporter)
        : target(target),
          provider(provider),
          reporter(reporter),
          waitMs(static_cast<int>(target.timeoutSeconds * 1000)),
          resultKeys(chars, provider),
          tags(faultTags()) {}

    // Does nothing when the session is already closed. After an early end, such as a stuck step,
    // it closes without waiting a further deadline for frames that did not come back.
    ~Runner() { (void)closeSession(false); }

    // False when the device or the session does not open (after a failed check).
    [[nodiscard]] bool openSession() {
        std::string error;
        // The device and its relay are fetched once and serve every later session; a reopen only
        // makes a new client on them.
        if (device == nullptr) {
            relay = std::make_shared<DiagnosticRelay>();
            device = provider.device(target.cameraId, &error, relay);
            if (device == nullptr) {
                reporter.check({"Session.Open", Outcome::kFailed, error});
                return false;
            }
        }
        client = std::make_unique<CameraClient>(device, reporter, waitMs);
        // Attached before open, so that the relay already points at this client while the session
        // is being opened.
        relay->attach(client.get());
        if (!client->open(&error)) {
            reporter.check({"Session.Open", Outcome::kFailed, error});
            return false;
        }
        client->setMetadataInspector(
            [this](uint32_t frameNumber, uint32_t partialResult, const camera_metadata_t* metadata,
                   const std::vector<std::pair<std::string, const camera_metadata_t*>>& physical) {
                // The lock keeps resultKeys consistent should results arrive on more than one
                // thread at once.
                std::lock_guard<std::mutex> guard(keysLock);
                if (!resultKeys.listsKeys()) {
                    return;
                }
                for (const std::string& breach :
                     resultKeys.add(frameNumber, partialResult, metadata, physical)) {
                    reporter.check({"Capture.ResultKeysListed", Outcome::kFailed, breach});
                }
            });
        // A new session has no streams yet, so captures are skipped until a configure step
        // succeeds, and templates are asked of the new session again. nextFrame is deliberately
        // left alone: frame numbers go on rising over a reopen.
        configured = false;
        templates.clear();
        SessionInfo info;
        info.cameraId = target.cameraId;
        info.partialResultCount = client->partialResultCount();
        reporter.info(info);
        reporter.output(stressline::kSession);
        return true;
    }

    // Closes the session; false when frames are still in flight after it (waited for when
    // wait is set: what close returns may still be on its way).
    [[nodiscard]] bool closeSession(bool wait = true) {
        if (client == nullptr) {
            return true;
        }
        // Written before close, because closing may return frames as errors and the judge must
        // know by then that a flush is starting. currentStep stands in for the index this method
        // is not given.
        reporter.output(line(stressline::kFlush, currentStep));
        client->close();
        // Without wait this only looks at the count at this moment, so frames still on their way
        // back make it false.
        const bool drained = wait ? client->waitForInFlight(waitMs) : client->inFlight() == 0;
        // The relay holds a plain pointer to the client and lives on with the device, so it has to
        // let go before the client is destroyed.
        relay->attach(nullptr);
        client.reset();
        return drained;
    }

    // Runs one step; false when the run must end there.
    bool run(const Step& step, size_t index) {
        currentStep = index;
        reporter.output(line(stressline::kStep, index));
        switch (step.kind) {
            case StepKind::kConfigure:
                // Streams change only when nothing is in flight. If the wait fails, the
                // configuration is not tried and the run ends.
                return waitIdle(index) && configure(step, index);
            case StepKind::kCapture:
                return capture(step, index);
            case StepKind::kWait:
                return waitIdle(index);
            case StepKind::kFlush: {
                reporter.output(line(stressline::kFlush, index));
                // A refused flush fails its check but does not end the run by itself; the wait
                // after it decides that.
                const Status status = client->flush();
                if (status != Status::OK) {
                    reporter.check({"Session.Flush", Outcome::kFailed,
                                    "step " + std::to_string(index) + ": flush answered " +
                                        statusText(status)});
                }
                return waitIdle(index);
            }
            case StepKind::kReopen:
                // A session that did not drain ends the run here, before a new one is opened on
                // the same device.
                if (!closeSession()) {
                    reporter.output(line(stressline::kStuck, index));
                    return false;
                }
                return openSession();
            case StepKind::kRestart:
                return true;  // the tool starts a new process for the steps after it
        }
        return true;
    }

    // Waits for what is in flight, flushing once after the deadline of silence; false (after a
    // "stuck" line) when even that did not bring everything back.
    bool waitIdle(size_t index) {
        if (client->waitForInFlight(waitMs)) {
            return true;
        }
        // The line comes before the flush, so that errors for the frames it cuts short are
        // expected ones.
        reporter.output(line(stressline::kFlush, index));
        (void)client->flush();
        if (client->waitForInFlight(waitMs)) {
            return true;
        }
        reporter.output(line(stressline::kStuck, index));
        return false;
    }

private:
    bool configure(const Step& step, size_t index) {
        std::string error;
        V3_4::HalStreamConfiguration answer;
        const Status status = client->configure(
            step.streams, step.highSpeed ? kConstrainedHighSpeedMode : kNormalMode, nullptr, 1,
            &error, &answer);
        // A refused configuration is a failed check and not the end of the run. configured stays
        // false, and the captures after it are skipped until another configuration succeeds.
        configured = status == Status::OK;
        if (!configured) {
            reporter.check({"Session.ConfigureStreams", Outcome::kFailed,
                            "step " + std::to_string(index) + ": " + error});
            return true;
        }
        // A call takes no more requests than every stream has buffers for.
        callLimit = kMostBuffersPerCall;
        // The stream with the fewest buffers decides. With streams that hold 8 and 4, the limit
        // goes from 16 to 8 and then to 4.
        for (size_t s = 0; s < step.streams.size(); ++s) {
            callLimit = std::min(callLimit, buffersHeld(answer, client->streamId(s)));
        }
        return true;
    }

    // Prepares all the requests of the step first, faults included, and then sends them in one or
    // more calls. It returns true on every path: a refusal is reported as a failed check, and the
    // run goes on with the next step.
    bool capture(const Step& step, size_t index) {
        // A script shrunk or edited may name streams its configuration no longer has.
        const size_t streams = client->configuredStreams().size();
        // Only the last index is compared, which relies on streamsUsed being in increasing order.
        // With two streams, a step that uses 0 and 2 is skipped, since 2 is not below 2.
        if (!configured || (!step.streamsUsed.empty() && step.streamsUsed.back() >= streams)) {
            reporter.output(line(stressline::kSkip, index));
            return true;
        }
        // A template is built once per session and then reused. A refused one is not stored, so
        // the next capture that names it asks again.
        auto found = templates.find(step.templateType);
        if (found == templates.end()) {
            CameraMetadata settings;
            const Status status = client->defaultSettings(step.templateType, &settings);
            if (status != Status::OK) {
                reporter.check(
                    {"Session.DefaultSettings", Outcome::kFailed,
                     "step " + std::to_string(index) + ": constructDefaultRequestSettings(" +
                         templateText(step.templateType) + ") answered " + statusText(status)});
                return true;
            }
            // As fast as the camera makes frames (a module without the tag, at its own rate).
            (void)setVendorFrameRate(&settings, 0);
            found = templates.emplace(step.templateType, std::move(settings)).first;
        }
        // Works on a copy, so that the settings of this step do not leak into the cached template
        // and from there into later steps.
        CameraMetadata settings = found->second;
        std::string error;
        for (const SetOption& entry : step.settings) {
            // One option that cannot be applied drops the whole step, before any frame number is
            // used up.
            if (!applySetOption(entry, &settings, &error)) {
                reporter.check({"Session.RequestsAccepted", Outcome::kFailed,
                                "step " + std::to_string(index) + ": " + error});
                return true;
            }
        }
        std::vector<CameraClient::Request> requests;
        std::vector<FaultOption> faults;
        for (uint32_t r = 0; r < step.requests; ++r) {
            CameraMetadata request = settings;
            for (const FaultOption& fault : step.faults) {
                // A fault names its request by position within the step, counted from 0. Kinds the
                // module has no tag for are left out without a report.
                if (fault.frameNumber != r || tags.count(fault.kind) == 0) {
                    continue;
                }
                // The buffer faults hit the request's first buffer; the others are flags.
                const uint32_t tag = tags.at(fault.kind);
                int32_t first = 0;
                uint8_t on = 1;
                const android::status_t set = faultTagIsInt32(fault.kind)
                                                  ? request.update(tag, &first, 1)
                                                  : request.update(tag, &on, 1);
                // Only a fault that really went into the settings is announced, as the tool would
                // otherwise wait for one that cannot happen. The position becomes a frame number
                // here: with nextFrame at 40, a fault on request 2 is announced for frame 42. This
                // holds because nextFrame does not move until the sending loop below.
                if (set == android::OK) {
                    FaultOption announced = fault;
                    announced.frameNumber = nextFrame + r;
                    faults.push_back(announced);
                }
            }
            std::vector<CameraClient::Request> made =
                makeRequests(*client, request, 1, step.streamsUsed);
            requests.push_back(std::move(made.front()));
        }
        // The lower bound of 1 matters: with a step of 0 the loop below would never advance. Ten
        // requests with a limit of 4 go out as calls of 4, 4 and 2; without batch each request is
        // a call of its own.
        const uint32_t perCall = step.batch ? std::max<uint32_t>(callLimit, 1) : 1;
        for (uint32_t sent = 0; sent < step.requests; sent += perCall) {
            const uint32_t count = std::min(perCall, step.requests - sent);
            const uint32_t first = nextFrame;
            // Advanced before the call is submitted, so the numbers of a refused call are not used
            // again.
            nextFrame += count;
            SessionInfo info;
            info.cameraId = target.cameraId;
            info.partialResultCount = client->partialResultCount();
            for (const FaultOption& fault : faults) {
                // Each call announces just the faults within its own range of frames, right before
                // it is sent.
                if (fault.frameNumber >= first && fault.frameNumber < first + count) {
                    info.faults.push_back(formatFaultOption(fault));
                }
            }
            if (!info.faults.empty()) {
                reporter.info(info);
            }
            // Moves the requests out of the vector. Each one belongs to exactly one call, so none
            // is read again after the move.
            std::vector<CameraClient::Request> call(
                std::make_move_iterator(requests.begin() + sent),
                std::make_move_iterator(requests.begin() + sent + count));
            // The target counts everything sent so far plus this call: 30 frames completed, 5 in
            // flight and 4 new ones make 39.
            client->setFramesWanted(client->framesCompleted() + client->inFlight() + count);
            uint32_t processed = 0;
            // A refused call also drops the calls of this step that were still to come.
            if (client->submit(first, std::move(call), &processed, &error) != Status::OK) {
                reporter.check({"Session.RequestsAccepted", Outcome::kFailed,
                                "step " + std::to_string(index) + ": " + error});
                return true;
            }
        }
        return true;
    }

    // Starting value of callLimit in configure, and so its upper bound however many buffers the
    // streams hold.
    static constexpr uint32_t kMostBuffersPerCall = 16;

    const StressTarget& target;
    Provider& provider;
    Reporter& reporter;
    const int waitMs;
    // Guards resultKeys, which the metadata inspector uses.
    std::mutex keysLock;
    CameraResultKeys resultKeys;
    std::map<FaultKind, uint32_t> tags;
    android::sp<V3_2::ICameraDevice> device;
    std::shared_ptr<DiagnosticRelay> relay;
    std::unique_ptr<CameraClient> client;
    bool configured = false;
    // Requests per batched call, set by the last configuration that succeeded.
    uint32_t callLimit = 1;
    // Number of the next request to send; it starts at 0 and is never reset within a run.
    uint32_t nextFrame = 0;
    size_t currentStep = 0;
    std::map<uint32_t, CameraMetadata> templates;
};

// The camera's characteristics, after a usage report or a failed check when there are none.
const camera_metadata_t* cameraCharacteristics(Provider& provider, const std::string& cameraId,
                                               Reporter& reporter) {
    std::string error;
    // Asked first, so that an unknown camera is reported as a usage mistake and not as a failure
    // of the module.
    if (!provider.hasCamera(cameraId, &error)) {
        reporter.usage(error);
        return nullptr;
    }
    camera_info_t info = {};
    if (const int status = provider.cameraInfo(cameraId, &info); status != 0) {
        reporter.check(
            {"Module.CameraInfo", Outcome::kFailed,
             "camera " + cameraId + ": get_camera_info answered " + std::to_string(status)});
        return nullptr;
    }
    if (info.static_camera_characteristics == nullptr) {
        reporter.check({"Module.CameraInfo", Outcome::kFailed,
                        "camera " + cameraId + ": get_camera_info gave no characteristics"});
    }
    return info.static_camera_characteristics;
}

}  // namespace

void probeCamera(const StressTarget& target, Reporter& reporter) {
    // Declared before the provider, so it is in place while the module loads and goes away only
    // after the provider does.
    ScopedLogListener logs(&reporter);
    Provider provider;
    if (!loadModule(provider, target.modulePath, reporter)) {
        return;
    }
    reporter.stage("probing");
    const camera_metadata_t* chars = cameraCharacteristics(provider, target.cameraId, reporter);
    if (chars == nullptr) {
        return;
    }
    CameraModel model;
    model.cameraId = target.cameraId;
    std::map<std::string, const camera_metadata_t*> physical;
    for (const std::string& id : physicalCameraIds(chars)) {
        physical[id] = provider.physicalCharacteristics(id);
    }
    modelFromCharacteristics(chars, physical, &model);
    for (const auto& [kind, tag] : faultTags()) {
        (void)tag;
        model.faults.push_back(kind);
    }
    // The templates that build, asked of a session of their own.
    auto relay = std::make_shared<DiagnosticRelay>();
    std::string error;
    android::sp<V3_2::ICameraDevice> device = provider.device(target.cameraId, &error, relay);
    if (device == nullptr) {
        reporter.check({"Session.Open", Outcome::kFailed, error});
        return;
    }
    CameraClient client(device, reporter, static_cast<int>(target.timeoutSeconds * 1000));
    relay->attach(&client);
    if (!client.open(&error)) {
        reporter.check({"Session.Open", Outcome::kFailed, error});
        relay->attach(nullptr);
        return;
    }
    // Tries templates 1 to 6. A refusal is no failure here; the template is just left out of the
    // model.
    for (uint32_t templateType = 1; templateType <= kTemplateCount; ++templateType) {
        CameraMetadata settings;
        if (client.defaultSettings(templateType, &settings) == Status::OK) {
            model.templates.push_back(templateType);
        }
    }
    client.close();
    // The client is destroyed before the relay when this function returns, so the relay must not
    // point at it any more.
    relay->attach(nullptr);
    // Reached only when every stage before it worked; an early return leaves the run without a
    // model line.
    reporter.output(std::string(stressline::kModel) + " " + modelToJson(model));
}

void runStressSteps(const StressTarget& target, const std::vector<Step>& steps, size_t firstStep,
                    Reporter& reporter) {
    ScopedLogListener logs(&reporter);
    Provider provider;
    if (!loadModule(provider, target.modulePath, reporter)) {
        return;
    }
    const camera_metadata_t* chars = cameraCharacteristics(provider, target.cameraId, reporter);
    if (chars == nullptr) {
        return;
    }
    // Declared after the provider, so its destructor closes a session left open while the provider
    // still exists.
    Runner runner(target, provider, chars, reporter);
    if (!runner.openSession()) {
        return;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        // Steps are reported by their place in the whole script: with firstStep 5, the second one
        // here is step 6.
        if (!runner.run(steps[i], firstStep + i)) {
            return;
        }
    }
    // The end of the run: nothing may be left in flight once the session is closed.
    const size_t last = firstStep + steps.size();
    // waitIdle writes its own stuck line when it fails, so the one below is only for frames lost
    // in the close.
    if (runner.waitIdle(last) && !runner.closeSession()) {
        reporter.output(line(stressline::kStuck, last));
    }
}

}  // namespace camhal
