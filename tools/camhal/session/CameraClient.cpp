// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/CameraClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/buffers/HostFence.h"
#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/session/StreamDefaults.h"

namespace camhal {

using android::sp;
using android::hardware::hidl_vec;
using android::hardware::camera::common::helper::CameraMetadata;
namespace buffers = android::hardware::buffers;

namespace {

// Buffers a stream gets when the HAL names no maximum, and the most it gets whatever it names.
constexpr uint32_t kDefaultBuffers = 4;
constexpr uint32_t kMostBuffers = 16;
constexpr int32_t kFormatBlob = 0x21;

// Used both for the stream sent to the HAL and for allocating its buffers, so the two cannot
// differ. The CPU read bit is what lets the sinks read the pool's mapping.
uint64_t consumerUsage(const StreamOption& wanted) {
    uint64_t usage = static_cast<uint64_t>(V3_2::BufferUsage::CPU_READ_OFTEN);
    if (wanted.video) {
        usage |= static_cast<uint64_t>(V3_2::BufferUsage::VIDEO_ENCODER);
    }
    return usage;
}

uint32_t dataSpaceOf(int32_t format) {
    return format == kFormatBlob ? static_cast<uint32_t>(V3_2::Dataspace::V0_JFIF) : 0;
}

// A metadata blob's buffer, when the bytes hold a well-formed one.
const camera_metadata_t* metadataOf(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    size_t size = bytes.size();
    const auto* buffer = reinterpret_cast<const camera_metadata_t*>(bytes.data());
    // size is the upper bound the blob's own size is checked against. The pointer returned aims
    // into bytes, so it is good only while that vector lives and keeps its storage.
    return validate_camera_metadata_structure(buffer, &size) == 0 ? buffer : nullptr;
}

}  // namespace

std::string statusText(Status status) {
    return toString(status);
}

CameraClient::CameraClient(sp<V3_2::ICameraDevice> device, Reporter& reporter, int waitMs)
    : device(std::move(device)), reporter(reporter), waitMs(waitMs) {}

CameraClient::~CameraClient() {
    close();
}

void CameraClient::enter(const char* stage) {
    // The exchange swaps the stage in one step, so two threads entering the same new stage report
    // it once. The texts are compared, not the pointers, since equal literals may have different
    // addresses. A run of submit calls therefore reports "capturing" once.
    const char* before = currentStage.exchange(stage);
    if (before == nullptr || std::strcmp(before, stage) != 0) {
        reporter.stage(stage);
    }
}

// Reads the characteristics first, as the tracker needs the partial result count from them, then
// opens the session and maps its two metadata queues. After a failure with sessionInterface
// already set, the session stays open until close, or the destructor through it, shuts it.
bool CameraClient::open(std::string* error) {
    enter("opening");
    // Stands unless the callback runs, so a call that delivers no answer counts as a failure. The
    // later session calls with a status callback follow the same pattern.
    Status status = Status::INTERNAL_ERROR;
    device->getCameraCharacteristics([&](Status s, const V3_2::CameraMetadata& bytes) {
        status = s;
        // The copy lives only inside the callback; assigning the raw buffer makes chars clone it.
        // An OK answer with a malformed blob leaves chars as it was, empty on a first open, which
        // the check below turns into an error.
        const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        const camera_metadata_t* buffer = metadataOf(copy);
        if (s == Status::OK && buffer != nullptr) {
            chars = buffer;
        }
    });
    if (status != Status::OK || chars.isEmpty()) {
        *error = "getCameraCharacteristics answered " + statusText(status) +
                 (status == Status::OK ? " with unreadable characteristics" : "");
        return false;
    }
    const camera_metadata_t* buffer = chars.getAndLock();
    partialCount = camhal::partialResultCount(buffer);
    chars.unlock(buffer);

    // The callback points back at this client, and the session may use it before open returns.
    // Until the tracker exists, record just passes events to the trace and the reporter.
    callback = new SessionCallback(this);
    sp<V3_2::ICameraDeviceSession> opened;
    device->open(callback, [&](Status s, const sp<V3_2::ICameraDeviceSession>& result) {
        status = s;
        opened = result;
    });
    if (status != Status::OK || opened == nullptr) {
        *error = "open answered " + statusText(status);
        return false;
    }
    sessionInterface = V3_4::ICameraDeviceSession::castFrom(opened);
    if (sessionInterface == nullptr) {
        // close knows only sessionInterface, which is null here, so the session has to be closed
        // through the older interface.
        opened->close();
        *error = "the session does not speak version 3.4";
        return false;
    }
    sessionInterface->getCaptureRequestMetadataQueue(
        [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
            // false keeps the queue's read and write positions as they are; resetting them could
            // put the two sides out of step.
            requestQueue = std::make_unique<MetadataQueue>(desc, false);
        });
    sessionInterface->getCaptureResultMetadataQueue(
        [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
            resultQueue = std::make_unique<MetadataQueue>(desc, false);
        });
    // Both queues are part of a version 3.4 session; one that does not map ends the run.
    if (requestQueue == nullptr || !requestQueue->isValid() || resultQueue == nullptr ||
        !resultQueue->isValid()) {
        *error = "a metadata queue descriptor does not map";
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(stateLock);
        tracker = std::make_unique<FrameTracker>(partialCount);
    }
    return true;
}

// Needs an opened session. OK comes back only with non-empty settings: when the HAL answers OK
// with an empty or malformed blob, the result is INTERNAL_ERROR and settings is left empty.
Status CameraClient::defaultSettings(uint32_t templateType, CameraMetadata* settings) {
    Status status = Status::INTERNAL_ERROR;
    settings->clear();
    sessionInterface->constructDefaultRequestSettings(
        static_cast<V3_2::RequestTemplate>(templateType),
        [&](Status s, const V3_2::CameraMetadata& bytes) {
            status = s;
            const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
            const camera_metadata_t* buffer = metadataOf(copy);
            if (s == Status::OK && buffer != nullptr) {
                *settings = buffer;
            }
        });
    if (status == Status::OK && settings->isEmpty()) {
        return Status::INTERNAL_ERROR;
    }
    return status;
}

// Works in four steps: give each wanted stream an id, build the configuration, have the HAL accept
// it, then allocate a pool and pick the sinks per stream. The new streams are gathered in made and
// replace the old ones only when the last has succeeded, so after an error streams and configured
// are still the former ones. OK is returned only with a pool for each wanted stream.
Status CameraClient::configure(const std::vector<StreamOption>& wanted, uint32_t operationMode,
                               const CameraMetadata* sessionParams, uint32_t minBuffers,
                               std::string* error, V3_4::HalStreamConfiguration* answerOut) {
    enter("configuring");
    const camera_metadata_t* buffer = chars.getAndLock();
    const uint32_t jpegSize = jpegMaxSize(buffer);
    chars.unlock(buffer);
    V3_4::StreamConfiguration config;
    config.operationMode = static_cast<V3_2::StreamConfigurationMode>(operationMode);
    config.streams.resize(wanted.size());
    std::vector<int32_t> ids(wanted.size(), -1);
    // An old stream can be kept once, so two equal entries in wanted get different ids.
    std::vector<bool> kept(streams.size(), false);
    for (size_t i = 0; i < wanted.size(); ++i) {
        for (size_t j = 0; j < streams.size() && ids[i] < 0; ++j) {
            const StreamOption& old = streams[j].wanted;
            // Keeps the id of a stream with the same format, size and physical camera, wherever it
            // stood before. With streams 0 and 1 configured and nextStreamId at 2, asking for a
            // new shape and then the shape of stream 1 gives ids 2 and 1. The video flag is not
            // compared.
            if (!kept[j] && old.format == wanted[i].format && old.width == wanted[i].width &&
                old.height == wanted[i].height &&
                old.physicalCameraId == wanted[i].physicalCameraId) {
                kept[j] = true;
                ids[i] = streams[j].id;
            }
        }
        if (ids[i] < 0) {
            ids[i] = nextStreamId++;
        }
        V3_4::Stream& stream = config.streams[i];
        stream.v3_2.id = ids[i];
        stream.v3_2.streamType = V3_2::StreamType::OUTPUT;
        stream.v3_2.width = wanted[i].width;
        stream.v3_2.height = wanted[i].height;
        stream.v3_2.format = static_cast<V3_2::PixelFormat>(wanted[i].format);
        stream.v3_2.usage = consumerUsage(wanted[i]);
        stream.v3_2.dataSpace = dataSpaceOf(wanted[i].format);
        stream.physicalCameraId = wanted[i].physicalCameraId;
        if (wanted[i].format == kFormatBlob) {
            // A JPEG buffer holds up to the camera's largest JPEG; a camera that names none gets
            // room for an uncompressed picture.
            stream.bufferSize =
                jpegSize > 0 ? jpegSize : wanted[i].width * wanted[i].height * 3 / 2;
        }
    }
    if (sessionParams != nullptr && !sessionParams->isEmpty()) {
        const camera_metadata_t* params = sessionParams->getAndLock();
        const auto* bytes = reinterpret_cast<const uint8_t*>(params);
        config.sessionParams =
            std::vector<uint8_t>(bytes, bytes + get_camera_metadata_size(params));
        sessionParams->unlock(params);
    }
    Status status = Status::INTERNAL_ERROR;
    V3_4::HalStreamConfiguration answer;
    sessionInterface->configureStreams_3_4(config,
                                           [&](Status s, const V3_4::HalStreamConfiguration& hal) {
                                               status = s;
                                               answer = hal;
                                           });
    if (status != Status::OK) {
        *error = "configureStreams_3_4 answered " + statusText(status);
        return status;
    }
    if (answerOut != nullptr) {
        *answerOut = answer;
    }
    std::vector<Stream> made;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const V3_2::HalStream* hal = nullptr;
        for (const V3_4::HalStream& candidate : answer.streams) {
            if (candidate.v3_3.v3_2.id == ids[i]) {
                hal = &candidate.v3_3.v3_2;
            }
        }
        if (hal == nullptr) {
            *error = "configureStreams_3_4 answered OK without stream " + std::to_string(ids[i]);
            return Status::INTERNAL_ERROR;
        }
        // For a maxBuffers of 0 this gives 4, for 6 it gives 6 and for 40 it gives 16.
        const uint32_t count =
            hal->maxBuffers > 0 ? std::min(hal->maxBuffers, kMostBuffers) : kDefaultBuffers;
        // A batch leases its buffers before it is sent, so with fewer than it needs submit would
        // wait for a buffer that cannot come back.
        if (count < minBuffers) {
            *error = "stream " + std::to_string(ids[i]) + " may have only " +
                     std::to_string(count) + " buffers with the camera, fewer than the " +
                     std::to_string(minBuffers) + " a batch needs";
            return Status::INTERNAL_ERROR;
        }
        Stream stream;
        stream.id = ids[i];
        stream.wanted = wanted[i];
        stream.pool = std::make_unique<BufferPool>();
        // A blob buffer is allocated as one row of bufferSize bytes. With no JPEG size from the
        // camera, a 4000x3000 stream gives 4000 * 3000 * 3 / 2 = 18000000 by 1.
        const bool blob = wanted[i].format == kFormatBlob;
        std::string reason;
        if (!stream.pool->allocate(count, blob ? config.streams[i].bufferSize : wanted[i].width,
                                   blob ? 1 : wanted[i].height, wanted[i].format,
                                   consumerUsage(wanted[i]) | hal->producerUsage, &reason)) {
            *error = "stream " + std::to_string(ids[i]) + ": " + reason;
            return Status::INTERNAL_ERROR;
        }
        for (FrameSink* sink : sinks) {
            if (sink->wants(static_cast<int32_t>(i), wanted[i].format)) {
                stream.sinks.push_back(sink);
            }
        }
        made.push_back(std::move(stream));
    }
    // Dropping the old streams destroys their pools, which unmaps and frees the buffers, also for
    // a stream whose id was kept.
    streams = std::move(made);
    configured = wanted;
    return Status::OK;
}

