// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/FakeHalDevice.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "support/TimeScale.h"

namespace camdev34::test {
namespace {

// The devices whose sends the calling thread is inside of (once per nested send), so that a
// close from inside one of them does not wait for itself.
thread_local std::vector<const FakeHalDevice*> gSendingDevices;

// Installed by setWorkHooks; read at every entry and send.
FakeHalDevice::WorkHooks gWorkHooks;

// The device's own work, from an entry of the device record to its return.
class DeviceWork {
public:
    // Either hook may be null and is then skipped.
    DeviceWork() {
        if (gWorkHooks.enter != nullptr) {
            gWorkHooks.enter();
        }
    }
    ~DeviceWork() {
        if (gWorkHooks.leave != nullptr) {
            gWorkHooks.leave();
        }
    }
    // Not copyable, since a copy would call leave a second time for a single enter.
    DeviceWork(const DeviceWork&) = delete;
    DeviceWork& operator=(const DeviceWork&) = delete;
};

// A call into the client's callbacks, in the middle of the device's work.
class ClientCall {
public:
    // The mirror image of DeviceWork: it calls leave first and enter at the end, so the time spent
    // in the client's callback does not count as the device's work. A send made outside any record
    // entry, such as from a device thread task, produces this pair with no enter before it.
    ClientCall() {
        if (gWorkHooks.leave != nullptr) {
            gWorkHooks.leave();
        }
    }
    ~ClientCall() {
        if (gWorkHooks.enter != nullptr) {
            gWorkHooks.enter();
        }
    }
    ClientCall(const ClientCall&) = delete;
    ClientCall& operator=(const ClientCall&) = delete;
};

}  // namespace

void FakeHalDevice::setWorkHooks(WorkHooks hooks) {
    // One set of hooks serves all devices in the process and is read without a lock, so it has to
    // be installed before other threads enter a device or send from one.
    gWorkHooks = hooks;
}

// The initializers are positional and must follow the field order of camera3_device_ops_t. The
// address of this table also serves as the mark by which fromDevice recognises a record.
const camera3_device_ops_t FakeHalDevice::kOperations = {
    &FakeHalDevice::sInitialize,
    &FakeHalDevice::sConfigureStreams,
    &FakeHalDevice::sConstructDefaultRequestSettings,
    &FakeHalDevice::sProcessCaptureRequest,
    &FakeHalDevice::sDump,
    &FakeHalDevice::sFlush,
};

void FakeHalDevice::MetadataDeleter::operator()(camera_metadata_t* buffer) const {
    // The buffers come from CameraMetadata::release as plain C allocations of the metadata
    // library, so they go back through its own free function.
    free_camera_metadata(buffer);
}

FakeHalDevice::FakeHalDevice(uint32_t deviceVersion) {
    record.common.tag = HARDWARE_DEVICE_TAG;
    record.common.version = deviceVersion;
    record.common.module = nullptr;
    record.common.close = &FakeHalDevice::sClose;
    record.ops = &kOperations;
    // The way back from the C record to the object. It holds the object's address, so the object
    // must stay where it is for as long as a client has the record.
    record.priv = this;
}

FakeHalDevice::~FakeHalDevice() = default;

camera3_device_t* FakeHalDevice::device() {
    return &record;
}

hw_device_t* FakeHalDevice::common() {
    return &record.common;
}

FakeHalDevice* FakeHalDevice::fromDevice(const camera3_device_t* device) {
    // Only records built by this class carry its operation table.
    if (device == nullptr || device->ops != &kOperations || device->priv == nullptr) {
        return nullptr;
    }
    return static_cast<FakeHalDevice*>(device->priv);
}

// ---- Device record entries ----------------------------------------------------------------

int FakeHalDevice::sInitialize(const camera3_device_t* device, const camera3_callback_ops_t* ops) {
    // Declared first in each entry and so destroyed last: the leave hook runs after the operation
    // has finished, whichever return is taken.
    const DeviceWork work;
    FakeHalDevice* self = fromDevice(device);
    return self != nullptr ? self->initialize(ops) : -ENODEV;
}

int FakeHalDevice::sConfigureStreams(const camera3_device_t* device,
                                     camera3_stream_configuration_t* list) {
    const DeviceWork work;
    FakeHalDevice* self = fromDevice(device);
    return self != nullptr ? self->configureStreams(list) : -ENODEV;
}

const camera_metadata_t* FakeHalDevice::sConstructDefaultRequestSettings(
    const camera3_device_t* device, int type) {
    const DeviceWork work;
    FakeHalDevice* self = fromDevice(device);
    return self != nullptr ? self->constructDefaultRequestSettings(type) : nullptr;
}

int FakeHalDevice::sProcessCaptureRequest(const camera3_device_t* device,
                                          camera3_capture_request_t* request) {
    const DeviceWork work;
    FakeHalDevice* self = fromDevice(device);
    return self != nullptr ? self->processCaptureRequest(request) : -ENODEV;
}

void FakeHalDevice::sDump(const camera3_device_t* device, int fd) {
    const DeviceWork work;
    FakeHalDevice* self = fromDevice(device);
    if (self != nullptr) {
        self->dump(fd);
    }
}

int FakeHalDevice::sFlush(const camera3_device_t* device) {
    const DeviceWork work;
    FakeHalDevice* self = fromDevice(device);
    return self != nullptr ? self->flush() : -ENODEV;
}

int FakeHalDevice::sClose(hw_device_t* device) {
    const DeviceWork work;
    // common is the first member of camera3_device_t, so the two pointers convert.
    FakeHalDevice* self = fromDevice(reinterpret_cast<camera3_device_t*>(device));
    // An unknown record gets -EINVAL here, not the -ENODEV of the other entries; a second close of
    // a known device gets the same answer.
    return self != nullptr ? self->close() : -EINVAL;
}

// ---- Operations -----------------------------------------------------------------------------

bool FakeHalDevice::countCallLocked(size_t* counter) {
    // The caller holds the lock. Refused calls are counted as well: a flush after close raises
    // both flushCount and afterCloseCount, and the returned true makes flush answer -ENODEV. The
    // first close is not counted as a call after close, because closed is still false when it gets
    // here.
    ++*counter;
    if (closed) {
        ++afterCloseCount;
    }
    return closed;
}

int FakeHalDevice::initialize(const camera3_callback_ops_t* ops) {
    std::lock_guard<std::mutex> guard(lock);
    if (countCallLocked(&initializeCount)) {
        return -ENODEV;
    }
    if (ops == nullptr) {
        return -EINVAL;
    }
    // A scripted failure keeps the table from being installed, so a device that was never
    // initialized successfully goes on refusing to send.
    if (initializeResult == 0) {
        installedCallbackOps = ops;
    }
    return initializeResult;
}

// Hands back a generation and an index, not a pointer, because the vector may reallocate or be
// cleared before the answer is known. The caller holds the lock.
template <typename Record>
FakeHalDevice::RecordSlot FakeHalDevice::keepLocked(std::vector<Record>* records,
                                                    const Record& record) {
    if (!keepRecords) {
        return RecordSlot{};
    }
    records->push_back(record);
    return RecordSlot{true, recordGeneration, records->size() - 1};
}

// The index alone would not do: after a clear, index 0 belongs to a newer record. A slot from
// generation 4 is therefore ignored once recordGeneration is 5.
template <typename Record>
void FakeHalDevice::answerLocked(std::vector<Record>* records, const RecordSlot& slot, int answer) {
    // A clearRecords since the record was kept leaves nothing to answer.
    if (slot.kept && slot.generation == recordGeneration && slot.index < records->size()) {
        (*records)[slot.index].answer = answer;
    }
}

int FakeHalDevice::configureStreams(camera3_stream_configuration_t* list) {
    // Read before taking the lock: the caller's list needs none, and a record may be large.
    RecordedConfiguration recorded = recordConfiguration(list);
    RecordSlot slot;
    bool onThread = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Counted before the list is judged, so malformed calls show up in configureCalls. On a
        // closed device -ENODEV wins over -EINVAL, even for a malformed list.
        bool refused = countCallLocked(&configureCount);
        if (refused || isMalformed(recorded)) {
            recorded.answer = refused ? -ENODEV : -EINVAL;
            keepLocked(&configurationRecords, recorded);
            return recorded.answer;
        }
        // Kept before the work starts, so configurations() already shows this call while a hook is
        // running; the answer is filled in at the end.
        slot = keepLocked(&configurationRecords, recorded);
        onThread = configureOnDeviceThread;
    }
    // No lock is held from here until the answer is stored: runConfigure takes it itself, and a
    // hook may use the device's getters or send.
    int answer = 0;
    if (onThread) {
        // The caller's list stays valid: this call does not return before the task has run.
        deviceThread.postAndWait([this, list, &answer] { answer = runConfigure(list); });
    } else {
        answer = runConfigure(list);
    }
    std::lock_guard<std::mutex> guard(lock);
    answerLocked(&configurationRecords, slot, answer);
    return answer;
}

