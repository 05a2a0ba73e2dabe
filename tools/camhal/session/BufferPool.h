// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cutils/native_handle.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/buffers/HostBufferAllocator.h"

namespace camhal {

/**
 * The buffers of one stream, allocated from the host allocator and mapped once, handed out for
 * requests and taken back as results return them. Buffer ids start at 1; the handle of an id is
 * sent to the session only the first time the id is used, since the session caches it.
 * Thread-safe: requests take buffers on the request thread, results give them back on the
 * library's threads.
 */
class BufferPool {
public:
    /** A buffer handed out for one request. */
    struct Lease {
        uint64_t bufferId = 0;
        /** The handle to send, or null when the session has it cached already. */
        const native_handle_t* handleToSend = nullptr;
    };

    /** An empty pool; allocate fills it. */
    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    /** Unmaps and frees every buffer. */
    ~BufferPool();

    /** Allocates count buffers of the size, format and usage. False (with *error) when the
     * allocator refuses one; the pool is then empty. */
    [[nodiscard]] bool allocate(size_t count, uint32_t width, uint32_t height, int32_t format,
                                uint64_t usage, std::string* error);

    /** Number of buffers. */
    size_t size() const { return buffers.size(); }

    /** Takes a free buffer, waiting up to timeoutMs for one to come back. False on timeout. */
    [[nodiscard]] bool acquire(int timeoutMs, Lease* lease);

    /** Gives a buffer back. False for an id the pool did not hand out (nothing changes). */
    [[nodiscard]] bool release(uint64_t bufferId);

    /** The buffer's memory and what it holds; false for an unknown id. */
    [[nodiscard]] bool view(uint64_t bufferId, const uint8_t** data, size_t* size,
                            android::hardware::buffers::BufferInfo* info) const;

private:
    struct Buffer {
        native_handle_t* handle = nullptr;
        android::hardware::buffers::BufferMapping mapping;
        android::hardware::buffers::BufferInfo info;
        bool inUse = false;
        bool sent = false;
    };

    void freeAll();

    mutable std::mutex lock;
    std::condition_variable returned;
    std::vector<Buffer> buffers;
};

}  // namespace camhal