// Fills one of the two outputs: a size in the queue, or the bytes inline. Empty settings fill
// neither, which to a HAL3 camera means repeat the last settings. The session reads the queue in
// the order written, so submit has to call this request by request, the logical camera's settings
// before the physical ones.
void CameraClient::putSettings(const CameraMetadata& settings, uint64_t* fmqSize,
                               hidl_vec<uint8_t>* inlineBytes) {
    *fmqSize = 0;
    if (settings.isEmpty()) {
        return;
    }
    const camera_metadata_t* buffer = settings.getAndLock();
    const size_t size = get_camera_metadata_size(buffer);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    if (requestQueue->availableToWrite() >= size && requestQueue->write(bytes, size)) {
        *fmqSize = size;
        settingsThroughQueue += size;
    } else {
        // No room in the queue: the settings travel inline, as a copy that outlives settings.
        inlineBytes->resize(size);
        std::copy(bytes, bytes + size, inlineBytes->data());
        settingsInline += size;
    }
    settings.unlock(buffer);
}

// Leases the buffers, records the requests, then sends the batch in one call. When a lease fails,
// nothing is recorded and no call is made; when the session takes only part, the rest is withdrawn
// again and processed tells how many went through. Streams in a request are places in the
// configuration, not ids.
Status CameraClient::submit(uint32_t firstFrame, std::vector<Request> requests, uint32_t* processed,
                            std::string* error) {
    enter("capturing");
    *processed = 0;
    const uint32_t count = static_cast<uint32_t>(requests.size());
    hidl_vec<V3_4::CaptureRequest> outgoing(count);
    std::vector<CaptureEvent> sent(count);
    auto giveBack = [&](uint32_t upTo) {
        for (uint32_t back = 0; back < upTo; ++back) {
            for (const ReturnedBuffer& buffer : sent[back].requestBuffers) {
                // Leased in this call and never sent: the pool takes it back.
                (void)streamWithId(buffer.streamId)->pool->release(buffer.bufferId);
            }
        }
    };
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t frameNumber = firstFrame + r;
        Request& request = requests[r];
        if (request.streams.empty()) {
            for (size_t s = 0; s < streams.size(); ++s) {
                request.streams.push_back(s);
            }
        }
        V3_4::CaptureRequest& out = outgoing[r];
        out.v3_2.frameNumber = frameNumber;
        out.v3_2.inputBuffer.streamId = -1;
        putSettings(request.settings, &out.v3_2.fmqSettingsSize, &out.v3_2.settings);
        out.physicalCameraSettings.resize(request.physicalSettings.size());
        for (size_t p = 0; p < request.physicalSettings.size(); ++p) {
            out.physicalCameraSettings[p].physicalCameraId = request.physicalSettings[p].first;
            putSettings(request.physicalSettings[p].second,
                        &out.physicalCameraSettings[p].fmqSettingsSize,
                        &out.physicalCameraSettings[p].settings);
        }
        out.v3_2.outputBuffers.resize(request.streams.size());
        sent[r].kind = EventKind::kRequest;
        sent[r].frameNumber = frameNumber;
        for (size_t b = 0; b < request.streams.size(); ++b) {
            const size_t s = request.streams[b];
            BufferPool::Lease lease;
            // stateLock is not held while waiting: the buffer comes back through returnBuffer,
            // which needs that lock. The index is tested first, so a bad one does not reach the
            // vector. waitMs applies to each lease, not to the whole batch.
            if (s >= streams.size() || !streams[s].pool->acquire(waitMs, &lease)) {
                *error = "frame " + std::to_string(frameNumber) + ": no buffer of stream " +
                         std::to_string(s) + " came back within " + std::to_string(waitMs) + " ms";
                // Request r may hold some leases already, hence r + 1.
                giveBack(r + 1);
                return Status::INTERNAL_ERROR;
            }
            V3_2::StreamBuffer& buffer = out.v3_2.outputBuffers[b];
            buffer.streamId = streams[s].id;
            buffer.bufferId = lease.bufferId;
            buffer.buffer = lease.handleToSend;
            buffer.status = V3_2::BufferStatus::OK;
            sent[r].requestBuffers.push_back({streams[s].id, lease.bufferId, false});
        }
    }
    {
        // Results may come back before the call returns, so the requests are on record first,
        // here and with the reporter.
        std::lock_guard<std::mutex> guard(stateLock);
        for (CaptureEvent& event : sent) {
            event.timeNs = monotonicNowNs();
            for (const ReturnedBuffer& buffer : event.requestBuffers) {
                // returnBuffer looks the buffer up here by frame and stream, so it gives back what
                // was really lent, whatever id the result names.
                outstanding[{event.frameNumber, buffer.streamId}] = buffer.bufferId;
            }
            // A request completes no frame.
            (void)tracker->add(event);
            if (tracing != nullptr) {
                tracing->addCaptureEvent(event, false);
            }
            reporter.event(event);
        }
    }
    Status status = Status::INTERNAL_ERROR;
    uint32_t taken = 0;
    sessionInterface->processCaptureRequest_3_4(outgoing, {}, [&](Status s, uint32_t n) {
        status = s;
        taken = std::min(n, count);
    });
    if (status == Status::OK && taken == count) {
        *processed = count;
        return Status::OK;
    }
    *processed = taken;
    *error = "processCaptureRequest_3_4 for frames " + std::to_string(firstFrame) + " to " +
             std::to_string(firstFrame + count - 1) + " answered " + statusText(status) + " with " +
             std::to_string(taken) + " processed";
    // The requests the session did not take are not in flight: take them off the record.
    std::lock_guard<std::mutex> guard(stateLock);
    // With firstFrame 100, count 8 and 3 taken, frames 103 to 107 are withdrawn, in the tracker
    // and also in the trace and with the reporter.
    for (uint32_t r = taken; r < count; ++r) {
        tracker->forget(sent[r].frameNumber);
        CaptureEvent withdrawn;
        withdrawn.kind = EventKind::kWithdrawn;
        withdrawn.frameNumber = sent[r].frameNumber;
        withdrawn.timeNs = monotonicNowNs();
        if (tracing != nullptr) {
            tracing->addCaptureEvent(withdrawn, false);
        }
        reporter.event(withdrawn);
        for (const ReturnedBuffer& buffer : sent[r].requestBuffers) {
            // A buffer that a result brought back before the refusal went back to its pool then.
            if (outstanding.erase({sent[r].frameNumber, buffer.streamId}) > 0) {
                // Out with the camera until now, so the pool takes it back.
                (void)streamWithId(buffer.streamId)->pool->release(buffer.bufferId);
            }
        }
    }
    // A short count with status OK is still a failure to the caller, so OK means the full batch
    // was taken.
    return status == Status::OK ? Status::INTERNAL_ERROR : status;
}