// Called for lists that passed the check in configureStreams, on the caller's thread or on the
// device thread.
int FakeHalDevice::runConfigure(camera3_stream_configuration_t* list) {
    std::function<int(camera3_stream_configuration_t*)> hook;
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        hook = configureHook;
        answer = configureResult;
    }
    // A hook takes over completely: the scripted result is ignored, and the streams are left to
    // the hook to fill in.
    if (hook) {
        return hook(list);
    }
    if (answer != 0) {
        // A device that refuses a configuration leaves the streams as they were.
        return answer;
    }
    for (uint32_t i = 0; i < list->num_streams; ++i) {
        camera3_stream_t* stream = list->streams[i];
        // Added to the bits the client has set, which stay; max_buffers, by contrast, is
        // overwritten.
        stream->usage |= kHalUsageBit;
        stream->max_buffers = kHalMaxBuffers;
    }
    return 0;
}

// The device keeps ownership of the returned buffer, and asking again for the same type gives the
// same pointer. Null stands both for a closed device and for a type with no settings.
const camera_metadata_t* FakeHalDevice::constructDefaultRequestSettings(int type) {
    std::lock_guard<std::mutex> guard(lock);
    if (countCallLocked(&defaultSettingsCount)) {
        return nullptr;
    }
    auto it = defaultSettings.find(type);
    return it != defaultSettings.end() ? it->second.get() : nullptr;
}

