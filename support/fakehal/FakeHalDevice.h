// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/legacy_camera_hal.h"
#include "support/fakehal/DeviceThread.h"
#include "support/fakehal/FakeHalRecords.h"

namespace camdev34::test {

/**
 * A scripted legacy camera3 device for tests of the code that drives one.
 *
 * device() is a real camera3_device_t: common.tag is HARDWARE_DEVICE_TAG, common.version the
 * device API version given to the constructor, common.close is set, ops holds all six
 * operations and priv points back at this object. Each operation records its arguments (copies
 * taken inside the call, read back through the getters below), then answers what the test
 * scripted, or what a hook returns. The test sends results and notifications to the client
 * through the callback table the client gave to initialize.
 *
 * Acquire fences: when process_capture_request accepts a request (answers 0), the device owns
 * every acquire fence of it and closes each descriptor, as a real device does once it has
 * waited on them. When it refuses a request (any non-zero answer), it leaves them open: the
 * client still owns them and must close them.
 *
 * After close (through common.close) every operation is refused with -ENODEV (a real device
 * would be freed; this object stays alive so the test can inspect it) and nothing more is sent
 * to the client. A second close is a fault of the client: it is counted and answered -EINVAL.
 *
 * Every member may be called from any thread. Hooks and device thread tasks run without any
 * lock of this object held, so they may call every member, including the senders.
 *
 * Lock order: the object's lock is a leaf; it is never held while calling out (hooks, the
 * client's callbacks, the device thread).
 */
class FakeHalDevice {
public:
    /** The bit that configure_streams ORs into each stream's usage when no hook is set. */
    static constexpr uint32_t kHalUsageBit = 1u << 28;
    /** What configure_streams sets each stream's max_buffers to when no hook is set. */
    static constexpr uint32_t kHalMaxBuffers = 4;

    /** A device of this device API version (common.version). */
    explicit FakeHalDevice(uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_4);
    /** Runs what is queued on the device thread and joins it. */
    ~FakeHalDevice();
    FakeHalDevice(const FakeHalDevice&) = delete;
    FakeHalDevice& operator=(const FakeHalDevice&) = delete;

    /** The device record handed to the client. */
    camera3_device_t* device();
    /** The device record as the hw_device_t that a module's open answers. */
    hw_device_t* common();
    /** The FakeHalDevice behind a device record of this class; null for anything else. */
    static FakeHalDevice* fromDevice(const camera3_device_t* device);

    /**
     * What runs where the device's own work starts and stops, for benchmarks that attribute
     * work (allocations, time) to the device rather than to its client: enter at the start of
     * every entry of the device record and after each call into the client's callbacks returns,
     * leave before each such call and at the end of every entry. Process-wide; null members
     * (the default) run nothing.
     */
    struct WorkHooks {
        void (*enter)() = nullptr;
        void (*leave)() = nullptr;
    };
    /** Installs the work hooks of every device of this class; set them while none is in use. */
    static void setWorkHooks(WorkHooks hooks);

    // ---- Scripted answers and hooks ---------------------------------------------------------

    /** What initialize answers (default 0). */
    void setInitializeResult(int result);
    /** What configure_streams answers when no hook is set (default 0). */
    void setConfigureResult(int result);
    /** What process_capture_request answers when no hook is set (default 0). */
    void setProcessResult(int result);
    /** What flush answers when no hook is set (default 0). */
    void setFlushResult(int result);
    /**
     * Replaces the scripted configure answer: hook runs inside configure_streams after the call
     * was recorded, may change the stream records (usage, max_buffers, format, data_space) as a
     * device does, and its result is the answer. The default changes are not applied then. An
     * empty function removes the hook.
     */
    void onConfigure(std::function<int(camera3_stream_configuration_t*)> hook);
    /**
     * Replaces the scripted process answer: hook runs inside process_capture_request after the
     * call was recorded and its result is the answer. It may send results and notifications
     * from inside the call. It must not close the acquire fences: the device does that itself
     * when the answer is 0. An empty function removes the hook.
     */
    void onProcess(std::function<int(const camera3_capture_request_t*)> hook);
    /** Replaces the scripted flush answer: hook runs inside flush and its result is the answer. */
    void onFlush(std::function<int()> hook);
    /**
     * Runs hook inside close, before the device counts as closed, as a device that returns what
     * it still holds while it closes: sends from inside the hook reach the client. An empty
     * function removes the hook.
     */
    void onClose(std::function<void()> hook);
    /**
     * When on, configure_streams records on the calling thread, then runs the hook (or the
     * default changes) as a task of the device thread and waits for it, so the hook models a
     * device that works, and may notify, from its own thread while the client's call waits.
     */
    void setConfigureRunsOnDeviceThread(bool enabled);
    /**
     * Default settings that construct_default_request_settings answers for type. The buffer is
     * owned by the device and stays valid until it is replaced or the device is destroyed; an
     * empty container removes the type's settings (the operation answers null for a type with
     * none).
     */
    void setDefaultSettings(int type, CameraMetadata settings);

