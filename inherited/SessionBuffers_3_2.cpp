// SPDX-License-Identifier: Apache-2.0
// The buffer side of the version 3.2 session (CameraDeviceSession): importing a request's
// buffers and fences into the per-stream caches, and freeing cached buffers. A file of its
// own because it is where untrusted handles from the framework are checked.
#define LOG_TAG "CamDevSession@3.2-impl"

#include <fcntl.h>
#include <inttypes.h>
#include <unistd.h>

#include <log/log.h>

#include "inherited/CameraDeviceSession_3_2.h"

namespace android::hardware::camera::device::V3_2::implementation {

namespace {

// A buffer handle carries at least one descriptor (its memory) and stays small; anything
// else from the framework is refused before it is cloned.
constexpr int kMaxBufferFds = 4;
constexpr int kMaxBufferInts = 64;

bool isUsableBufferHandle(const native_handle_t* handle) {
    if (handle->version != static_cast<int>(sizeof(native_handle_t)) || handle->numFds < 1 ||
        handle->numFds > kMaxBufferFds || handle->numInts < 0 || handle->numInts > kMaxBufferInts) {
        return false;
    }
    for (int i = 0; i < handle->numFds; ++i) {
        if (fcntl(handle->data[i], F_GETFD) < 0) {
            return false;
        }
    }
    return true;
}

// -1 for no fence, a duplicate descriptor for a fence, -2 for a handle that is not a fence.
int importFence(const hidl_handle& fence) {
    const native_handle_t* handle = fence.getNativeHandle();
    if (handle == nullptr || (handle->numFds == 0 && handle->numInts == 0)) {
        return -1;
    }
    if (handle->version != static_cast<int>(sizeof(native_handle_t)) || handle->numFds != 1 ||
        handle->numInts != 0) {
        return -2;
    }
    int fd = fcntl(handle->data[0], F_DUPFD_CLOEXEC, 0);
    return fd >= 0 ? fd : -2;
}

}  // namespace

Status CameraDeviceSession::importRequest(const CaptureRequest& request,
                                          hidl_vec<buffer_handle_t*>& allBufPtrs,
                                          hidl_vec<int>& allFences) {
    const bool hasInputBuf =
        request.inputBuffer.streamId != -1 && request.inputBuffer.bufferId != 0;
    const size_t numOutputBufs = request.outputBuffers.size();
    const size_t numBufs = numOutputBufs + (hasInputBuf ? 1 : 0);
    // Outputs in order, then the input.
    auto bufferAt = [&](size_t i) -> const StreamBuffer& {
        return i < numOutputBufs ? request.outputBuffers[i] : request.inputBuffer;
    };
    // Lists of the same length keep their storage.
    allBufPtrs.resize(numBufs);
    allFences.resize(numBufs);
    for (size_t i = 0; i < numBufs; ++i) {
        allFences[i] = -1;
    }

    {
        Mutex::Autolock l(pendingLock);
        for (size_t i = 0; i < numBufs; ++i) {
            const StreamBuffer& buffer = bufferAt(i);
            auto cache = streamBufferCaches.find(buffer.streamId);
            if (configuredStreams.count(buffer.streamId) == 0 ||
                cache == streamBufferCaches.end()) {
                ALOGE("%s: buffer of stream %d, which is not configured", __func__,
                      buffer.streamId);
                return Status::ILLEGAL_ARGUMENT;
            }
            if (buffer.bufferId == 0) {
                ALOGE("%s: buffer id 0 for stream %d", __func__, buffer.streamId);
                return Status::ILLEGAL_ARGUMENT;
            }
            auto cached = cache->second.find(buffer.bufferId);
            if (cached == cache->second.end()) {
                const native_handle_t* handle = buffer.buffer.getNativeHandle();
                if (handle == nullptr) {
                    ALOGE("%s: buffer %" PRIu64 " of stream %d is neither cached nor sent",
                          __func__, buffer.bufferId, buffer.streamId);
                    return Status::ILLEGAL_ARGUMENT;
                }
                if (!isUsableBufferHandle(handle)) {
                    ALOGE("%s: buffer %" PRIu64 " of stream %d is not a usable buffer handle",
                          __func__, buffer.bufferId, buffer.streamId);
                    return Status::ILLEGAL_ARGUMENT;
                }
                native_handle_t* clone = native_handle_clone(handle);
                if (clone == nullptr) {
                    ALOGE("%s: cannot clone buffer %" PRIu64 " of stream %d", __func__,
                          buffer.bufferId, buffer.streamId);
                    return Status::INTERNAL_ERROR;
                }
                cached = cache->second.emplace(buffer.bufferId, clone).first;
            }
            // Nodes of the cache keep their address, so the device may hold the pointer.
            allBufPtrs[i] = &cached->second;
        }
    }

    for (size_t i = 0; i < numBufs; ++i) {
        int fd = importFence(bufferAt(i).acquireFence);
        if (fd == -2) {
            ALOGE("%s: acquire fence of buffer %" PRIu64 " of stream %d is not a fence", __func__,
                  bufferAt(i).bufferId, bufferAt(i).streamId);
            cleanupInflightFences(allFences, i);
            return Status::ILLEGAL_ARGUMENT;
        }
        allFences[i] = fd;
    }
    return Status::OK;
}

uint64_t CameraDeviceSession::getCapResultBufferId(const buffer_handle_t& buf, int streamId) {
    auto cache = streamBufferCaches.find(streamId);
    if (cache == streamBufferCaches.end()) {
        return 0;
    }
    for (const auto& [bufferId, handle] : cache->second) {
        if (handle == buf) {
            return bufferId;
        }
    }
    return 0;
}

void CameraDeviceSession::cleanupBuffersLocked(int id) {
    auto cache = streamBufferCaches.find(id);
    if (cache == streamBufferCaches.end()) {
        return;
    }
    for (auto& [bufferId, handle] : cache->second) {
        freeNativeHandle(handle);
    }
    streamBufferCaches.erase(cache);
}

void CameraDeviceSession::updateBufferCaches(const hidl_vec<BufferCache>& cachesToRemove) {
    if (cachesToRemove.size() == 0) {
        // Nearly every call: nothing to look at, so no lock to take.
        return;
    }
    Mutex::Autolock l(pendingLock);
    for (const BufferCache& entry : cachesToRemove) {
        auto cache = streamBufferCaches.find(entry.streamId);
        if (cache == streamBufferCaches.end()) {
            ALOGE("%s: no buffer cache for stream %d", __func__, entry.streamId);
            continue;
        }
        auto cached = cache->second.find(entry.bufferId);
        if (cached == cache->second.end()) {
            ALOGE("%s: stream %d has no buffer %" PRIu64, __func__, entry.streamId, entry.bufferId);
            continue;
        }
        // The device may still hold a pointer into the cache for a buffer in flight.
        const buffer_handle_t* slot = &cached->second;
        if (pendingBuffers.holdsSlot(entry.streamId, slot)) {
            ALOGE("%s: buffer %" PRIu64 " of stream %d is in flight and stays cached", __func__,
                  entry.bufferId, entry.streamId);
            continue;
        }
        freeNativeHandle(cached->second);
        cache->second.erase(cached);
        // A request of another thread may have imported this buffer already.
        bumpConfigurationGenerationLocked();
    }
}

void CameraDeviceSession::cleanupInflightFences(hidl_vec<int>& fences, size_t count) {
    for (size_t i = 0; i < count && i < fences.size(); ++i) {
        if (fences[i] >= 0) {
            ::close(fences[i]);
            fences[i] = -1;
        }
    }
}

}  // namespace android::hardware::camera::device::V3_2::implementation