// Returns true once no frame is in flight, or at once before open has made a tracker. False means
// waitForMs went by without a single event, so the total wait can be much longer than that.
bool CameraClient::waitForInFlight(int waitForMs) {
    std::unique_lock<std::mutex> guard(stateLock);
    if (tracker == nullptr) {
        return true;
    }
    lastHeardNs = monotonicNowNs();
    // The deadline moves with every event: a camera that is slow but advancing is waited for.
    while (tracker->inFlight() > 0) {
        // With waitForMs 2000 and the last event 500 ms ago, 1500 ms are left. record moves
        // lastHeardNs and wakes this thread, and a spurious wake-up just recomputes the rest.
        int64_t leftNs = lastHeardNs + static_cast<int64_t>(waitForMs) * 1000000 - monotonicNowNs();
        if (leftNs <= 0) {
            return false;
        }
        progressed.wait_for(guard, std::chrono::nanoseconds(leftNs));
    }
    return true;
}

size_t CameraClient::inFlight() const {
    std::lock_guard<std::mutex> guard(stateLock);
    return tracker != nullptr ? tracker->inFlight() : 0;
}

std::string CameraClient::describeMissing() const {
    std::lock_guard<std::mutex> guard(stateLock);
    return tracker != nullptr ? tracker->describeMissing() : std::string();
}

