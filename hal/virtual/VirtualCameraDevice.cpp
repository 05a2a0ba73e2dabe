// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/VirtualCameraDevice.h"

#include <log/log.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <set>

#include "hal/virtual/FrameRate.h"
#include "hal/virtual/JpegTrailer.h"
#include "hal/virtual/RequestTemplates.h"
#include "hal/virtual/StaticCharacteristics.h"
#include "hal/virtual/StreamConfigurationCheck.h"
#include "platform/buffers/HostBufferAllocator.h"

namespace camdev34::hal::virtualcamera {

namespace buffers = android::hardware::buffers;

namespace {

// Implements the camera3 device calls and the thread that turns accepted requests into frames.
// Client calls enter through the static functions in kOps, which recover the object from priv and
// forward to the member functions. processCaptureRequest checks and copies a request into queue
// under lock; pipelineLoop takes requests out one at a time and hands them to producer with the
// lock released. stateChanged reports progress, room, flushes and closing, while workAvailable
// wakes the pipeline thread. Streams must be configured after initialize and before the first
// request, and shutdown ends everything in a fixed order.
constexpr char kLogTag[] = "VirtualCamera";

// Gives null both for null input and for a failed allocation, so a caller that must tell them
// apart has to look at the input as well, as processCaptureRequest does with ownSettings.
MetadataPtr clone(const camera_metadata_t* metadata) {
    return MetadataPtr(metadata != nullptr ? clone_camera_metadata(metadata) : nullptr);
}

// The null size argument means that only the buffer's internal structure is validated, without
// comparing it with an expected size.
bool validMetadata(const camera_metadata_t* metadata) {
    return metadata != nullptr && validate_camera_metadata_structure(metadata, nullptr) == 0;
}

// The cameras open right now: each opens once at a time.
Mutex gOpenLock;
// Holds profile ids. open inserts and shutdown erases, both under gOpenLock, which is separate
// from the per-device lock because it covers all devices.
std::set<int> gOpenCameras GUARDED_BY(gOpenLock);

}  // namespace

// The entries are matched to the struct's members by position, so their order must follow the
// declaration of camera3_device_ops_t.
const camera3_device_ops_t VirtualCameraDevice::kOps = {
    VirtualCameraDevice::sInitialize,
    VirtualCameraDevice::sConfigureStreams,
    VirtualCameraDevice::sDefaultSettings,
    VirtualCameraDevice::sProcessCaptureRequest,
    VirtualCameraDevice::sDump,
    VirtualCameraDevice::sFlush,
};

// Keeps a reference to profile, not a copy, so the profile must outlive the device. No thread runs
// yet: open starts the pipeline once construction is complete.
VirtualCameraDevice::VirtualCameraDevice(const hw_module_t* module, const CameraProfile& profile)
    : profile(profile), producer(profile) {
    device.common.tag = HARDWARE_DEVICE_TAG;
    device.common.version = profile.deviceVersion;
    device.common.module = module;
    device.common.close = sClose;
    device.ops = &kOps;
    // fromDevice reads this pointer back on each client call, so the object must stay at one
    // address for its whole life.
    device.priv = this;
}

VirtualCameraDevice::~VirtualCameraDevice() {
    // Also covers a device destroyed without sClose. After sClose this second call returns at
    // once, because stopping is already set.
    shutdown();
}

int VirtualCameraDevice::open(const hw_module_t* module, const CameraProfile& profile,
                              hw_device_t** out) {
    if (out == nullptr || profile.deviceVersion == 0) {
        return -EINVAL;
    }
    {
        MutexLock held(gOpenLock);
        // Insertion and duplicate test are one step under the lock, so of two simultaneous opens
        // of one camera exactly one succeeds and the other gets -EBUSY.
        if (!gOpenCameras.insert(profile.id).second) {
            return -EBUSY;
        }
    }
    auto opened = std::make_unique<VirtualCameraDevice>(module, profile);
    // Tells shutdown that this object owns the entry in gOpenCameras. A device built directly
    // through the constructor leaves it false and so cannot erase the entry of another device.
    opened->registered = true;
    opened->pipeline = std::thread([self = opened.get()] { self->pipelineLoop(); });
    // The client frees the device through common.close, which takes the ownership back.
    *out = &opened.release()->device.common;
    return 0;
}

// Null gives null, which the wrappers turn into an error code, a null result or, for sDump, no
// action.
VirtualCameraDevice* VirtualCameraDevice::fromDevice(const camera3_device_t* device) {
    return device != nullptr ? static_cast<VirtualCameraDevice*>(device->priv) : nullptr;
}

int VirtualCameraDevice::sClose(hw_device_t* device) {
    // common is the first member of camera3_device_t, so the two pointers convert.
    VirtualCameraDevice* self = fromDevice(reinterpret_cast<camera3_device_t*>(device));
    if (self == nullptr) {
        return -EINVAL;
    }
    // Takes back the ownership that open released. The object is destroyed on return, so the
    // client must not use the device pointer afterwards.
    std::unique_ptr<VirtualCameraDevice> owner(self);
    owner->shutdown();
    return 0;
}

int VirtualCameraDevice::sInitialize(const camera3_device_t* device,
                                     const camera3_callback_ops_t* ops) {
    VirtualCameraDevice* self = fromDevice(device);
    return self != nullptr ? self->initialize(ops) : -ENODEV;
}

int VirtualCameraDevice::sConfigureStreams(const camera3_device_t* device,
                                           camera3_stream_configuration_t* streams) {
    VirtualCameraDevice* self = fromDevice(device);
    return self != nullptr ? self->configureStreams(streams) : -ENODEV;
}

const camera_metadata_t* VirtualCameraDevice::sDefaultSettings(const camera3_device_t* device,
                                                               int type) {
    VirtualCameraDevice* self = fromDevice(device);
    return self != nullptr ? self->defaultSettings(type) : nullptr;
}

int VirtualCameraDevice::sProcessCaptureRequest(const camera3_device_t* device,
                                                camera3_capture_request_t* request) {
    VirtualCameraDevice* self = fromDevice(device);
    return self != nullptr ? self->processCaptureRequest(request) : -ENODEV;
}

void VirtualCameraDevice::sDump(const camera3_device_t* device, int fd) {
    VirtualCameraDevice* self = fromDevice(device);
    if (self != nullptr) {
        self->dump(fd);
    }
}

int VirtualCameraDevice::sFlush(const camera3_device_t* device) {
    VirtualCameraDevice* self = fromDevice(device);
    return self != nullptr ? self->flush() : -ENODEV;
}

// Both callbacks are required, since results and shutter messages have no other way out. Until
// this succeeds, callbacks stays null and configureStreams, processCaptureRequest and flush answer
// -ENODEV.
int VirtualCameraDevice::initialize(const camera3_callback_ops_t* ops) {
    if (ops == nullptr || ops->process_capture_result == nullptr || ops->notify == nullptr) {
        return -ENODEV;
    }
    MutexLock held(lock);
    if (stopping) {
        return -ENODEV;
    }
    callbacks = ops;
    return 0;
}

// The wait releases the lock, so anything read from guarded fields before the call may be stale
// after it. Closing also ends the wait, which is why the caller must test the result.
bool VirtualCameraDevice::waitIdleLocked(MutexLock& held) {
    stateChanged.wait(held,
                      [this]() REQUIRES(lock) { return stopping || (queue.empty() && !busy); });
    return !stopping;
}

int VirtualCameraDevice::configureStreams(camera3_stream_configuration_t* list) {
    if (list == nullptr) {
        return -EINVAL;
    }
    MutexLock held(lock);
    if (stopping || callbacks == nullptr) {
        return -ENODEV;
    }
    // Checked before waiting and before any change, so a refused list leaves the current streams
    // and mode in force.
    const int status = checkStreamConfiguration(profile, *list);
    if (status != 0) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag,
                            "%s: camera %d refuses the stream configuration", __func__, profile.id);
        return status;
    }
    // A new configuration starts once the frames of the old one are out.
    if (!waitIdleLocked(held)) {
        return -ENODEV;
    }
    streams.clear();
    // Null means ordinary operation. acceptLocked passes this to requestFrameRate, so it must be
    // set before requests for the new streams arrive.
    highSpeed = highSpeedConfigurationOf(profile, *list);
    for (uint32_t i = 0; i < list->num_streams; ++i) {
        camera3_stream_t* stream = list->streams[i];
        // These writes go into the client's own stream objects: usage bits are added to those
        // already there, and max_buffers equals the request limit enforced in
        // processCaptureRequest.
        stream->usage |= kStreamUsage;
        stream->max_buffers = kPipelineDepth;
        // The stream's address is the key, so requests must name the same camera3_stream_t objects
        // that were configured here.
        streams[stream] = StreamRecord{physicalIdOf(*stream)};
    }
    return 0;
}