int FakeHalDevice::processCaptureRequest(camera3_capture_request_t* request) {
    // Recorded before the lock is taken, like a configuration. The record is also what the fences
    // are closed from at the end.
    RecordedRequest recorded = recordRequest(request);
    RecordSlot slot;
    std::function<int(const camera3_capture_request_t*)> hook;
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        bool refused = countCallLocked(&processCount);
        // Sent as soon as the call is counted, so waitForRequests does not depend on how long a
        // hook takes and sees refused requests too. A woken waiter still needs the lock, so by the
        // time it returns the record has been stored, if records are kept.
        changed.notify_all();
        if (refused || isMalformed(recorded)) {
            recorded.answer = refused ? -ENODEV : -EINVAL;
            keepLocked(&requestRecords, recorded);
            return recorded.answer;
        }
        slot = keepLocked(&requestRecords, recorded);
        hook = processHook;
        answer = processResult;
    }
    // Runs unlocked, so the hook can complete the request from inside the call. Its answer
    // replaces the scripted one.
    if (hook) {
        answer = hook(request);
    }
    {
        // Until this point the stored record does not have its final answer, and a hook that reads
        // requests() sees it that way.
        std::lock_guard<std::mutex> guard(lock);
        answerLocked(&requestRecords, slot, answer);
    }
    // With any other answer the descriptors still belong to the caller and are left open.
    if (answer == 0) {
        // Accepted: the fences are the device's now, and it is done waiting on them.
        for (int fence : openAcquireFences(recorded)) {
            ::close(fence);
        }
    }
    return answer;
}

void FakeHalDevice::dump(int fd) {
    size_t requestsSeen = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The count comes first in the condition, so a dump with a negative descriptor is counted
        // as well.
        if (countCallLocked(&dumpCount) || fd < 0) {
            return;
        }
        requestsSeen = processCount;
    }
    // Built and written after the lock is released, so a slow reader at the other end of fd does
    // not hold up the device.
    std::string line =
        "FakeHalDevice: " + std::to_string(requestsSeen) + " capture requests received\n";
    // A short or failed write only shortens the listing.
    if (write(fd, line.data(), line.size()) < 0) {
        return;
    }
}