size_t CameraClient::framesCompleted() const {
    std::lock_guard<std::mutex> guard(stateLock);
    return tracker != nullptr ? tracker->framesCompleted() : 0;
}

uint32_t CameraClient::lastCompletedFrame() const {
    std::lock_guard<std::mutex> guard(stateLock);
    return tracker != nullptr ? tracker->lastCompletedFrame() : 0;
}

// Returns the session's own answer and leaves the record alone: frames leave the tracker through
// their callbacks, so waitForInFlight tells when they are done.
Status CameraClient::flush() {
    if (sessionInterface == nullptr) {
        return Status::INTERNAL_ERROR;
    }
    enter("flushing");
    return sessionInterface->flush();
}

void CameraClient::close() {
    if (sessionInterface != nullptr) {
        enter("closing");
        sessionInterface->close();
        // Cleared so that a second call does nothing, as when the destructor follows an explicit
        // close.
        sessionInterface = nullptr;
    }
}

// Takes the block from the result queue when fmqSize is above 0, else from the inline bytes. True
// means that bytes came, even malformed ones, which also set metadataLost; false means none were
// sent or the queue did not yield them. The caller must hold queueLock, as the logical and
// physical blocks share one read position.
bool CameraClient::readMetadata(uint64_t fmqSize, const hidl_vec<uint8_t>& inlineBytes,
                                CaptureEvent* event, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (fmqSize > 0) {
        event->fmqBytes += fmqSize;
        if (fmqSize > resultQueue->availableToRead()) {
            event->metadataLost = true;
            return false;
        }
        bytes->resize(fmqSize);
        if (!resultQueue->read(bytes->data(), bytes->size())) {
            event->metadataLost = true;
            return false;
        }
    } else {
        event->inlineBytes += inlineBytes.size();
        bytes->assign(inlineBytes.begin(), inlineBytes.end());
    }
    if (bytes->empty()) {
        return false;
    }
    if (metadataOf(*bytes) == nullptr) {
        event->metadataLost = true;
    }
    return true;
}