// Builds each template on first use and caches it. The returned pointer stays owned by the device
// and is valid until the device is destroyed; a build that yields null is tried again on the next
// call.
const camera_metadata_t* VirtualCameraDevice::defaultSettings(int type) {
    if (type < CAMERA3_TEMPLATE_PREVIEW || type >= CAMERA3_TEMPLATE_COUNT) {
        return nullptr;
    }
    MutexLock held(lock);
    if (!templates[type]) {
        templates[type] = buildRequestTemplate(profile, type);
    }
    return templates[type].get();
}

int VirtualCameraDevice::checkRequestLocked(const camera3_capture_request_t& request) const {
    if (request.num_output_buffers == 0 || request.output_buffers == nullptr ||
        request.input_buffer != nullptr) {
        return -EINVAL;
    }
    // Null settings mean "repeat the last ones", which is acceptable only when an earlier request
    // has left some in lastSettings.
    if (request.settings == nullptr ? !lastSettings : !validMetadata(request.settings)) {
        return -EINVAL;
    }
    if (RequestFaults::checkSettings(request.settings, request.num_output_buffers) != 0) {
        return -EINVAL;
    }
    std::set<const camera3_stream_t*> seen;
    for (uint32_t i = 0; i < request.num_output_buffers; ++i) {
        const camera3_stream_buffer_t& buffer = request.output_buffers[i];
        const camera3_stream_t* stream = buffer.stream;
        // Refuses streams that are not configured, and a stream named twice in one request.
        // acceptLocked relies on the first test when it looks the stream up with at().
        if (streams.count(stream) == 0 || !seen.insert(stream).second) {
            return -EINVAL;
        }
        buffers::BufferInfo info;
        if (buffer.buffer == nullptr || !buffers::getBufferInfo(*buffer.buffer, &info) ||
            info.format != stream->format) {
            return -EINVAL;
        }
        // A BLOB buffer is judged by bytes, as it must hold the JPEG trailer and at least one byte
        // more. Other formats must match the stream's width and height exactly.
        const bool sizeFits = stream->format == HAL_PIXEL_FORMAT_BLOB
                                  ? info.byteSize > kJpegTrailerSize
                                  : info.width == stream->width && info.height == stream->height;
        if (!sizeFits) {
            return -EINVAL;
        }
    }
    if (request.num_physcam_settings > 0 &&
        (request.physcam_id == nullptr || request.physcam_settings == nullptr)) {
        return -EINVAL;
    }
    // Each physical camera may have settings once per request, and its id must be among those of
    // this logical camera's profile.
    std::set<std::string> physicalIds;
    for (uint32_t i = 0; i < request.num_physcam_settings; ++i) {
        const CameraProfile* physical = findCameraProfile(request.physcam_id[i]);
        if (physical == nullptr ||
            std::find(profile.physicalIds.begin(), profile.physicalIds.end(), physical->id) ==
                profile.physicalIds.end() ||
            !physicalIds.insert(request.physcam_id[i]).second ||
            !validMetadata(request.physcam_settings[i])) {
            return -EINVAL;
        }
    }
    return 0;
}