int FakeHalDevice::flush() {
    std::function<int()> hook;
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (countCallLocked(&flushCount)) {
            return -ENODEV;
        }
        hook = flushHook;
        answer = flushResult;
    }
    // Called without the lock, so a hook can send results or errors for the requests it flushes.
    // Its answer is used instead of the scripted one.
    return hook ? hook() : answer;
}

int FakeHalDevice::close() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (countCallLocked(&closeCount)) {
            return -EINVAL;
        }
        hook = closeHook;
    }
    // Runs while closed is still false, so the hook can send last results to the client.
    if (hook) {
        hook();
    }
    std::unique_lock<std::mutex> guard(lock);
    // Set before the wait: beginSend now refuses, so the number of sends in flight can only fall
    // while this waits.
    closed = true;
    // A real device returns from close only when it will not call the client any more; the
    // client may free its callback table right afterwards. A close from inside a send cannot
    // wait for that send, so it waits for the others only.
    const size_t ownSends =
        static_cast<size_t>(std::count(gSendingDevices.begin(), gSendingDevices.end(), this));
    // If a callback inside one send closes the device while another thread is sending,
    // sendsInFlight is 2 and ownSends is 1; the wait ends when the other send is done. From a
    // thread that is not sending, it waits for 0.
    changed.wait(guard, [this, ownSends] { return sendsInFlight <= ownSends; });
    changed.notify_all();
    return 0;
}

// ---- Scripts and hooks ----------------------------------------------------------------------

void FakeHalDevice::setInitializeResult(int result) {
    // Scripted results and hooks are read under the lock once per call, so a change affects later
    // calls, not one that has already picked up its values.
    std::lock_guard<std::mutex> guard(lock);
    initializeResult = result;
}

void FakeHalDevice::setConfigureResult(int result) {
    // Has no effect while a configure hook is installed.
    std::lock_guard<std::mutex> guard(lock);
    configureResult = result;
}

void FakeHalDevice::setProcessResult(int result) {
    // Has no effect while a process hook is installed.
    std::lock_guard<std::mutex> guard(lock);
    processResult = result;
}

void FakeHalDevice::setFlushResult(int result) {
    std::lock_guard<std::mutex> guard(lock);
    flushResult = result;
}

void FakeHalDevice::onClose(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(lock);
    closeHook = std::move(hook);
}

void FakeHalDevice::onConfigure(std::function<int(camera3_stream_configuration_t*)> hook) {
    std::lock_guard<std::mutex> guard(lock);
    configureHook = std::move(hook);
}

void FakeHalDevice::onProcess(std::function<int(const camera3_capture_request_t*)> hook) {
    std::lock_guard<std::mutex> guard(lock);
    processHook = std::move(hook);
}

void FakeHalDevice::onFlush(std::function<int()> hook) {
    std::lock_guard<std::mutex> guard(lock);
    flushHook = std::move(hook);
}

void FakeHalDevice::setConfigureRunsOnDeviceThread(bool enabled) {
    // Moves just the configuration work to the device thread; counting, checking and recording
    // stay on the calling thread.
    std::lock_guard<std::mutex> guard(lock);
    configureOnDeviceThread = enabled;
}

void FakeHalDevice::setDefaultSettings(int type, CameraMetadata settings) {
    // Taken out of the container so that the device can hand out the buffer itself.
    OwnedMetadata buffer(settings.release());
    std::lock_guard<std::mutex> guard(lock);
    // Settings that own no buffer remove the type, and asking for it then answers null.
    if (buffer == nullptr) {
        defaultSettings.erase(type);
        return;
    }
    // Frees the buffer held before for this type, so pointers handed out for it earlier must no
    // longer be in use.
    defaultSettings[type] = std::move(buffer);
}

// ---- Getters --------------------------------------------------------------------------------

const camera3_callback_ops_t* FakeHalDevice::callbackOps() const {
    // Null until an initialize succeeds and again after reopen. Closing does not clear it.
    std::lock_guard<std::mutex> guard(lock);
    return installedCallbackOps;
}

