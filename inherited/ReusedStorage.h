// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <optional>

namespace android::hardware::camera::device::V3_2::implementation {

/**
 * Storage that one path of a session (the request path, the result path) reuses call after
 * call, so that a steady stream of calls allocates nothing: the containers in it keep their
 * room. One caller holds it at a time; a caller that finds it held (a second thread on the same
 * path, or the same thread re-entering the path from a callback) works on storage of its own
 * instead, which is correct but allocates.
 */
template <typename T>
class ReusedStorage {
public:
    /** The storage for one call: the reused one when free, a fresh one otherwise. */
    class Lease {
    public:
        explicit Lease(ReusedStorage& storage)
            : shared(storage.busy.exchange(true, std::memory_order_acquire) ? nullptr : &storage) {
            if (shared == nullptr) {
                own.emplace();
            }
        }
        ~Lease() {
            if (shared != nullptr) {
                shared->busy.store(false, std::memory_order_release);
            }
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        T& get() { return shared != nullptr ? shared->value : *own; }
        T* operator->() { return &get(); }

    private:
        ReusedStorage* const shared;
        std::optional<T> own;
    };

private:
    std::atomic<bool> busy{false};
    T value;
};

}  // namespace android::hardware::camera::device::V3_2::implementation