// Expects a request that checkRequestLocked has passed under the same hold of the lock. Settings
// are cloned because the pipeline thread uses them after the client's call has returned.
CaptureRequest VirtualCameraDevice::acceptLocked(const camera3_capture_request_t& request) {
    CaptureRequest accepted;
    accepted.frameNumber = request.frame_number;
    accepted.settings = clone(request.settings != nullptr ? request.settings : lastSettings.get());
    // Reads the request's own settings, not the repeated ones, so a request with null settings
    // passes null here even though accepted.settings holds a copy of lastSettings.
    accepted.faults = RequestFaults::fromSettings(request.settings);
    accepted.frameRate = requestFrameRate(accepted.settings.get(), highSpeed);
    for (uint32_t i = 0; i < request.num_output_buffers; ++i) {
        const camera3_stream_buffer_t& buffer = request.output_buffers[i];
        OutputBuffer output;
        output.buffer = buffer;
        output.format = buffer.stream->format;
        output.width = buffer.stream->width;
        output.height = buffer.stream->height;
        output.physicalId = streams.at(buffer.stream).physicalId;
        accepted.outputs.push_back(std::move(output));
    }
    for (uint32_t i = 0; i < request.num_physcam_settings; ++i) {
        accepted.physicalSettings.emplace_back(request.physcam_id[i],
                                               clone(request.physcam_settings[i]));
    }
    return accepted;
}