// Closes the loop that submit opened: takes the buffer off the record, waits for its fence, shows
// it to the sinks and releases it to the pool. A buffer returned twice is no longer outstanding
// the second time and is ignored.
void CameraClient::returnBuffer(uint32_t frameNumber, const V3_2::StreamBuffer& buffer) {
    uint64_t bufferId = 0;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        auto it = outstanding.find({frameNumber, buffer.streamId});
        if (it == outstanding.end()) {
            return;  // not ours: the rules report it
        }
        bufferId = it->second;
        outstanding.erase(it);
    }
    Stream* found = streamWithId(buffer.streamId);
    if (found == nullptr) {
        return;  // its stream went with a configuration since; the pool went with it
    }
    Stream& stream = *found;
    const native_handle_t* fence = buffer.releaseFence.getNativeHandle();
    // No fence counts as ready at once. A fence that does not signal within waitMs keeps the frame
    // from the sinks, but the buffer still goes back below.
    const bool ready =
        fence == nullptr || !buffers::isFence(fence) || buffers::waitFence(fence, waitMs) == 0;
    if (ready && buffer.status == V3_2::BufferStatus::OK && !stream.sinks.empty()) {
        Frame frame;
        buffers::BufferInfo info;
        if (stream.pool->view(bufferId, &frame.data, &frame.size, &info)) {
            frame.frameNumber = frameNumber;
            // Sinks know streams by their place in the configuration.
            frame.streamId = static_cast<int32_t>(found - streams.data());
            frame.width = info.width;
            frame.height = info.height;
            frame.format = stream.wanted.format;
            // The sinks read the mapped memory directly, so they run before the release;
            // afterwards acquire may lend the buffer to the next request and the camera may
            // overwrite it.
            for (FrameSink* sink : stream.sinks) {
                sink->consume(frame);
            }
        }
    }
    // Out with the camera until now (it was outstanding), so the pool takes it back.
    (void)stream.pool->release(bufferId);
}

