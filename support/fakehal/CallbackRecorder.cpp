// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/CallbackRecorder.h"

#include <fcntl.h>

#include "support/TimeScale.h"

namespace camdev34::test {
namespace {

using android::hardware::hidl_vec;
namespace V3_2 = android::hardware::camera::device::V3_2;
namespace V3_4 = android::hardware::camera::device::V3_4;

// More descriptors than any fence handle holds: a handle claiming more is not read.
constexpr int kMaxFenceFds = 64;

// Checked during the call: the session closes release fences as soon as it returns.
bool fenceOpen(const native_handle_t* fence) {
    // The counts are checked before data is indexed. A fence handle with no descriptors gives
    // false here, so its buffer ends up with hasReleaseFence true and releaseFenceValid false.
    if (fence == nullptr || fence->numFds <= 0 || fence->numFds > kMaxFenceFds ||
        fence->numInts < 0) {
        return false;
    }
    for (int i = 0; i < fence->numFds; ++i) {
        // F_GETFD just queries the descriptor's flags: it fails for a closed number and neither
        // waits on the fence nor changes it.
        if (fcntl(fence->data[i], F_GETFD) == -1) {
            return false;
        }
    }
    return true;
}

ReceivedBuffer receiveBuffer(const V3_2::StreamBuffer& buffer) {
    ReceivedBuffer received;
    received.streamId = buffer.streamId;
    received.bufferId = buffer.bufferId;
    received.buffer = buffer.buffer.getNativeHandle();
    received.status = static_cast<uint32_t>(buffer.status);
    received.hasReleaseFence = buffer.releaseFence.getNativeHandle() != nullptr;
    received.releaseFenceValid = fenceOpen(buffer.releaseFence.getNativeHandle());
    return received;
}

}  // namespace

bool CallbackRecorder::setResultQueue(const android::hardware::MQDescriptorSync<uint8_t>& desc) {
    // The session's writer may already have written into it, so its positions stay as they are.
    auto queue = std::make_unique<ResultQueue>(desc, false);
    if (!queue->isValid()) {
        return false;
    }
    // Taken after the new reader has been checked, so a bad descriptor leaves the earlier reader
    // in place. A delivery in progress finishes its reads on the old queue before the swap.
    std::lock_guard<std::mutex> guard(queueLock);
    resultQueue = std::move(queue);
    return true;
}

void CallbackRecorder::setResultHook(std::function<void()> hook) {
    // A delivery that has already copied the old hook still runs that one; the new hook counts
    // from the next delivery on.
    std::lock_guard<std::mutex> guard(lock);
    resultHook = std::move(hook);
}

// Called with queueLock held, which recordDelivery takes. A size that is refused consumes nothing:
// asking for 100 bytes when 60 are there returns false, leaves *bytes empty and keeps the 60 in
// the queue.
bool CallbackRecorder::readQueue(uint64_t size, std::vector<uint8_t>* bytes) {
    bytes->clear();
    // Refused before any allocation: the size comes from the session and may be anything.
    if (resultQueue == nullptr || size > resultQueue->availableToRead()) {
        return false;
    }
    bytes->resize(static_cast<size_t>(size));
    if (!resultQueue->read(bytes->data(), bytes->size())) {
        bytes->clear();
        return false;
    }
    return true;
}

// The size alone picks the source. With fmqSize above 0 the inline bytes are ignored, even when
// the queue read fails; *bytes is then empty and *readFailed true. With fmqSize 0 the queue is not
// touched and *readFailed is false, even if the inline bytes are empty as well.
void CallbackRecorder::receiveMetadata(uint64_t fmqSize, const hidl_vec<uint8_t>& inlineBytes,
                                       bool* fromQueue, std::vector<uint8_t>* bytes,
                                       bool* readFailed) {
    *fromQueue = fmqSize > 0;
    *readFailed = *fromQueue && !readQueue(fmqSize, bytes);
    if (!*fromQueue) {
        *bytes = inlineBytes;
    }
}

ReceivedResult CallbackRecorder::receive(const V3_2::CaptureResult& result) {
    ReceivedResult received;
    received.frameNumber = result.frameNumber;
    received.partialResult = result.partialResult;
    received.fmqResultSize = result.fmqResultSize;
    receiveMetadata(result.fmqResultSize, result.result, &received.metadataFromQueue,
                    &received.metadata, &received.queueReadFailed);
    for (const V3_2::StreamBuffer& buffer : result.outputBuffers) {
        received.outputBuffers.push_back(receiveBuffer(buffer));
    }
    // The HIDL struct holds its input buffer by value and so cannot leave it out; stream id -1
    // marks that there is none, and the optional stays empty.
    if (result.inputBuffer.streamId != -1) {
        received.inputBuffer = receiveBuffer(result.inputBuffer);
    }
    return received;
}

// The queue has no marks between blocks, so the read order must match the write order: the logical
// block first, then the physical ones in list order. With fmqResultSize 40 and physical sizes 16,
// 0 and 24, this reads 40 bytes, then 16, takes the inline bytes for the third block, then reads
// 24.
void CallbackRecorder::receive(const V3_4::CaptureResult& result, ReceivedResult* received) {
    *received = receive(result.v3_2);
    for (const V3_4::PhysicalCameraMetadata& physical : result.physicalCameraMetadata) {
        ReceivedPhysical entry;
        entry.physicalCameraId = physical.physicalCameraId;
        entry.fmqMetadataSize = physical.fmqMetadataSize;
        receiveMetadata(physical.fmqMetadataSize, physical.metadata, &entry.metadataFromQueue,
                        &entry.metadata, &entry.queueReadFailed);
        received->physical.push_back(std::move(entry));
    }
    received->fromVersion3_4 = true;
}

// Works in three steps: run the hook with no lock held, read all metadata under queueLock, then
// append the records under lock and wake the waiters.
template <typename Result>
void CallbackRecorder::recordDelivery(const hidl_vec<Result>& results, bool version3_4) {
    // Run from a copy and outside the lock, so the hook may call this recorder, even to replace
    // itself, without a deadlock.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        hook = resultHook;
    }
    if (hook) {
        hook();
    }
    std::vector<ReceivedResult> received(results.size());
    // Stays held to the end of the function, past the append below, so concurrent deliveries are
    // recorded in the order in which they read the queue.
    std::lock_guard<std::mutex> queueGuard(queueLock);
    for (size_t i = 0; i < results.size(); ++i) {
        // Must be decided at compile time: the two receive overloads take different arguments, and
        // the branch for the other type would not compile.
        if constexpr (std::is_same_v<Result, V3_4::CaptureResult>) {
            receive(results[i], &received[i]);
        } else {
            received[i] = receive(results[i]);
        }
        received[i].positionInCall = i;
    }
    std::lock_guard<std::mutex> guard(lock);
    // Taken before the count goes up, so indexes start at 0: after two 3.2 calls and one 3.4 call,
    // the next delivery gets 3. An empty delivery uses up an index too, though it adds no record.
    const size_t callIndex = resultCalls3_2 + resultCalls3_4;
    ++(version3_4 ? resultCalls3_4 : resultCalls3_2);
    for (ReceivedResult& result : received) {
        result.batchIndex = callIndex;
        resultRecords.push_back(std::move(result));
    }
    changed.notify_all();
}

