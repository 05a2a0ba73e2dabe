// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/FrameProducer.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <set>

#include "hal/virtual/ImageWriter.h"
#include "hal/virtual/PatternWriter.h"
#include "hal/virtual/RequestTemplates.h"
#include "hal/virtual/ResultMetadata.h"
#include "hal/virtual/StaticCharacteristics.h"
#include "platform/buffers/HostBufferAllocator.h"

namespace camdev34::hal::virtualcamera {

namespace buffers = android::hardware::buffers;
using Clock = std::chrono::steady_clock;

namespace {

// Fence waits are sliced so that a flush is noticed quickly.
constexpr int kFencePollSliceMs = 10;

// Errors about a whole request or its metadata pass a null stream; ERROR_BUFFER names the stream
// whose buffer failed. The message lives on this stack frame, so its address is good only during
// the notify call.
void sendError(const camera3_callback_ops_t* callbacks, uint32_t frameNumber,
               camera3_stream_t* stream, int code) {
    camera3_notify_msg_t message{};
    message.type = CAMERA3_MSG_ERROR;
    message.message.error.frame_number = frameNumber;
    message.message.error.error_stream = stream;
    message.message.error.error_code = code;
    callbacks->notify(callbacks, &message);
}

// Marking each descriptor -1 as it is closed makes a second pass harmless. failRequest runs this
// on requests that never waited and on ones waitFences left half done, and a number closed twice
// could by then belong to another open file.
void closeFences(CaptureRequest& request) {
    for (OutputBuffer& output : request.outputs) {
        if (output.buffer.acquire_fence >= 0) {
            close(output.buffer.acquire_fence);
            output.buffer.acquire_fence = -1;
        }
    }
}

// produce hands the same timestamp to sendPartials, so the shutter and the frame's facts give one
// exposure start.
void sendShutter(const camera3_callback_ops_t* callbacks, uint32_t frameNumber,
                 uint64_t timestamp) {
    camera3_notify_msg_t message{};
    message.type = CAMERA3_MSG_SHUTTER;
    message.message.shutter.frame_number = frameNumber;
    message.message.shutter.timestamp = timestamp;
    callbacks->notify(callbacks, &message);
}

// Neither fence goes back with the buffer: the acquire fence is closed by now, and the pixels are
// written by the CPU before this is called, so the client has nothing left to wait for.
camera3_stream_buffer_t returnedBuffer(const OutputBuffer& output, bool failed) {
    camera3_stream_buffer_t buffer = output.buffer;
    buffer.status = failed ? CAMERA3_BUFFER_STATUS_ERROR : CAMERA3_BUFFER_STATUS_OK;
    buffer.acquire_fence = -1;
    buffer.release_fence = -1;
    return buffer;
}

// The result field stays null and partial_result 0, which marks a result that carries buffers
// only.
void sendBuffers(const camera3_callback_ops_t* callbacks, uint32_t frameNumber,
                 const std::vector<camera3_stream_buffer_t>& buffers) {
    camera3_capture_result_t result{};
    result.frame_number = frameNumber;
    result.num_output_buffers = static_cast<uint32_t>(buffers.size());
    result.output_buffers = buffers.data();
    callbacks->process_capture_result(callbacks, &result);
}

// Returns the buffers of the request in one result without metadata; failed[i] marks the
// buffers that go back in error. The protocol faults bend this wherever the buffers go back
// (a frame, a failed or a flushed request): a lost buffer stays out, and a duplicated one
// comes back a second time, alone, right after.
void returnBuffers(const CaptureRequest& request, const camera3_callback_ops_t* callbacks,
                   const std::vector<bool>& failed) {
    // For example, with three outputs, output 1 lost and duplicateBuffer 0, the client gets one
    // result with buffers 0 and 2, then another with buffer 0 alone. failed needs one entry per
    // output, since it is indexed by output and not by position in the result.
    const RequestFaults& faults = request.faults;
    std::vector<camera3_stream_buffer_t> buffers;
    buffers.reserve(request.outputs.size());
    for (size_t i = 0; i < request.outputs.size(); ++i) {
        if (!faults.loses(i)) {
            buffers.push_back(returnedBuffer(request.outputs[i], failed[i]));
        }
    }
    // With every buffer lost there is nothing to send: a result without metadata or buffers
    // would be a mistake of another kind.
    if (buffers.empty()) {
        return;
    }
    sendBuffers(callbacks, request.frameNumber, buffers);
    // A negative index means no duplicate and has to be caught before the cast, which would turn
    // -1 into a huge size_t. An index past the last output is ignored below.
    if (faults.duplicateBuffer < 0) {
        return;
    }
    const auto twice = static_cast<size_t>(faults.duplicateBuffer);
    if (twice < request.outputs.size() && !faults.loses(twice)) {
        sendBuffers(callbacks, request.frameNumber,
                    {returnedBuffer(request.outputs[twice], failed[twice])});
    }
}

}  // namespace

// Only a reference is kept, so the profile must outlive the producer.
FrameProducer::FrameProducer(const CameraProfile& profile) : profile(profile) {}

// The fences are closed before the first callback, so no descriptor is still held when the client
// gets its buffers back. produce also ends here when a wait is cut short. No member is touched: a
// failed request neither counts as a frame nor shifts the pacing of the next one.
void FrameProducer::failRequest(CaptureRequest& request, const camera3_callback_ops_t* callbacks) {
    closeFences(request);
    sendError(callbacks, request.frameNumber, nullptr, CAMERA3_MSG_ERROR_REQUEST);
    returnBuffers(request, callbacks, std::vector<bool>(request.outputs.size(), true));
}

// Fences are waited on one after another, each with its own limit, so three dead ones can take
// about 6 s. After a cancellation the current fence and the later ones are still open; the caller
// must pass the request to failRequest, which closes them.
bool FrameProducer::waitFences(CaptureRequest& request, FrameControl& control,
                               std::vector<bool>* failed) {
    for (size_t i = 0; i < request.outputs.size(); ++i) {
        int& fence = request.outputs[i].buffer.acquire_fence;
        if (fence < 0) {
            continue;
        }
        bool signalled = false;
        // At most 2000 / 10 = 200 polls, with the cancellation checked before each.
        for (int waited = 0; waited < kFenceTimeoutMs && !signalled; waited += kFencePollSliceMs) {
            if (control.cancelled()) {
                return false;
            }
            pollfd entry{fence, POLLIN, 0};
            const int ready = poll(&entry, 1, kFencePollSliceMs);
            // A descriptor that cannot be polled will never signal: give its buffer up.
            if (ready < 0 || (entry.revents & (POLLERR | POLLNVAL)) != 0) {
                break;
            }
            signalled = ready > 0 && (entry.revents & POLLIN) != 0;
        }
        // The fence is closed whether it signalled or not. A timeout costs only this buffer; the
        // frame goes on with the others.
        close(fence);
        fence = -1;
        (*failed)[i] = !signalled;
    }
    return true;
}

// At 30 frames a second the period is 33,333,333 ns: a request ready 20 ms after the last start
// waits about 13 ms more, one ready after 50 ms starts at once. Lost time is not made up, because
// lastFrameStart holds the real start. The first frame has no predecessor and is not paced.
bool FrameProducer::pace(const CaptureRequest& request, FrameControl& control) {
    Clock::time_point start = Clock::now();
    if (request.frameRate > 0 && lastFrameStart != Clock::time_point{}) {
        const Clock::time_point due =
            lastFrameStart + std::chrono::nanoseconds(1'000'000'000LL / request.frameRate);
        if (due > start) {
            start = due;
        }
    }
    // Added after pacing, so the delay comes on top: a frame due in 13 ms with delayMs 100 starts
    // in 113 ms.
    start += std::chrono::milliseconds(request.faults.delayMs);
    if (start > Clock::now() && !control.sleepUntil(start)) {
        return false;
    }
    // Also catches a cancellation when the frame was already due and no sleep took place.
    return !control.cancelled();
}

// CLOCK_BOOTTIME keeps counting while the system is suspended, unlike the steady clock pace uses,
// so the two must not be compared. Each call advances timestamp: if the last value was 500 and the
// clock still reads 500, the result is 501.
uint64_t FrameProducer::nextTimestamp() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    uint64_t value = uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
    // Two frames never share a timestamp, even on a coarse clock.
    if (value <= timestamp) {
        value = timestamp + 1;
    }
    timestamp = value;
    return value;
}

// The layout comes from the buffer itself, the picture size from the stream. The writers get
// mapping.size so that they can refuse a buffer too small for the picture.
bool FrameProducer::fill(const OutputBuffer& output, uint32_t frameNumber, int jpegQuality) {
    const native_handle_t* handle = *output.buffer.buffer;
    buffers::BufferInfo info;
    if (!buffers::getBufferInfo(handle, &info)) {
        return false;
    }
    // A picture is drawn over the whole buffer; a JPEG fills only its start and the trailer
    // at the end, and the pages between need not exist.
    const bool wholeBuffer = buffers::layoutFormat(info.format) != buffers::kFormatBlob;
    buffers::BufferMapping mapping =
        wholeBuffer ? buffers::mapBufferToFill(handle) : buffers::mapBuffer(handle);
    if (mapping.data == nullptr) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(mapping.data);
    bool written = false;
    switch (buffers::layoutFormat(info.format)) {
        case buffers::kFormatYcbcr420:
            written = PatternWriter::drawYcbcr420(frameNumber, output.width, output.height, bytes,
                                                  mapping.size);
            break;
        case buffers::kFormatRaw16:
            written = PatternWriter::drawRaw16(frameNumber, output.width, output.height, bytes,
                                               mapping.size);
            break;
        case buffers::kFormatBlob:
            // The encoder takes an RGB picture.
            TestPattern::render(frameNumber, output.width, output.height, &rgb);
            written = ImageWriter::writeJpeg(rgb, output.width, output.height, jpegQuality, bytes,
                                             mapping.size, nullptr);
            break;
        default:
            break;
    }
    // Reached from every case, including an unknown format, where written is still false. A return
    // added inside the switch would leave the buffer mapped.
    buffers::unmapBuffer(mapping);
    return written;
}

void FrameProducer::sendPartials(const CaptureRequest& request,
                                 const camera3_callback_ops_t* callbacks, uint64_t shutter) {
    // produce has already counted this frame, so the first one carries frameCounter 1.
    FrameFacts facts;
    facts.timestamp = shutter;
    facts.frameCounter = frameCounter;
    facts.frameDurationNs =
        request.frameRate > 0 ? 1'000'000'000LL / request.frameRate : kMinFrameDurationNs;
    MetadataPtr first = ResultMetadata::firstPartial(request);
    MetadataPtr finalMetadata = ResultMetadata::finalPartial(profile, request, facts);

    // One physical entry per physical camera a buffer of the request came from.
    std::set<std::string> physicalIds;
    for (const OutputBuffer& output : request.outputs) {
        if (!output.physicalId.empty()) {
            physicalIds.insert(output.physicalId);
        }
    }
    // physicalOwned keeps the metadata alive and ids points into the strings of physicalIds, so
    // both containers must stay unchanged until the last callback below has returned.
    std::vector<MetadataPtr> physicalOwned;
    std::vector<const char*> ids;
    std::vector<const camera_metadata_t*> physical;
    for (const std::string& id : physicalIds) {
        physicalOwned.push_back(ResultMetadata::physicalResult(request, id, facts));
        ids.push_back(id.c_str());
        physical.push_back(physicalOwned.back().get());
    }

    camera3_capture_result_t firstResult{};
    firstResult.frame_number = request.frameNumber;
    firstResult.result = first.get();
    // A bad partial index is one past the count the characteristics promise.
    firstResult.partial_result = request.faults.badPartial ? kPartialResultCount + 1 : 1;
    camera3_capture_result_t finalResult{};
    finalResult.frame_number = request.frameNumber;
    finalResult.result = finalMetadata.get();
    finalResult.partial_result = kPartialResultCount;
    finalResult.num_physcam_metadata = static_cast<uint32_t>(ids.size());
    finalResult.physcam_ids = ids.empty() ? nullptr : ids.data();
    finalResult.physcam_metadata = physical.empty() ? nullptr : physical.data();
    // Only the order of the calls changes; each result keeps its own partial index.
    if (request.faults.reversePartials) {
        callbacks->process_capture_result(callbacks, &finalResult);
        callbacks->process_capture_result(callbacks, &firstResult);
    } else {
        callbacks->process_capture_result(callbacks, &firstResult);
        callbacks->process_capture_result(callbacks, &finalResult);
    }
}

void FrameProducer::produce(CaptureRequest& request, const camera3_callback_ops_t* callbacks,
                            FrameControl& control) {
    std::vector<bool> failed(request.outputs.size(), false);
    // The order matters: fences first, then pacing, then the injected failure, so a request meant
    // to fail still waits its turn. When waitFences or pace is cancelled, the checks after it are
    // skipped.
    if (!waitFences(request, control, &failed) || !pace(request, control) ||
        request.faults.failRequest) {
        failRequest(request, callbacks);
        return;
    }
    // Set only once the frame is certain to run, so pacing counts from the last frame really made.
    lastFrameStart = Clock::now();
    ++frameCounter;
    // The timestamp is the exposure start either way; a late shutter only reports it last.
    const uint64_t shutter = nextTimestamp();
    const bool lateShutter = request.faults.lateShutter;
    if (!lateShutter) {
        sendShutter(callbacks, request.frameNumber, shutter);
    }

    // The default quality stands unless the tag is a single byte from 1 to 100; a value of 0 or
    // 101, for instance, is ignored.
    camera_metadata_ro_entry_t quality{};
    int jpegQuality = kDefaultJpegQuality;
    if (find_camera_metadata_ro_entry(request.settings.get(), ANDROID_JPEG_QUALITY, &quality) ==
            0 &&
        quality.type == TYPE_BYTE && quality.count == 1 && quality.data.u8[0] >= 1 &&
        quality.data.u8[0] <= 100) {
        jpegQuality = quality.data.u8[0];
    }
    for (size_t i = 0; i < request.outputs.size(); ++i) {
        // A lost buffer is neither written nor reported: the camera forgets it.
        if (request.faults.loses(i)) {
            continue;
        }
        const OutputBuffer& output = request.outputs[i];
        // A buffer whose fence never signalled may still be in use elsewhere, so it is not drawn
        // into. The flags set here decide the status returnBuffers gives each buffer.
        if (!failed[i] && static_cast<int32_t>(i) != request.faults.dropBuffer) {
            failed[i] = !fill(output, request.frameNumber, jpegQuality);
        } else {
            failed[i] = true;
        }
        if (failed[i]) {
            sendError(callbacks, request.frameNumber, output.buffer.stream,
                      CAMERA3_MSG_ERROR_BUFFER);
        }
    }
    // ERROR_RESULT stands in for both partial results; the buffers still come back below.
    if (request.faults.failResult) {
        sendError(callbacks, request.frameNumber, nullptr, CAMERA3_MSG_ERROR_RESULT);
    } else {
        sendPartials(request, callbacks, shutter);
    }
    returnBuffers(request, callbacks, failed);
    if (lateShutter) {
        sendShutter(callbacks, request.frameNumber, shutter);
    }
}

}  // namespace camdev34::hal::virtualcamera
