// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/CameraSession.h"

#include <algorithm>
#include <chrono>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "platform/buffers/HostFence.h"
#include "tools/camhal/StreamDefaults.h"
#include "tools/camhal/TraceWriter.h"

namespace camhal {

using android::sp;
using android::hardware::hidl_vec;
using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;
using Status = android::hardware::camera::common::V1_0::Status;
namespace buffers = android::hardware::buffers;

namespace {

// Buffers a stream gets when the HAL names no maximum, and the most it gets whatever it names.
constexpr uint32_t kDefaultBuffers = 4;
constexpr uint32_t kMostBuffers = 16;

std::string statusText(Status status) {
    return toString(status);
}

// What the tool itself does with a stream's buffers. The same value goes into the stream
// configuration and into the allocation, so the HAL is told of the usage the buffers really have.
uint64_t consumerUsage(const StreamOption& wanted) {
    uint64_t usage = static_cast<uint64_t>(V3_2::BufferUsage::CPU_READ_OFTEN);
    if (wanted.video) {
        usage |= static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);
    }
    return usage;
}

// Format 0x21 carries JPEG data and is labelled as JFIF; 0 leaves the dataspace of the other
// formats unspecified.
uint32_t dataSpaceOf(int32_t format) {
    return format == 0x21 ? static_cast<uint32_t>(V3_2::Dataspace::V0_JFIF) : 0;
}

}  // namespace

// Only keeps what run() will need; the device is not called yet. run() works on the caller's
// thread while onResults() and onNotify() may arrive on others. stateLock guards the recorded
// events, the outstanding buffers, the tracker and the time of the last event; queueLock guards
// reading the result queue. Where both are held, queueLock is taken first.
CameraSession::CameraSession(sp<V3_2::ICameraDevice> device, const CaptureOptions& options,
                             int waitMs, ProgressListener& listener)
    : device(std::move(device)), options(options), waitMs(waitMs), listener(listener) {}

// run() clears the session after closing it, so this closes only one that is still open.
CameraSession::~CameraSession() {
    if (session != nullptr) {
        session->close();
    }
}

// The pointer is kept, not the sink, so the sink must outlive the session's use of it. Sinks are
// handed to streams in configure(), so one added after that gets no frames.
void CameraSession::addSink(FrameSink* sink) {
    sinks.push_back(sink);
}

// Returns a copy made under the lock, since callbacks may still be adding events.
std::vector<CaptureEvent> CameraSession::events() const {
    std::lock_guard<std::mutex> guard(stateLock);
    return recorded;
}

// Takes the camera through one session: open, resolve tags, configure, send, wait, close. A step
// that fails has already put its check into the report, and the ones after it are skipped.
Report CameraSession::run() {
    Report report;
    report.cameraId = options.cameraId;
    report.batchSize = options.batch;
    for (const StreamOption& wanted : options.streams) {
        report.streams.push_back(formatStreamOption(wanted));
    }
    bool captured = false;
    // The order matters: configure() needs the characteristics and session from open(), and
    // capture() needs the tags, streams and tracker. drain() runs even when a batch was refused,
    // because earlier batches may still be in flight.
    if (open(report) && resolveVendorTags(report) && configure(report)) {
        listener.stage("configured");
        capture(report);
        drain();
        captured = true;
    }
    // Also reached when a step failed after the session was opened. The events are read after the
    // close, so what arrives up to then is part of the report.
    if (session != nullptr) {
        session->close();
        session = nullptr;
        listener.stage("closed");
    }
    report.settingsBytesThroughQueue = settingsThroughQueue;
    report.settingsBytesInline = settingsInline;
    // The frame rules say something only about a session that got as far as sending requests.
    if (captured) {
        report.addEvents(events(), partialCount, options.faults);
    }
    return report;
}