    // ---- What was called --------------------------------------------------------------------

    /** The callback table of the last accepted initialize; null before one, or after a reopen. */
    const camera3_callback_ops_t* callbackOps() const;
    /** Calls of each operation so far, refused ones included. */
    size_t initializeCalls() const;
    size_t configureCalls() const;
    size_t processCalls() const;
    size_t defaultSettingsCalls() const;
    size_t flushCalls() const;
    size_t dumpCalls() const;
    size_t closeCalls() const;
    /** Operation calls that arrived after close (faults of the client), a second close included. */
    size_t callsAfterClose() const;
    /** True once common.close was called (and not undone by reopen). */
    [[nodiscard]] bool isClosed() const;
    /** Every configure_streams call, in order. */
    std::vector<RecordedConfiguration> configurations() const;
    /** Every process_capture_request call, in order. */
    std::vector<RecordedRequest> requests() const;
    /** Number of process_capture_request records kept (see clearRecords, setKeepRecords). */
    size_t requestCount() const;
    /**
     * Waits until process_capture_request was called at least count times in all (refused
     * calls included); false when the timeout (scaled by CAMDEV34_TIME_SCALE) ran out.
     */
    [[nodiscard]] bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    /** Forgets the recorded configurations and requests (counters stay). */
    void clearRecords();
    /**
     * Whether calls are kept as records (default on). Off, arguments are still checked and
     * answered the same way, but nothing is stored, so long runs (benchmarks) use bounded memory.
     */
    void setKeepRecords(bool keep);
    /**
     * Makes a closed device usable again, as a module's open of the same camera does: not
     * closed, no callback table until the next initialize. Scripts, hooks and records stay.
     */
    void reopen();

    // ---- Sending to the client --------------------------------------------------------------

    /** Calls the client's process_capture_result; false before initialize or after close. */
    [[nodiscard]] bool sendResult(const camera3_capture_result_t& result);
    /** Sends a shutter notification; false before initialize or after close. */
    [[nodiscard]] bool sendShutter(uint32_t frame, uint64_t timestampNs);
    /** Sends an error notification (stream may be null); false before initialize or after close. */
    [[nodiscard]] bool sendError(uint32_t frame, camera3_stream_t* stream, int errorCode);
    /** Calls the client's notify; false before initialize or after close. */
    [[nodiscard]] bool sendNotify(const camera3_notify_msg_t& message);

    /**
     * The output buffers of a recorded request as a device returns them: stream and buffer
     * pointers as recorded, this status, acquire and release fences -1.
     */
    static std::vector<camera3_stream_buffer_t> outputBuffersOf(
        const RecordedRequest& request, int status = CAMERA3_BUFFER_STATUS_OK);
    /**
     * Completes a recorded request: a shutter (timestamp: the frame number times 1 ms), then one
     * result with this metadata and partial result index, every output buffer and the input
     * buffer when there was one. False when a send was refused (nothing after it is sent).
     */
    [[nodiscard]] bool completeRequest(const RecordedRequest& request,
                                       const camera_metadata_t* result, uint32_t partialResult);

    // ---- The device's own thread ------------------------------------------------------------

