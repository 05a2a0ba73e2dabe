// SPDX-License-Identifier: Apache-2.0
#include "tests/hal/virtual/TestCameraClient.h"

#include <unistd.h>

#include <cstring>

#include "hal/virtual/VirtualCameraModule.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "platform/buffers/HostBufferAllocator.h"
#include "support/TimeScale.h"

namespace camdev34::test {

namespace buffers = android::hardware::buffers;
namespace vc = hal::virtualcamera;

// Plays the camera framework's part for the tests: it opens and initializes a device, allocates
// buffers, sends requests, and collects what the callbacks deliver in one record per frame number.
// The object itself is the callback table given to the device, and the static callbacks cast it
// back to reach the records. One mutex guards the records, and each callback wakes the waiting
// test. The order is configure, submit, waitForFrame and only then frame, because a record can
// still change until its buffers are back.
const camera_metadata_t* FrameRecord::partial(uint32_t index) const {
    for (const Result& result : results) {
        if (result.partial == index) {
            return result.metadata.get();
        }
    }
    return nullptr;
}

// Matches by address, so a copy of the stream finds nothing. If a stream's buffer came back more
// than once, the first one is returned; with none, the result is null.
const FrameRecord::Buffer* FrameRecord::bufferOf(const camera3_stream_t* stream) const {
    for (const Buffer& buffer : buffers) {
        if (buffer.stream == stream) {
            return &buffer;
        }
    }
    return nullptr;
}

// Fields not named here stay zero, including usage and max_buffers, which the device fills in when
// it accepts the stream. The id pointer is stored as it is, so the string must outlive the stream.
camera3_stream_t outputStream(int format, uint32_t width, uint32_t height, const char* physicalId) {
    camera3_stream_t stream{};
    stream.stream_type = CAMERA3_STREAM_OUTPUT;
    stream.width = width;
    stream.height = height;
    stream.format = format;
    stream.rotation = CAMERA3_STREAM_ROTATION_0;
    stream.physical_camera_id = physicalId;
    return stream;
}

// Stops at the first step that fails and leaves its code in status. If only initialize fails, the
// device pointer is already set, so the destructor still closes the device.
TestCameraClient::TestCameraClient(int cameraId) : cameraId(cameraId) {
    // Both callbacks must be in place before initialize hands this object to the device.
    process_capture_result = sProcessCaptureResult;
    notify = sNotify;
    // A module that fails to start or to describe the camera opens nothing.
    status = HMI.init();
    if (status != 0) {
        return;
    }
    camera_info_t info{};
    status = HMI.get_camera_info(cameraId, &info);
    if (status != 0) {
        return;
    }
    // Borrowed from the module and never freed here; submit reads the maximum JPEG size from it.
    characteristics = info.static_camera_characteristics;
    hw_device_t* opened = nullptr;
    const std::string id = std::to_string(cameraId);
    status = HMI.common.methods->open(&HMI.common, id.c_str(), &opened);
    if (status != 0) {
        return;
    }
    cameraDevice = reinterpret_cast<camera3_device_t*>(opened);
    // The device keeps this address for its callbacks, so the client must stay where it is until
    // the device is closed.
    status = cameraDevice->ops->initialize(cameraDevice, this);
}

TestCameraClient::~TestCameraClient() {
    // Closing comes first, so that the device is done with the buffers before they are freed.
    close();
    for (buffer_handle_t handle : handles) {
        buffers::freeBuffer(const_cast<native_handle_t*>(handle));
    }
}

// Can be called more than once: after the first call the pointer is null and the result is 0. A
// test can therefore close early and leave the destructor nothing to do.
int TestCameraClient::close() {
    if (cameraDevice == nullptr) {
        return 0;
    }
    const int result = cameraDevice->common.close(&cameraDevice->common);
    cameraDevice = nullptr;
    return result;
}

int TestCameraClient::configure(const std::vector<camera3_stream_t*>& streams,
                                uint32_t operationMode) {
    camera3_stream_configuration_t list{};
    list.num_streams = static_cast<uint32_t>(streams.size());
    list.streams = const_cast<camera3_stream_t**>(streams.data());
    list.operation_mode = operationMode;
    return cameraDevice->ops->configure_streams(cameraDevice, &list);
}

// Allocates a new buffer for each stream and keeps it until the client is destroyed, so tests can
// read pictures long after the frame is done. Returns the device's own code.
int TestCameraClient::submit(uint32_t frameNumber, const camera_metadata_t* settings,
                             const std::vector<camera3_stream_t*>& streams,
                             const std::vector<int>& fences, uint32_t numPhysical,
                             const char** physicalIds, const camera_metadata_t** physicalSettings) {
    std::vector<camera3_stream_buffer_t> outputs;
    for (size_t i = 0; i < streams.size(); ++i) {
        camera3_stream_t* stream = streams[i];
        native_handle_t* handle = nullptr;
        // A blob buffer is one row of bytes as long as the largest JPEG, whatever the picture
        // size; the other formats use the stream's dimensions.
        if (stream->format == HAL_PIXEL_FORMAT_BLOB) {
            camera_metadata_ro_entry_t entry{};
            find_camera_metadata_ro_entry(characteristics, ANDROID_JPEG_MAX_SIZE, &entry);
            handle = buffers::allocateBuffer(static_cast<uint32_t>(entry.data.i32[0]), 1,
                                             buffers::kFormatBlob, stream->usage);
        } else {
            handle = buffers::allocateBuffer(stream->width, stream->height, stream->format,
                                             stream->usage);
        }
        handles.push_back(handle);
        camera3_stream_buffer_t buffer{};
        buffer.stream = stream;
        // The device gets the address of the stored handle, so the container must not move its
        // elements when further handles are added.
        buffer.buffer = &handles.back();
        buffer.status = CAMERA3_BUFFER_STATUS_OK;
        // Streams beyond the end of the fence list get -1, meaning there is nothing to wait for.
        buffer.acquire_fence = i < fences.size() ? fences[i] : -1;
        buffer.release_fence = -1;
        outputs.push_back(buffer);
    }
    {
        // The count has to be recorded before the request goes out, since results may arrive
        // before the call returns. The lock is released first because the callbacks take it too.
        std::lock_guard<std::mutex> held(lock);
        frames[frameNumber].buffersRequested = outputs.size();
    }
    camera3_capture_request_t request{};
    request.frame_number = frameNumber;
    request.settings = settings;
    request.num_output_buffers = static_cast<uint32_t>(outputs.size());
    request.output_buffers = outputs.data();
    request.num_physcam_settings = numPhysical;
    request.physcam_id = physicalIds;
    request.physcam_settings = physicalSettings;
    const int result = cameraDevice->ops->process_capture_request(cameraDevice, &request);
    // Removing the record lets the same frame number be submitted again with a clean start.
    if (result != 0) {
        std::lock_guard<std::mutex> held(lock);
        frames.erase(frameNumber);
    }
    return result;
}

// The caller must hold the lock. A record that was never submitted has a count of 0 and is not
// done, and more buffers than requested still count as done.
bool TestCameraClient::frameDoneLocked(uint32_t frameNumber) const {
    auto it = frames.find(frameNumber);
    return it != frames.end() && it->second.buffersRequested > 0 &&
           it->second.buffers.size() >= it->second.buffersRequested;
}

bool TestCameraClient::frameDone(uint32_t frameNumber) {
    std::lock_guard<std::mutex> held(lock);
    return frameDoneLocked(frameNumber);
}

// Returns false after 10 seconds, scaled for slow runs. The condition is checked before waiting
// and after each wakeup, so a frame that is already complete returns at once.
bool TestCameraClient::waitForFrame(uint32_t frameNumber) {
    std::unique_lock<std::mutex> held(lock);
    return changed.wait_for(held, camdev34::test::scaled(std::chrono::seconds(10)),
                            [&] { return frameDoneLocked(frameNumber); });
}

// The reference is used after the lock is released, so call this once the frame is done. An
// unknown number creates an empty record.
const FrameRecord& TestCameraClient::frame(uint32_t frameNumber) {
    std::lock_guard<std::mutex> held(lock);
    return frames[frameNumber];
}

// Starts from the device's template, sets the frame rate tag to 0, and applies the caller's edit
// last so that it can replace either.
MetadataPtr TestCameraClient::settings(
    int type, const std::function<void(hal::virtualcamera::MetadataBuilder&)>& edit) {
    vc::MetadataBuilder builder;
    builder.merge(cameraDevice->ops->construct_default_request_settings(cameraDevice, type));
    builder.set<int32_t>(vc::kTagSensorFrameRate, {0});
    // Calling an empty std::function would throw, so a test without changes skips it.
    if (edit) {
        edit(builder);
    }
    return builder.build();
}

std::vector<uint8_t> TestCameraClient::readBuffer(buffer_handle_t handle) {
    buffers::BufferMapping mapping = buffers::mapBuffer(handle);
    if (mapping.data == nullptr) {
        // A buffer that cannot be mapped gives an empty vector, which callers have to tell apart
        // from a picture.
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(mapping.data);
    // The bytes are copied while the mapping still exists; the pointer is no use after unmapping.
    std::vector<uint8_t> copy(bytes, bytes + mapping.size);
    buffers::unmapBuffer(mapping);
    return copy;
}

// The result and its arrays belong to the device and are valid only during the call, so the
// metadata is cloned. One call may bring metadata, buffers or both, and several calls can add to
// the same record.
void TestCameraClient::sProcessCaptureResult(const camera3_callback_ops_t* ops,
                                             const camera3_capture_result_t* result) {
    // The device passes back the pointer given to initialize, which is the client itself, so the
    // cast recovers the whole object.
    auto* self = static_cast<TestCameraClient*>(const_cast<camera3_callback_ops_t*>(ops));
    std::lock_guard<std::mutex> held(self->lock);
    FrameRecord& record = self->frames[result->frame_number];
    if (result->result != nullptr) {
        FrameRecord::Result copy;
        copy.partial = result->partial_result;
        copy.metadata.reset(clone_camera_metadata(result->result));
        for (uint32_t i = 0; i < result->num_physcam_metadata; ++i) {
            copy.physical.emplace_back(
                result->physcam_ids[i],
                MetadataPtr(clone_camera_metadata(result->physcam_metadata[i])));
        }
        record.events.push_back("partial " + std::to_string(result->partial_result));
        record.results.push_back(std::move(copy));
    }
    // One event for each call that brings buffers, however many it holds, so buffers returned in
    // separate calls show up as separate events.
    if (result->num_output_buffers > 0) {
        record.events.push_back("buffers");
    }
    for (uint32_t i = 0; i < result->num_output_buffers; ++i) {
        const camera3_stream_buffer_t& buffer = result->output_buffers[i];
        // Stores the handle itself and not the pointer to it. The release fence is recorded only
        // as a number.
        record.buffers.push_back(
            {buffer.stream, *buffer.buffer, buffer.status, buffer.release_fence});
    }
    self->changed.notify_all();
}

// Every message type other than shutter is read as an error. Errors are kept twice: as text in the
// event list, for order, and as a pair of code and stream, for exact checks.
void TestCameraClient::sNotify(const camera3_callback_ops_t* ops,
                               const camera3_notify_msg_t* message) {
    auto* self = static_cast<TestCameraClient*>(const_cast<camera3_callback_ops_t*>(ops));
    std::lock_guard<std::mutex> held(self->lock);
    if (message->type == CAMERA3_MSG_SHUTTER) {
        FrameRecord& record = self->frames[message->message.shutter.frame_number];
        record.events.push_back("shutter");
        record.timestamp = message->message.shutter.timestamp;
    } else {
        FrameRecord& record = self->frames[message->message.error.frame_number];
        record.events.push_back("error " + std::to_string(message->message.error.error_code));
        record.errors.emplace_back(message->message.error.error_code,
                                   message->message.error.error_stream);
    }
    self->changed.notify_all();
}

}  // namespace camdev34::test