// Reads the characteristics, opens the device and maps both metadata queues. It fails at the first
// step that does not work; once the session is set, closing it is left to run().
bool CameraSession::open(Report& report) {
    Status status = Status::INTERNAL_ERROR;
    device->getCameraCharacteristics([&](Status s, const V3_2::CameraMetadata& bytes) {
        status = s;
        // The bytes are lent for the duration of this callback and are checked before use. If they
        // do not validate, characteristics stays empty, which the test below turns into a failed
        // check.
        if (s == Status::OK && bytes.size() > 0) {
            size_t size = bytes.size();
            const auto* buffer = reinterpret_cast<const camera_metadata_t*>(bytes.data());
            if (validate_camera_metadata_structure(buffer, &size) == 0) {
                characteristics = buffer;
            }
        }
    });
    if (status != Status::OK || characteristics.isEmpty()) {
        report.addCheck("Session.Open", false,
                        "getCameraCharacteristics answered " + statusText(status) +
                            (status == Status::OK ? " with unreadable characteristics" : ""));
        return false;
    }
    // The lock keeps the metadata from being changed while the raw pointer is in use, and unlock
    // needs that same pointer back.
    const camera_metadata_t* chars = characteristics.getAndLock();
    partialCount = camhal::partialResultCount(chars);
    characteristics.unlock(chars);

    callback = new SessionCallback(this);
    sp<V3_2::ICameraDeviceSession> opened;
    device->open(callback, [&](Status s, const sp<V3_2::ICameraDeviceSession>& result) {
        status = s;
        opened = result;
    });
    if (status != Status::OK || opened == nullptr) {
        report.addCheck("Session.Open", false, "open answered " + statusText(status));
        return false;
    }
    session = V3_4::ICameraDeviceSession::castFrom(opened);
    if (session == nullptr) {
        // The member session is null at this point, so run() would not close this one.
        opened->close();
        report.addCheck("Session.Open", false, "the session does not speak version 3.4");
        return false;
    }
    session->getCaptureRequestMetadataQueue(
        [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
            // The false keeps the queue's read and write positions as they are; the other side
            // already uses the queue.
            requestQueue = std::make_unique<MetadataQueue>(desc, false);
        });
    session->getCaptureResultMetadataQueue(
        [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
            resultQueue = std::make_unique<MetadataQueue>(desc, false);
        });
    // Both queues are part of a version 3.4 session; one that does not map ends the run.
    if (requestQueue == nullptr || !requestQueue->isValid() || resultQueue == nullptr ||
        !resultQueue->isValid()) {
        report.addCheck("Session.Open", false, "a metadata queue descriptor does not map");
        return false;
    }
    report.addCheck("Session.Open", true);
    listener.stage("opened");
    return true;
}

// Turns the names of vendor tags into the numbers that buildSettings() writes. A module without
// the frame rate tag is accepted and just gets no rate, but one that lacks the tag of a requested
// fault ends the run, since the fault could not be injected.
bool CameraSession::resolveVendorTags(Report& report) {
    sp<VendorTagDescriptor> descriptor = VendorTagDescriptor::getGlobalVendorTagDescriptor();
    // A negative rate means that none is asked for; 0 is a rate like others and is sent.
    haveFrameRateTag = options.frameRate >= 0 &&
                       CameraMetadata::getTagFromName(kFrameRateTagName, descriptor.get(),
                                                      &frameRateTag) == android::OK;
    for (const FaultOption& fault : options.faults) {
        uint32_t tag = 0;
        if (CameraMetadata::getTagFromName(faultTagName(fault.kind), descriptor.get(), &tag) !=
            android::OK) {
            report.addCheck("Session.InjectFaults", false,
                            std::string("the module has no vendor tag ") +
                                faultTagName(fault.kind) + " to inject " +
                                formatFaultOption(fault) + " with");
            return false;
        }
        faultTags[fault.kind] = tag;
    }
    return true;
}