size_t FakeHalDevice::initializeCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return initializeCount;
}

size_t FakeHalDevice::configureCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return configureCount;
}

size_t FakeHalDevice::processCalls() const {
    // Includes refused requests and is not reset by clearRecords.
    std::lock_guard<std::mutex> guard(lock);
    return processCount;
}

size_t FakeHalDevice::defaultSettingsCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return defaultSettingsCount;
}

size_t FakeHalDevice::flushCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return flushCount;
}

size_t FakeHalDevice::dumpCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return dumpCount;
}

size_t FakeHalDevice::closeCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return closeCount;
}

size_t FakeHalDevice::callsAfterClose() const {
    // Covers all operations of the record, a repeated close among them.
    std::lock_guard<std::mutex> guard(lock);
    return afterCloseCount;
}

bool FakeHalDevice::isClosed() const {
    std::lock_guard<std::mutex> guard(lock);
    return closed;
}

std::vector<RecordedConfiguration> FakeHalDevice::configurations() const {
    std::lock_guard<std::mutex> guard(lock);
    return configurationRecords;
}

std::vector<RecordedRequest> FakeHalDevice::requests() const {
    std::lock_guard<std::mutex> guard(lock);
    return requestRecords;
}

size_t FakeHalDevice::requestCount() const {
    // Counts stored records, so it can be lower than processCalls: five requests, a clearRecords
    // and two more give 2 here and 7 there.
    std::lock_guard<std::mutex> guard(lock);
    return requestRecords.size();
}

bool FakeHalDevice::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock);
    // The count is the total over the device's life, since neither clearRecords nor reopen resets
    // it. To wait for one more request, take processCalls() beforehand and pass that plus one.
    return changed.wait_for(guard, scaled(timeout),
                            [this, count] { return processCount >= count; });
}

void FakeHalDevice::setKeepRecords(bool keep) {
    std::lock_guard<std::mutex> guard(lock);
    // Turning this off leaves the records already stored; calls go on being counted.
    keepRecords = keep;
}

void FakeHalDevice::clearRecords() {
    std::lock_guard<std::mutex> guard(lock);
    // Makes slots held by calls still running stale, so their answers do not land in records
    // stored after the clear.
    ++recordGeneration;
    configurationRecords.clear();
    requestRecords.clear();
}

void FakeHalDevice::reopen() {
    // Counters, records, scripts and hooks survive. The callback table is forgotten, so sends are
    // refused until the client initializes the device again.
    std::lock_guard<std::mutex> guard(lock);
    closed = false;
    installedCallbackOps = nullptr;
}

// ---- Sending --------------------------------------------------------------------------------

const camera3_callback_ops_t* FakeHalDevice::beginSend() {
    // The check and the count share one locked section: either close sees this send and waits for
    // it, or this send sees closed and does not start. After a null return endSend must not be
    // called.
    std::lock_guard<std::mutex> guard(lock);
    if (closed || installedCallbackOps == nullptr) {
        return nullptr;
    }
    ++sendsInFlight;
    // The list belongs to the calling thread, so endSend has to run on the same thread as
    // beginSend.
    gSendingDevices.push_back(this);
    return installedCallbackOps;
}

void FakeHalDevice::endSend() {
    std::lock_guard<std::mutex> guard(lock);
    --sendsInFlight;
    // Removes a single entry, so an outer send of the same device stays listed when a nested one
    // ends.
    gSendingDevices.erase(std::find(gSendingDevices.begin(), gSendingDevices.end(), this));
    // Notified with the lock held, so a waiting close cannot return before the notification is
    // done.
    changed.notify_all();
}

// The entry is a pointer to a member of the callback table, which lets results and notifications
// share one path. False means that nothing reached the client: the device is closed, has no table,
// or the table lacks this entry.
template <typename Message>
bool FakeHalDevice::send(Entry<Message> entry, const Message& message) {
    const camera3_callback_ops_t* ops = beginSend();
    if (ops == nullptr) {
        return false;
    }
    bool sent = ops->*entry != nullptr;
    if (sent) {
        // No lock is held during the callback, so the client may call back into the device, even
        // to close it. The scope ends before endSend, so the enter hook has run before the send
        // stops counting.
        const ClientCall call;
        (ops->*entry)(ops, &message);
    }
    endSend();
    return sent;
}