    /** Queues task on the device thread (started on first use); tasks run in order. */
    void runOnDeviceThread(std::function<void()> task);
    /** Queues task on the device thread and returns once it ran (runs it inline on that thread). */
    void runOnDeviceThreadAndWait(std::function<void()> task);
    /** Returns once the device thread has nothing queued or running. */
    void waitDeviceThreadIdle();
    /** True when called from the device thread. */
    [[nodiscard]] bool onDeviceThread() const;

private:
    // The six operations and close, as the device record's entries call them.
    [[nodiscard]] static int sInitialize(const camera3_device_t* device,
                                         const camera3_callback_ops_t* ops);
    [[nodiscard]] static int sConfigureStreams(const camera3_device_t* device,
                                               camera3_stream_configuration_t* list);
    static const camera_metadata_t* sConstructDefaultRequestSettings(const camera3_device_t* device,
                                                                     int type);
    [[nodiscard]] static int sProcessCaptureRequest(const camera3_device_t* device,
                                                    camera3_capture_request_t* request);
    static void sDump(const camera3_device_t* device, int fd);
    [[nodiscard]] static int sFlush(const camera3_device_t* device);
    [[nodiscard]] static int sClose(hw_device_t* device);

    [[nodiscard]] int initialize(const camera3_callback_ops_t* ops);
    [[nodiscard]] int configureStreams(camera3_stream_configuration_t* list);
    const camera_metadata_t* constructDefaultRequestSettings(int type);
    [[nodiscard]] int processCaptureRequest(camera3_capture_request_t* request);
    void dump(int fd);
    [[nodiscard]] int flush();
    [[nodiscard]] int close();

    [[nodiscard]] int runConfigure(camera3_stream_configuration_t* list);
    // Where a kept record went, so that its answer can be filled in once known.
    struct RecordSlot {
        bool kept = false;
        uint64_t generation = 0;
        size_t index = 0;
    };
    template <typename Record>
    RecordSlot keepLocked(std::vector<Record>* records, const Record& record);
    template <typename Record>
    void answerLocked(std::vector<Record>* records, const RecordSlot& slot, int answer);
    // Counts a call; true when the device is closed (the call is then refused).
    [[nodiscard]] bool countCallLocked(size_t* counter);
    // Looks up the client's callbacks and marks a send in flight; null when sending is refused.
    const camera3_callback_ops_t* beginSend();
    void endSend();
    // An entry of the client's callback table that takes a Message.
    template <typename Message>
    using Entry = void (*camera3_callback_ops_t::*)(const camera3_callback_ops_t*, const Message*);
    // Calls the client's entry with message; false when sending is refused or the entry is null.
    template <typename Message>
    [[nodiscard]] bool send(Entry<Message> entry, const Message& message);

    // The operation table every device record of this class points at.
    static const camera3_device_ops_t kOperations;

    struct MetadataDeleter {
        void operator()(camera_metadata_t* buffer) const;
    };
    using OwnedMetadata = std::unique_ptr<camera_metadata_t, MetadataDeleter>;

    camera3_device_t record = {};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    const camera3_callback_ops_t* installedCallbackOps = nullptr;
    bool closed = false;
    // Sends between beginSend and endSend; close waits for them to finish.
    size_t sendsInFlight = 0;

    int initializeResult = 0;
    int configureResult = 0;
    int processResult = 0;
    int flushResult = 0;
    std::function<int(camera3_stream_configuration_t*)> configureHook;
    std::function<int(const camera3_capture_request_t*)> processHook;
    std::function<int()> flushHook;
    std::function<void()> closeHook;
    bool configureOnDeviceThread = false;
    std::map<int, OwnedMetadata> defaultSettings;

    size_t initializeCount = 0;
    size_t configureCount = 0;
    size_t processCount = 0;
    size_t defaultSettingsCount = 0;
    size_t flushCount = 0;
    size_t dumpCount = 0;
    size_t closeCount = 0;
    size_t afterCloseCount = 0;
    bool keepRecords = true;
    // Counts clearRecords calls, so that a slot taken before one is not answered after it.
    uint64_t recordGeneration = 0;
    std::vector<RecordedConfiguration> configurationRecords;
    std::vector<RecordedRequest> requestRecords;

    // Last, so that it is joined before anything its tasks may use goes away.
    DeviceThread deviceThread;
};

}  // namespace camdev34::test