// Fetches the request template, configures the streams with the HAL and gives each one a pool of
// buffers and its sinks. It must succeed before capture(), which relies on one entry in streams
// per option and on the tracker.
bool CameraSession::configure(Report& report) {
    Status status = Status::INTERNAL_ERROR;
    session->constructDefaultRequestSettings(
        static_cast<V3_2::RequestTemplate>(options.templateType),
        [&](Status s, const V3_2::CameraMetadata& bytes) {
            status = s;
            size_t size = bytes.size();
            const auto* buffer = reinterpret_cast<const camera_metadata_t*>(bytes.data());
            if (s == Status::OK && size > 0 &&
                validate_camera_metadata_structure(buffer, &size) == 0) {
                requestTemplate = buffer;
            }
        });
    if (status != Status::OK || requestTemplate.isEmpty()) {
        report.addCheck("Session.ConfigureStreams", false,
                        "constructDefaultRequestSettings(" +
                            templateNames()[options.templateType - 1] + ") answered " +
                            statusText(status));
        return false;
    }

    const camera_metadata_t* chars = characteristics.getAndLock();
    uint32_t jpegSize = jpegMaxSize(chars);
    characteristics.unlock(chars);
    V3_4::StreamConfiguration config;
    config.streams.resize(options.streams.size());
    for (size_t i = 0; i < options.streams.size(); ++i) {
        const StreamOption& wanted = options.streams[i];
        V3_4::Stream& stream = config.streams[i];
        // The place in the options serves as the stream id, so an id can later be used directly as
        // an index into streams.
        stream.v3_2.id = static_cast<int32_t>(i);
        stream.v3_2.streamType = V3_2::StreamType::OUTPUT;
        stream.v3_2.width = wanted.width;
        stream.v3_2.height = wanted.height;
        stream.v3_2.format = static_cast<V3_2::PixelFormat>(wanted.format);
        stream.v3_2.usage = consumerUsage(wanted);
        stream.v3_2.dataSpace = dataSpaceOf(wanted.format);
        stream.physicalCameraId = wanted.physicalCameraId;
        if (wanted.format == 0x21) {
            // A JPEG buffer holds up to the camera's largest JPEG; a camera that names none gets
            // room for an uncompressed picture.
            stream.bufferSize = jpegSize > 0 ? jpegSize : wanted.width * wanted.height * 3 / 2;
        }
        // Each physical camera is listed once however many streams it has, because sendBatch()
        // adds one settings block per entry: two streams on camera 2 still make one block.
        if (!wanted.physicalCameraId.empty() &&
            std::find(physicalIds.begin(), physicalIds.end(), wanted.physicalCameraId) ==
                physicalIds.end()) {
            physicalIds.push_back(wanted.physicalCameraId);
        }
    }
    V3_4::HalStreamConfiguration answer;
    session->configureStreams_3_4(config, [&](Status s, const V3_4::HalStreamConfiguration& hal) {
        status = s;
        answer = hal;
    });
    if (status != Status::OK || answer.streams.size() != config.streams.size()) {
        report.addCheck("Session.ConfigureStreams", false,
                        "configureStreams_3_4 answered " + statusText(status) + " with " +
                            std::to_string(answer.streams.size()) + " of " +
                            std::to_string(config.streams.size()) + " streams");
        return false;
    }
    // The answer is searched by id, so the HAL may list its streams in another order. Going
    // through the ids in sequence keeps streams[i] the entry of stream i.
    for (size_t i = 0; i < config.streams.size(); ++i) {
        const V3_2::HalStream* hal = nullptr;
        for (const V3_4::HalStream& candidate : answer.streams) {
            if (candidate.v3_3.v3_2.id == static_cast<int32_t>(i)) {
                hal = &candidate.v3_3.v3_2;
            }
        }
        const StreamOption& wanted = options.streams[i];
        if (hal == nullptr) {
            report.addCheck("Session.ConfigureStreams", false,
                            "the answer lacks stream " + std::to_string(i));
            return false;
        }
        // A maximum of 0 gives 4 buffers, 8 gives 8 and 32 gives 16.
        uint32_t count =
            hal->maxBuffers > 0 ? std::min(hal->maxBuffers, kMostBuffers) : kDefaultBuffers;
        // sendBatch() takes the buffers for a whole batch before it sends any of it. With fewer
        // buffers than requests it would wait for one that it holds itself.
        if (count < options.batch) {
            report.addCheck("Session.ConfigureStreams", false,
                            "a batch of " + std::to_string(options.batch) + " needs " +
                                std::to_string(options.batch) + " buffers of stream " +
                                std::to_string(i) + ", which may have only " +
                                std::to_string(count) + " with the camera");
            return false;
        }
        Stream stream;
        stream.wanted = wanted;
        stream.picture = isPictureFormat(wanted.format);
        stream.pool = std::make_unique<BufferPool>();
        bool blob = wanted.format == 0x21;
        std::string error;
        // A 0x21 buffer is allocated as one row of bytes. At 640x480, with no largest JPEG named,
        // that is 460800 wide and 1 high. The usage joins what the tool needs with what the HAL
        // asked for in its answer.
        if (!stream.pool->allocate(count, blob ? config.streams[i].bufferSize : wanted.width,
                                   blob ? 1 : wanted.height, wanted.format,
                                   consumerUsage(wanted) | hal->producerUsage, &error)) {
            report.addCheck("Session.ConfigureStreams", false,
                            "stream " + std::to_string(i) + ": " + error);
            return false;
        }
        // Chosen once here, so returnBuffer() need not ask each sink again for each frame.
        for (FrameSink* sink : sinks) {
            if (sink->wants(static_cast<int32_t>(i), wanted.format)) {
                stream.sinks.push_back(sink);
            }
        }
        streams.push_back(std::move(stream));
    }
    tracker = std::make_unique<FrameTracker>(partialCount);
    report.addCheck("Session.ConfigureStreams", true);
    return true;
}

