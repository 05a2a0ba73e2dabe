// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/BufferPool.h"

#include <chrono>

namespace camhal {

namespace buffers = android::hardware::buffers;

// Owns a set of mapped buffers and lends them out under a mutex. allocate replaces the whole set,
// acquire marks the first free buffer as in use and hands out its index plus one as the id, and
// release clears the mark and wakes threads waiting in acquire. view reads a buffer's memory by
// the same id, in use or not. Pointers it gives out stay valid until the next allocate or the
// destructor frees the set.
BufferPool::~BufferPool() {
    freeAll();
}

// Takes no lock itself: allocate calls it with the lock held. Unmapping comes before freeing,
// since the mapping belongs to the handle.
void BufferPool::freeAll() {
    for (Buffer& buffer : buffers) {
        if (buffer.mapping.data != nullptr) {
            buffers::unmapBuffer(buffer.mapping);
        }
        buffers::freeBuffer(buffer.handle);
    }
    buffers.clear();
}

bool BufferPool::allocate(size_t count, uint32_t width, uint32_t height, int32_t format,
                          uint64_t usage, std::string* error) {
    std::lock_guard<std::mutex> guard(lock);
    freeAll();
    for (size_t i = 0; i < count; ++i) {
        Buffer buffer;
        buffer.handle = buffers::allocateBuffer(width, height, format, usage);
        if (buffer.handle == nullptr) {
            *error = "the host allocator refused a " + std::to_string(width) + "x" +
                     std::to_string(height) + " buffer of format " + std::to_string(format);
            freeAll();
            return false;
        }
        buffer.mapping = buffers::mapBuffer(buffer.handle);
        if (buffer.mapping.data == nullptr ||
            !buffers::getBufferInfo(buffer.handle, &buffer.info)) {
            *error = "a buffer of the host allocator could not be mapped";
            // Added although unusable, so that freeAll frees this handle too, and its mapping if
            // there is one.
            buffers.push_back(buffer);
            freeAll();
            return false;
        }
        buffers.push_back(buffer);
    }
    return true;
}

bool BufferPool::acquire(int timeoutMs, Lease* lease) {
    std::unique_lock<std::mutex> guard(lock);
    auto freeBuffer = [this]() {
        for (const Buffer& buffer : buffers) {
            if (!buffer.inUse) {
                return true;
            }
        }
        return false;
    };
    // Waiting lets go of the lock, so release can get in. An empty pool waits out the full
    // timeout.
    if (!returned.wait_for(guard, std::chrono::milliseconds(timeoutMs), freeBuffer)) {
        return false;
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        Buffer& buffer = buffers[i];
        if (buffer.inUse) {
            continue;
        }
        buffer.inUse = true;
        lease->bufferId = i + 1;
        // sent stays set after release, so a later lease of the same id carries null.
        lease->handleToSend = buffer.sent ? nullptr : buffer.handle;
        buffer.sent = true;
        return true;
    }
    return false;
}

bool BufferPool::release(uint64_t bufferId) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (bufferId == 0 || bufferId > buffers.size() || !buffers[bufferId - 1].inUse) {
            return false;
        }
        buffers[bufferId - 1].inUse = false;
    }
    // Notified after the lock is dropped, so a woken thread need not block on it again.
    returned.notify_all();
    return true;
}

bool BufferPool::view(uint64_t bufferId, const uint8_t** data, size_t* size,
                      buffers::BufferInfo* info) const {
    std::lock_guard<std::mutex> guard(lock);
    if (bufferId == 0 || bufferId > buffers.size()) {
        return false;
    }
    const Buffer& buffer = buffers[bufferId - 1];
    *data = static_cast<const uint8_t*>(buffer.mapping.data);
    *size = buffer.mapping.size;
    *info = buffer.info;
    return true;
}

}  // namespace camhal