bool FakeHalDevice::sendResult(const camera3_capture_result_t& result) {
    return send(&camera3_callback_ops_t::process_capture_result, result);
}

bool FakeHalDevice::sendNotify(const camera3_notify_msg_t& message) {
    return send(&camera3_callback_ops_t::notify, message);
}

bool FakeHalDevice::sendShutter(uint32_t frame, uint64_t timestampNs) {
    // Lives on the stack until the callback returns; a client that needs it longer must copy it.
    camera3_notify_msg_t message = {};
    message.type = CAMERA3_MSG_SHUTTER;
    message.message.shutter.frame_number = frame;
    message.message.shutter.timestamp = timestampNs;
    return sendNotify(message);
}

bool FakeHalDevice::sendError(uint32_t frame, camera3_stream_t* stream, int errorCode) {
    camera3_notify_msg_t message = {};
    message.type = CAMERA3_MSG_ERROR;
    message.message.error.frame_number = frame;
    // May be null for an error that concerns no particular stream.
    message.message.error.error_stream = stream;
    message.message.error.error_code = errorCode;
    return sendNotify(message);
}

std::vector<camera3_stream_buffer_t> FakeHalDevice::outputBuffersOf(const RecordedRequest& request,
                                                                    int status) {
    std::vector<camera3_stream_buffer_t> buffers;
    buffers.reserve(request.outputs.size());
    for (const RecordedBuffer& output : request.outputs) {
        // The same stream and buffer handles go back in request order. The two -1 values mean no
        // acquire fence and no release fence.
        buffers.push_back({output.stream, output.buffer, status, -1, -1});
    }
    return buffers;
}

// Sends the shutter first, then one result with all the buffers. If the shutter cannot be sent,
// the result is not tried.
bool FakeHalDevice::completeRequest(const RecordedRequest& request, const camera_metadata_t* result,
                                    uint32_t partialResult) {
    constexpr uint64_t kNsPerMs = 1000000;
    // Gives timestamps that grow by one millisecond per frame: frame 5 gets 5000000 ns. The frame
    // number is widened first, because from frame 4295 on the product no longer fits 32 bits.
    if (!sendShutter(request.frameNumber, uint64_t{request.frameNumber} * kNsPerMs)) {
        return false;
    }
    // The result only points at outputs and input, so both must live until sendResult returns.
    std::vector<camera3_stream_buffer_t> outputs = outputBuffersOf(request);
    camera3_stream_buffer_t input = {};
    camera3_capture_result_t captureResult = {};
    captureResult.frame_number = request.frameNumber;
    captureResult.result = result;
    captureResult.num_output_buffers = static_cast<uint32_t>(outputs.size());
    captureResult.output_buffers = outputs.empty() ? nullptr : outputs.data();
    // Without an input the pointer keeps its zero value, which tells the client there was none.
    if (request.input) {
        input = {request.input->stream, request.input->buffer, CAMERA3_BUFFER_STATUS_OK, -1, -1};
        captureResult.input_buffer = &input;
    }
    captureResult.partial_result = partialResult;
    return sendResult(captureResult);
}

// ---- Device thread --------------------------------------------------------------------------

void FakeHalDevice::runOnDeviceThread(std::function<void()> task) {
    // The same queue carries configurations when they run on the device thread, so a long task
    // queued here delays a later configureStreams.
    deviceThread.post(std::move(task));
}

void FakeHalDevice::runOnDeviceThreadAndWait(std::function<void()> task) {
    // From a task already on the device thread this runs the new task at once, ahead of those
    // queued.
    deviceThread.postAndWait(std::move(task));
}

void FakeHalDevice::waitDeviceThreadIdle() {
    // Must not be called with something held that a queued task needs, since it waits for all of
    // them.
    deviceThread.waitIdle();
}

bool FakeHalDevice::onDeviceThread() const {
    return deviceThread.isCurrentThread();
}

}  // namespace camdev34::test