// Starts from the template and adds the frame rate and the faults meant for this frame. It returns
// false as soon as an entry cannot be written, and the caller then sends nothing of the batch.
bool CameraSession::buildSettings(uint32_t frameNumber, CameraMetadata* settings) {
    *settings = requestTemplate;
    if (haveFrameRateTag) {
        int32_t rate = options.frameRate;
        if (settings->update(frameRateTag, &rate, 1) != android::OK) {
            return false;
        }
    }
    for (const FaultOption& fault : options.faults) {
        if (fault.frameNumber != frameNumber) {
            continue;
        }
        // Filled by resolveVendorTags() for each fault in the options, so the lookup finds a real
        // tag.
        uint32_t tag = faultTags[fault.kind];
        android::status_t result = android::OK;
        if (fault.kind == FaultKind::kDropBuffer || fault.kind == FaultKind::kDelay) {
            // dropBuffer names the index of the output buffer to lose: the first one.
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

// Sends one settings block either through the queue or inline. A size above 0 tells the HAL to
// read that many bytes from the queue, 0 to use the inline bytes. With 1000 bytes free, a block of
// 1200 goes inline. Calls must follow the order in which the HAL reads the blocks, since the queue
// carries no labels.
void CameraSession::putSettings(const CameraMetadata& settings, uint64_t* fmqSize,
                                hidl_vec<uint8_t>* inlineBytes) {
    const camera_metadata_t* buffer = settings.getAndLock();
    size_t size = get_camera_metadata_size(buffer);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    if (requestQueue->availableToWrite() >= size && requestQueue->write(bytes, size)) {
        *fmqSize = size;
        settingsThroughQueue += size;
    } else {
        // No room in the queue: the settings travel inline, as a copy that outlives settings.
        *fmqSize = 0;
        inlineBytes->resize(size);
        std::copy(bytes, bytes + size, inlineBytes->data());
        settingsInline += size;
    }
    settings.unlock(buffer);
}

// Sends the frames batch by batch and stops at the first batch that fails, which has then reported
// its own check. The passing check is added only after the last batch.
void CameraSession::capture(Report& report) {
    listener.progress(0, options.frames, 0);
    // The last batch may be smaller: 10 frames in batches of 4 go out as 4, 4 and 2. The batch
    // size is the step of the loop, so it must be at least 1.
    for (uint32_t frame = 0; frame < options.frames; frame += options.batch) {
        uint32_t count = std::min(options.batch, options.frames - frame);
        if (!sendBatch(frame, count, report)) {
            return;
        }
    }
    report.addCheck("Session.RequestsAccepted", true);
}

// Builds the requests, leases their buffers, puts them on record and only then hands them to the
// session. Nothing is in flight until that call, so a failure before it concerns this batch alone.
bool CameraSession::sendBatch(uint32_t firstFrame, uint32_t count, Report& report) {
    hidl_vec<V3_4::CaptureRequest> requests(count);
    std::vector<CaptureEvent> sent(count);
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t frameNumber = firstFrame + r;
        V3_4::CaptureRequest& request = requests[r];
        request.v3_2.frameNumber = frameNumber;
        // Stream id -1 says that the request has no input buffer.
        request.v3_2.inputBuffer.streamId = -1;
        CameraMetadata settings;
        if (!buildSettings(frameNumber, &settings)) {
            report.addCheck("Session.RequestsAccepted", false,
                            "frame " + std::to_string(frameNumber) + ": settings cannot be built");
            return false;
        }
        putSettings(settings, &request.v3_2.fmqSettingsSize, &request.v3_2.settings);
        request.physicalCameraSettings.resize(physicalIds.size());
        // The blocks of the physical cameras follow the request's main settings, in the order of
        // physicalIds. They carry the plain template, without the frame rate or faults.
        for (size_t p = 0; p < physicalIds.size(); ++p) {
            request.physicalCameraSettings[p].physicalCameraId = physicalIds[p];
            putSettings(requestTemplate, &request.physicalCameraSettings[p].fmqSettingsSize,
                        &request.physicalCameraSettings[p].settings);
        }
        request.v3_2.outputBuffers.resize(streams.size());
        sent[r].kind = EventKind::kRequest;
        sent[r].frameNumber = frameNumber;
        for (size_t s = 0; s < streams.size(); ++s) {
            BufferPool::Lease lease;
            // Blocks until a buffer is free. Buffers come back through returnBuffer() on the
            // callback side, so a full pool holds the sender to the camera's pace.
            if (!streams[s].pool->acquire(waitMs, &lease)) {
                report.addCheck("Session.RequestsAccepted", false,
                                "frame " + std::to_string(frameNumber) + ": no buffer of stream " +
                                    std::to_string(s) + " came back within " +
                                    std::to_string(waitMs) + " ms");
                // Nothing was sent, so the leases of this batch go back to their pools. Request r
                // is included because its earlier streams may already have a buffer: if stream 1
                // fails, stream 0 of the same request has one.
                for (uint32_t back = 0; back <= r; ++back) {
                    for (const ReturnedBuffer& buffer : sent[back].requestBuffers) {
                        streams[buffer.streamId].pool->release(buffer.bufferId);
                    }
                }
                return false;
            }
            V3_2::StreamBuffer& buffer = request.v3_2.outputBuffers[s];
            buffer.streamId = static_cast<int32_t>(s);
            buffer.bufferId = lease.bufferId;
            buffer.buffer = lease.handleToSend;
            buffer.status = V3_2::BufferStatus::OK;
            sent[r].requestBuffers.push_back({static_cast<int32_t>(s), lease.bufferId, false});
        }
    }
    {
        // Results may come back before the call returns, so the requests are on record first.
        std::lock_guard<std::mutex> guard(stateLock);
        for (CaptureEvent& event : sent) {
            event.timeNs = monotonicNowNs();
            for (const ReturnedBuffer& buffer : event.requestBuffers) {
                outstanding[{event.frameNumber, buffer.streamId}] = buffer.bufferId;
            }
            tracker->add(event);
            recorded.push_back(event);
        }
    }
    Status status = Status::INTERNAL_ERROR;
    uint32_t processed = 0;
    // Called without stateLock, because a result that arrives during the call needs that lock in
    // record().
    session->processCaptureRequest_3_4(requests, {}, [&](Status s, uint32_t n) {
        status = s;
        processed = n;
    });
    // An OK that covers only part of the batch counts as a failure too.
    if (status == Status::OK && processed == count) {
        return true;
    }
    report.addCheck("Session.RequestsAccepted", false,
                    "processCaptureRequest_3_4 for frames " + std::to_string(firstFrame) + " to " +
                        std::to_string(firstFrame + count - 1) + " answered " + statusText(status) +
                        " with " + std::to_string(processed) + " processed");
    // The requests the session did not take are not in flight: take them off the record.
    std::lock_guard<std::mutex> guard(stateLock);
    // The first frame not taken. For frames 8 to 11 with 1 processed it is 9, so frame 8 stays on
    // record and the loop below starts at r = 1.
    uint32_t firstRefused = firstFrame + std::min(processed, count);
    recorded.erase(std::remove_if(recorded.begin(), recorded.end(),
                                  [&](const CaptureEvent& event) {
                                      return event.kind == EventKind::kRequest &&
                                             event.frameNumber >= firstRefused;
                                  }),
                   recorded.end());
    for (uint32_t r = firstRefused - firstFrame; r < count; ++r) {
        for (const ReturnedBuffer& buffer : sent[r].requestBuffers) {
            outstanding.erase({sent[r].frameNumber, buffer.streamId});
            streams[buffer.streamId].pool->release(buffer.bufferId);
        }
    }
    return false;
}

// Returns when nothing is in flight or when the camera has been silent for waitMs; the caller has
// to look which of the two it was.
void CameraSession::waitForInFlight() {
    std::unique_lock<std::mutex> guard(stateLock);
    // Silence is measured from here, not from an event that came before the wait. With waitMs at
    // 5000, an event after 3 seconds moves the end of the wait to 8 seconds.
    lastHeardNs = monotonicNowNs();
    // The deadline moves with every event: a camera that is slow but advancing is waited for.
    while (tracker->inFlight() > 0) {
        int64_t leftNs = lastHeardNs + static_cast<int64_t>(waitMs) * 1000000 - monotonicNowNs();
        if (leftNs <= 0) {
            return;
        }
        // Gives up the lock while it sleeps, so that record() can get in. An early or spurious
        // wake-up only leads to another look at the tracker and the clock.
        progressed.wait_for(guard, std::chrono::nanoseconds(leftNs));
    }
}

// Lets the camera finish, then flushes if frames are still missing and waits once more. A camera
// that stays silent thus costs two periods of waitMs.
void CameraSession::drain() {
    waitForInFlight();
    bool stuck;
    {
        // The lock ends with this block: flush() may bring results, and recording them takes the
        // same lock.
        std::lock_guard<std::mutex> guard(stateLock);
        stuck = tracker->inFlight() > 0;
    }
    if (stuck) {
        // What the camera still holds is asked back, as a framework does before it gives up.
        session->flush();
        waitForInFlight();
    }
}

// Fetches one metadata block from the queue or from the inline bytes and adds its size to the
// event, so a result with physical cameras sums up all its blocks. False means that no block came
// or that it could not be read from the queue; an empty inline block is not marked as lost.
bool CameraSession::readMetadata(uint64_t fmqSize, const hidl_vec<uint8_t>& inlineBytes,
                                 CaptureEvent* event) {
    std::vector<uint8_t> bytes;
    if (fmqSize > 0) {
        event->fmqBytes += fmqSize;
        // The size is the HAL's claim, so it is compared with what the queue holds before memory
        // is set aside for it.
        if (fmqSize > resultQueue->availableToRead()) {
            event->metadataLost = true;
            return false;
        }
        bytes.resize(fmqSize);
        if (!resultQueue->read(bytes.data(), bytes.size())) {
            event->metadataLost = true;
            return false;
        }
    } else {
        event->inlineBytes += inlineBytes.size();
        bytes.assign(inlineBytes.begin(), inlineBytes.end());
    }
    if (bytes.empty()) {
        return false;
    }
    // A block that arrived but does not validate is marked as lost, yet the result still counts as
    // having brought metadata.
    size_t size = bytes.size();
    if (validate_camera_metadata_structure(reinterpret_cast<const camera_metadata_t*>(bytes.data()),
                                           &size) != 0) {
        event->metadataLost = true;
    }
    return true;
}

// Takes back one output buffer: finds its lease, waits for its fence, shows it to the sinks and
// frees it for the next request. The lease is looked up by frame and stream, and the id on record
// is used, not the one in the result. The caller has checked that the stream id is in range.
void CameraSession::returnBuffer(uint32_t frameNumber, const V3_2::StreamBuffer& buffer) {
    uint64_t bufferId = 0;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        auto it = outstanding.find({frameNumber, buffer.streamId});
        if (it == outstanding.end()) {
            return;  // not ours: the tracker reports it
        }
        bufferId = it->second;
        // Erased before the buffer is released, so a second return of the same buffer finds
        // nothing and cannot release it twice. The lock ends here too, which keeps the fence wait
        // and the sinks from blocking the sender.
        outstanding.erase(it);
    }
    Stream& stream = streams[buffer.streamId];
    const native_handle_t* fence = buffer.releaseFence.getNativeHandle();
    // Without a fence the picture is ready at once. A fence that does not signal within waitMs
    // keeps the buffer from the sinks.
    bool ready =
        fence == nullptr || !buffers::isFence(fence) || buffers::waitFence(fence, waitMs) == 0;
    if (ready && buffer.status == V3_2::BufferStatus::OK && !stream.sinks.empty()) {
        Frame frame;
        buffers::BufferInfo info;
        if (stream.pool->view(bufferId, &frame.data, &frame.size, &info)) {
            frame.frameNumber = frameNumber;
            frame.streamId = buffer.streamId;
            frame.width = info.width;
            frame.height = info.height;
            frame.format = stream.wanted.format;
            for (FrameSink* sink : stream.sinks) {
                sink->consume(frame);
            }
        }
    }
    // Comes after the sinks, because frame.data points into this buffer and the next request may
    // have it overwritten.
    stream.pool->release(bufferId);
}

// The single way in for events from the camera. It stamps the time, feeds the tracker and wakes
// waitForInFlight(), whose deadline moves on even when the event completes no frame.
void CameraSession::record(CaptureEvent event) {
    std::lock_guard<std::mutex> guard(stateLock);
    event.timeNs = monotonicNowNs();
    lastHeardNs = event.timeNs;
    // The tracker exists only once configure() is through; an event before that is recorded but
    // not tracked.
    bool completed = tracker != nullptr && tracker->add(event);
    recorded.push_back(std::move(event));
    // The listener is called with stateLock held, so it must not call events(), which would wait
    // for the same lock.
    if (completed) {
        listener.progress(tracker->framesCompleted(), options.frames,
                          tracker->lastCompletedFrame());
    }
    progressed.notify_all();
}

void CameraSession::onResults(const hidl_vec<V3_4::CaptureResult>& results) {
    // Metadata blocks sit in the result queue in delivery order, so deliveries are read one at a
    // time.
    std::lock_guard<std::mutex> guard(queueLock);
    for (const V3_4::CaptureResult& result : results) {
        CaptureEvent event;
        event.kind = EventKind::kResult;
        event.frameNumber = result.v3_2.frameNumber;
        event.partialResult = result.v3_2.partialResult;
        // The result's own block comes before those of its physical cameras, matching their order
        // in the queue. Each one has to be read, even if not needed, or the next read would start
        // in the wrong block.
        event.hasMetadata = readMetadata(result.v3_2.fmqResultSize, result.v3_2.result, &event);
        for (const V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
            ++event.physicalEntries;
            readMetadata(physical.fmqMetadataSize, physical.metadata, &event);
        }
        for (const V3_2::StreamBuffer& buffer : result.v3_2.outputBuffers) {
            // The buffer is noted as the HAL reported it, before the check of its stream id, so a
            // wrong id still shows in the report.
            event.buffers.push_back(
                {buffer.streamId, buffer.bufferId, buffer.status == V3_2::BufferStatus::ERROR});
            if (buffer.streamId >= 0 && static_cast<size_t>(buffer.streamId) < streams.size()) {
                returnBuffer(event.frameNumber, buffer);
            }
        }
        // Recorded last: once the tracker sees a frame as complete, drain() may let the session
        // close, and by then the sinks have had their pictures.
        record(std::move(event));
    }
}

// Turns shutter and error messages into events. They carry no metadata, so queueLock is not needed
// and a message can be recorded while a result is being read.
void CameraSession::onNotify(const hidl_vec<V3_2::NotifyMsg>& messages) {
    for (const V3_2::NotifyMsg& message : messages) {
        CaptureEvent event;
        if (message.type == V3_2::MsgType::SHUTTER) {
            event.kind = EventKind::kShutter;
            event.frameNumber = message.msg.shutter.frameNumber;
            event.shutterTimestamp = message.msg.shutter.timestamp;
        } else {
            event.kind = EventKind::kError;
            event.frameNumber = message.msg.error.frameNumber;
            event.errorCode = static_cast<int32_t>(message.msg.error.errorCode);
            event.errorStreamId = message.msg.error.errorStreamId;
        }
        record(std::move(event));
    }
}

}  // namespace camhal