CameraClient::Stream* CameraClient::streamWithId(int32_t id) {
    for (Stream& stream : streams) {
        if (stream.id == id) {
            return &stream;
        }
    }
    return nullptr;
}

// The tracker and the trace take the event under one lock, so both see the same order, and the
// numbers for progress are copied out then. The reporter is called after the lock is dropped, so
// it does not hold up other callbacks.
void CameraClient::record(CaptureEvent event) {
    bool completed = false;
    size_t done = 0;
    uint32_t last = 0;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        event.timeNs = monotonicNowNs();
        lastHeardNs = event.timeNs;
        completed = tracker != nullptr && tracker->add(event);
        if (tracker != nullptr) {
            done = tracker->framesCompleted();
            last = tracker->lastCompletedFrame();
        }
        if (tracing != nullptr) {
            tracing->addCaptureEvent(event, completed);
        }
        progressed.notify_all();
    }
    reporter.event(event);
    if (completed) {
        reporter.progress(done, framesWanted, last);
    }
}

// Goes through record like a camera event, so a diagnostic also moves the deadline in
// waitForInFlight.
void CameraClient::recordDiagnostic(const std::string& reason, uint32_t frameNumber,
                                    int32_t streamId, const std::string& what) {
    CaptureEvent event;
    event.kind = EventKind::kDiagnostic;
    event.frameNumber = frameNumber;
    event.errorStreamId = streamId;
    event.reason = reason;
    event.what = what;
    record(std::move(event));
}