int VirtualCameraDevice::processCaptureRequest(camera3_capture_request_t* request) {
    if (request == nullptr) {
        return -EINVAL;
    }
    MutexLock held(lock);
    if (stopping || callbacks == nullptr) {
        return -ENODEV;
    }
    if (checkRequestLocked(*request) != 0) {
        __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s: camera %d refuses request %u",
                            __func__, profile.id, request->frame_number);
        return -EINVAL;
    }
    CaptureRequest accepted = acceptLocked(*request);
    if (!accepted.settings) {
        return -ENOMEM;
    }
    // A second copy, because accepted.settings moves to the pipeline thread while this one stays
    // behind for later requests. Making it before the wait means an allocation failure leaves no
    // state changed.
    MetadataPtr ownSettings = clone(request->settings);
    if (request->settings != nullptr && !ownSettings) {
        return -ENOMEM;
    }
    // As many requests in flight as the pipeline is deep: the caller waits for room.
    ++callersInside;
    stateChanged.wait(held, [this]() REQUIRES(lock) {
        // The frame in progress has left queue but still counts. With a depth of 4, three queued
        // and one busy make 4, which is not below 4, so the caller waits.
        return stopping || queue.size() + (busy ? 1 : 0) < size_t{kPipelineDepth};
    });
    --callersInside;
    if (stopping) {
        // shutdown may be waiting for callersInside to reach zero, and this wakes it to look
        // again.
        stateChanged.notify_all();
        return -ENODEV;
    }
    if (ownSettings) {
        // Updated only once the request is certain to be queued, so a refused or abandoned one
        // never becomes the settings that later requests repeat.
        lastSettings = std::move(ownSettings);
    }
    ++requestsAccepted;
    queue.push_back(std::move(accepted));
    workAvailable.notify_one();
    return 0;
}