void CallbackRecorder::recordResults(const hidl_vec<V3_2::CaptureResult>& results) {
    recordDelivery(results, false);
}

void CallbackRecorder::recordResults(const hidl_vec<V3_4::CaptureResult>& results) {
    recordDelivery(results, true);
}

void CallbackRecorder::setNotifyHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(lock);
    notifyHook = std::move(hook);
}

void CallbackRecorder::recordNotifications(const hidl_vec<V3_2::NotifyMsg>& messages) {
    // Copied and run unlocked for the same reason as the result hook: it may send a request or
    // wait on this recorder from inside the call.
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> guard(lock);
        hook = notifyHook;
    }
    if (hook) {
        hook();
    }
    std::lock_guard<std::mutex> guard(lock);
    const size_t callIndex = notifyCount++;
    for (size_t i = 0; i < messages.size(); ++i) {
        notificationRecords.push_back({messages[i], callIndex, i});
    }
    changed.notify_all();
}

std::vector<ReceivedResult> CallbackRecorder::results() const {
    // Returns a copy, so the caller can walk it while deliveries go on.
    std::lock_guard<std::mutex> guard(lock);
    return resultRecords;
}

std::vector<ReceivedNotification> CallbackRecorder::notifications() const {
    std::lock_guard<std::mutex> guard(lock);
    return notificationRecords;
}

size_t CallbackRecorder::processCaptureResultCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return resultCalls3_2;
}

size_t CallbackRecorder::processCaptureResult_3_4Calls() const {
    std::lock_guard<std::mutex> guard(lock);
    return resultCalls3_4;
}

size_t CallbackRecorder::notifyCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return notifyCount;
}

bool CallbackRecorder::waitForResults(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock);
    // Counts results, not calls: one call that carries three results satisfies a count of 3. A
    // count already reached returns true at once. A timeout of 100 ms with a time scale of 3 waits
    // up to 300 ms.
    return changed.wait_for(guard, scaled(timeout),
                            [this, count] { return resultRecords.size() >= count; });
}

bool CallbackRecorder::waitForNotifications(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, scaled(timeout),
                            [this, count] { return notificationRecords.size() >= count; });
}

void CallbackRecorder::clear() {
    // Call indexes start again at 0 afterwards, and the wait methods count from zero again. A
    // delivery still in its hook or its queue reads is recorded after the clear.
    std::lock_guard<std::mutex> guard(lock);
    resultRecords.clear();
    notificationRecords.clear();
    resultCalls3_2 = 0;
    resultCalls3_4 = 0;
    notifyCount = 0;
}

}  // namespace camdev34::test