void CameraClient::onResults(const hidl_vec<V3_4::CaptureResult>& results) {
    // Metadata blocks sit in the result queue in delivery order, so deliveries are read one at a
    // time.
    std::lock_guard<std::mutex> guard(queueLock);
    for (const V3_4::CaptureResult& result : results) {
        CaptureEvent event;
        event.kind = EventKind::kResult;
        event.frameNumber = result.v3_2.frameNumber;
        event.partialResult = result.v3_2.partialResult;
        std::vector<uint8_t> logical;
        // The logical block is read first and the physical ones after it, in entry order, because
        // that is how they lie in the queue; another order would give the blocks each other's
        // bytes.
        event.hasMetadata =
            readMetadata(result.v3_2.fmqResultSize, result.v3_2.result, &event, &logical);
        // Sized once up front: the pointers in physical aim into these vectors, which must not
        // move before inspect has run.
        std::vector<std::vector<uint8_t>> physicalBytes(result.physicalCameraMetadata.size());
        std::vector<std::pair<std::string, const camera_metadata_t*>> physical;
        for (size_t i = 0; i < result.physicalCameraMetadata.size(); ++i) {
            const V3_4::PhysicalCameraMetadata& entry = result.physicalCameraMetadata[i];
            ++event.physicalEntries;
            // An entry without metadata reaches the inspector as null; one whose metadata was
            // lost marks the event.
            (void)readMetadata(entry.fmqMetadataSize, entry.metadata, &event, &physicalBytes[i]);
            physical.emplace_back(entry.physicalCameraId, metadataOf(physicalBytes[i]));
        }
        if (inspect && event.hasMetadata) {
            inspect(event.frameNumber, event.partialResult, metadataOf(logical), physical);
        }
        // Buffers go back before record counts the result, so when a frame completes and
        // waitForInFlight returns, the sinks are done with its buffers and the pool has them
        // again.
        for (const V3_2::StreamBuffer& buffer : result.v3_2.outputBuffers) {
            event.buffers.push_back(
                {buffer.streamId, buffer.bufferId, buffer.status == V3_2::BufferStatus::ERROR});
            returnBuffer(event.frameNumber, buffer);
        }
        record(std::move(event));
    }
}

// Notifications carry no queue data, so queueLock is not needed. A message that is not a shutter
// is read as an error.
void CameraClient::onNotify(const hidl_vec<V3_2::NotifyMsg>& messages) {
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