void VirtualCameraDevice::dump(int fd) {
    std::string text;
    char line[256];
    {
        MutexLock held(lock);
        // The version keeps its major number above the low eight bits: 0x0305 prints as 3.5.
        // snprintf cuts a line that exceeds the buffer instead of overrunning it.
        snprintf(line, sizeof(line), "Virtual camera %d (device API %u.%u)%s%s\n", profile.id,
                 profile.deviceVersion >> 8, profile.deviceVersion & 0xff,
                 callbacks == nullptr ? ", not initialized" : "", stopping ? ", closing" : "");
        text += line;
        snprintf(line, sizeof(line), "  configured streams: %zu%s\n", streams.size(),
                 highSpeed != nullptr ? ", constrained high speed" : "");
        text += line;
        for (const auto& [stream, record] : streams) {
            snprintf(line, sizeof(line),
                     "    stream %p: type %d, %ux%u, format 0x%x, usage 0x%x, max buffers %u, "
                     "camera %s\n",
                     static_cast<const void*>(stream), stream->stream_type, stream->width,
                     stream->height, stream->format, stream->usage, stream->max_buffers,
                     record.physicalId.empty() ? "logical" : record.physicalId.c_str());
            text += line;
        }
        snprintf(line, sizeof(line),
                 "  requests: %u accepted, %zu queued, %s; flushes running: %d\n", requestsAccepted,
                 queue.size(), busy ? "one in progress" : "none in progress", flushing);
        text += line;
        snprintf(line, sizeof(line),
                 "  frames produced: %" PRId64 ", last frame number: %u, last shutter: %" PRIu64
                 " ns\n",
                 framesProduced, lastFrameNumber, lastShutter);
        text += line;
    }
    // Written without the lock: a slow reader must not stall the pipeline.
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from done; an error or zero ends
    // the dump quietly.
    while (fd >= 0 && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
}

// Fails what is queued and cuts short the frame in progress. The queue is emptied under the lock,
// but the client is called back without it, so a callback may enter the device again.
int VirtualCameraDevice::flush() {
    std::deque<CaptureRequest> pending;
    const camera3_callback_ops_t* ops = nullptr;
    {
        MutexLock held(lock);
        if (stopping || callbacks == nullptr) {
            return -ENODEV;
        }
        // From here pipelineLoop starts no new request, and a producer sleeping in sleepUntil
        // wakes. A count rather than a flag lets several flushes overlap.
        ++flushing;
        cancelRequested = true;
        stateChanged.notify_all();
        // The frame in progress gives up or finishes; then nothing runs while the queue fails.
        stateChanged.wait(held, [this]() REQUIRES(lock) { return !busy; });
        pending.swap(queue);
        ops = callbacks;
        // The emptied queue has room again, so waiting callers may add requests now; these are
        // kept, not failed, and run when the last flush ends.
        stateChanged.notify_all();
    }
    for (CaptureRequest& request : pending) {
        FrameProducer::failRequest(request, ops);
    }
    MutexLock held(lock);
    --flushing;
    // With two flushes overlapping, the first to finish lowers the count from 2 to 1 and
    // cancellation stays on for the other.
    cancelRequested = flushing > 0 || stopping;
    stateChanged.notify_all();
    workAvailable.notify_all();
    return 0;
}

// Only the first call does the work. The order matters: stop new work, wait for callers, flushes
// and the frame in progress, join the thread, fail the remaining requests, and finally let the
// camera be opened again.
void VirtualCameraDevice::shutdown() {
    std::deque<CaptureRequest> pending;
    const camera3_callback_ops_t* ops = nullptr;
    {
        MutexLock held(lock);
        if (stopping) {
            return;
        }
        stopping = true;
        cancelRequested = true;
        stateChanged.notify_all();
        workAvailable.notify_all();
        // Callers waiting for room leave first: the device is about to go away under them.
        stateChanged.wait(
            held, [this]() REQUIRES(lock) { return !busy && callersInside == 0 && flushing == 0; });
        pending.swap(queue);
        ops = callbacks;
    }
    // Joined without the lock, because pipelineLoop needs it to wake up, see stopping and return.
    if (pipeline.joinable()) {
        pipeline.join();
    }
    // If initialize never succeeded ops is null, but then no request can have been accepted and
    // this loop has nothing to do.
    for (CaptureRequest& request : pending) {
        FrameProducer::failRequest(request, ops);
    }
    if (registered) {
        MutexLock held(gOpenLock);
        gOpenCameras.erase(profile.id);
    }
}

bool VirtualCameraDevice::isOpen(int cameraId) {
    MutexLock held(gOpenLock);
    return gOpenCameras.count(cameraId) != 0;
}

// Making one frame at a time on one thread keeps frames in the order of the queue. Requests still
// queued when stopping is seen are left for shutdown to fail.
void VirtualCameraDevice::pipelineLoop() {
    MutexLock held(lock);
    while (true) {
        workAvailable.wait(held, [this]() REQUIRES(lock) {
            return stopping || (flushing == 0 && !queue.empty());
        });
        if (stopping) {
            return;
        }
        CaptureRequest request = std::move(queue.front());
        queue.pop_front();
        // Set in the same hold of the lock as the pop, so waiters never see the request as neither
        // queued nor in progress.
        busy = true;
        const camera3_callback_ops_t* ops = callbacks;
        // Must be released here: the producer can call sleepUntil on this object, which takes the
        // same lock, and client calls must be able to go on during a frame.
        held.unlock();
        producer.produce(request, ops, *this);
        held.lock();
        busy = false;
        // Copied into guarded fields so that dump can report them without touching the producer
        // while it works.
        framesProduced = producer.framesProduced();
        lastShutter = producer.lastTimestamp();
        lastFrameNumber = request.frameNumber;
        stateChanged.notify_all();
    }
}

// True when the deadline passed undisturbed, false when a flush or close interrupted the sleep or
// was already under way. wait_until returns the predicate's value, hence the negation.
bool VirtualCameraDevice::sleepUntil(std::chrono::steady_clock::time_point deadline) {
    MutexLock held(lock);
    return !stateChanged.wait_until(held, deadline,
                                    [this]() REQUIRES(lock) { return flushing > 0 || stopping; });
}

// Reads the atomic mirror instead of taking the lock, so the producer can poll it cheaply in the
// middle of a frame.
bool VirtualCameraDevice::cancelled() const {
    return cancelRequested.load();
}

}  // namespace camdev34::hal::virtualcamera
