// SPDX-License-Identifier: Apache-2.0
// A client of one virtual camera device for tests: opens it through the
// module record, records every callback per frame, and hands out buffers
// from the host allocator.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hal/virtual/MetadataBuilder.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::test {

using hal::virtualcamera::MetadataPtr;

/** Everything the device reported for one frame, in arrival order. */
struct FrameRecord {
    struct Result {
        uint32_t partial = 0;
        MetadataPtr metadata;
        std::vector<std::pair<std::string, MetadataPtr>> physical;
    };
    struct Buffer {
        camera3_stream_t* stream = nullptr;
        buffer_handle_t handle = nullptr;
        int status = CAMERA3_BUFFER_STATUS_OK;
        int releaseFence = -1;
    };
    std::vector<std::string> events;  // "shutter", "error 2", "partial 1", "buffers"
    uint64_t timestamp = 0;           // of the shutter
    std::vector<std::pair<int, camera3_stream_t*>> errors;
    std::vector<Result> results;  // those with metadata
    std::vector<Buffer> buffers;
    size_t buffersRequested = 0;

    /** The metadata of the result with this partial index, or nullptr. */
    const camera_metadata_t* partial(uint32_t index) const;
    /** The returned buffer of stream, or nullptr. */
    const Buffer* bufferOf(const camera3_stream_t* stream) const;
};

/** A stream description for a test. */
camera3_stream_t outputStream(int format, uint32_t width, uint32_t height,
                              const char* physicalId = nullptr);

/** One open virtual camera with a callback table of the test's own. */
class TestCameraClient : public camera3_callback_ops_t {
public:
    /** Inits the module and opens camera id; check device() before use. */
    explicit TestCameraClient(int cameraId);
    /** Closes the device if still open and frees every buffer. */
    ~TestCameraClient();

    camera3_device_t* device() const { return cameraDevice; }
    /** 0, or the first failure of the module's init, get_camera_info, open and initialize. */
    int openStatus() const { return status; }

    /**
     * Configures the streams given in operationMode (normal by default); the records must
     * outlive the configuration.
     */
    int configure(const std::vector<camera3_stream_t*>& streams,
                  uint32_t operationMode = CAMERA3_STREAM_CONFIGURATION_NORMAL_MODE);

    /**
     * Sends a request with one new buffer per stream (BLOB buffers JPEG_MAX_SIZE bytes).
     * fences (when given) are the acquire fences, one per stream, -1 for none.
     */
    int submit(uint32_t frameNumber, const camera_metadata_t* settings,
               const std::vector<camera3_stream_t*>& streams, const std::vector<int>& fences = {},
               uint32_t numPhysical = 0, const char** physicalIds = nullptr,
               const camera_metadata_t** physicalSettings = nullptr);

    /** Waits (10 s at most) until every buffer of frameNumber came back; false if not. */
    bool waitForFrame(uint32_t frameNumber);

    /** True when every buffer of frameNumber came back already. */
    bool frameDone(uint32_t frameNumber);

    /** The record of a frame; stable once waitForFrame returned true for it. */
    const FrameRecord& frame(uint32_t frameNumber);

    /** A copy of template type with the vendor frame rate 0 and the given extra entries. */
    MetadataPtr settings(
        int type, const std::function<void(hal::virtualcamera::MetadataBuilder&)>& edit = nullptr);

    /** Closes the device now; its return value. */
    int close();

    /** Maps handle and copies its bytes out. */
    static std::vector<uint8_t> readBuffer(buffer_handle_t handle);

private:
    static void sProcessCaptureResult(const camera3_callback_ops_t* ops,
                                      const camera3_capture_result_t* result);
    static void sNotify(const camera3_callback_ops_t* ops, const camera3_notify_msg_t* message);
    bool frameDoneLocked(uint32_t frameNumber) const;

    int cameraId;
    int status = 0;
    camera3_device_t* cameraDevice = nullptr;
    const camera_metadata_t* characteristics = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::map<uint32_t, FrameRecord> frames;
    std::deque<buffer_handle_t> handles;  // stable addresses for camera3_stream_buffer_t
};

}  // namespace camdev34::test
