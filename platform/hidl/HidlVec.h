// SPDX-License-Identifier: Apache-2.0
/**
 * hidl_vec, the vector that interface methods carry. Like std::vector, a
 * hidl_vec whose storage cannot be allocated throws std::bad_alloc (from
 * resize and from the sized constructor); code that takes a size from a peer
 * bounds it before resizing.
 */
#pragma once

#include <stddef.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace android::hardware {

/**
 * A vector whose storage is either owned (allocated by the vector, or handed
 * over with setToExternal(..., true)) or external (borrowed from the caller,
 * who keeps it alive and frees it). Copies are always deep and owning; a move
 * hands the storage, owned or borrowed, to the target and leaves the source
 * empty. Elements are value-initialised when the vector allocates them.
 */
template <typename T>
class hidl_vec {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    /** An empty vector. */
    hidl_vec() = default;
    /** An owning vector of size value-initialised elements. */
    explicit hidl_vec(size_t size) { resize(size); }
    /** An owning copy of the list. */
    hidl_vec(std::initializer_list<T> list) { assignCopy(list.begin(), list.size()); }
    /** An owning copy of the vector. */
    hidl_vec(const std::vector<T>& vector) { assignCopy(vector.data(), vector.size()); }
    /** An owning deep copy of other, whatever other's storage. */
    hidl_vec(const hidl_vec& other) { assignCopy(other.buffer, other.size_); }
    /** Takes other's storage as it is; other is left empty. */
    hidl_vec(hidl_vec&& other) noexcept { takeFrom(other); }
    ~hidl_vec() = default;

    hidl_vec& operator=(const hidl_vec& other) {
        if (this != &other) {
            assignCopy(other.buffer, other.size_);
        }
        return *this;
    }
    hidl_vec& operator=(hidl_vec&& other) noexcept {
        if (this != &other) {
            takeFrom(other);
        }
        return *this;
    }
    hidl_vec& operator=(const std::vector<T>& vector) {
        assignCopy(vector.data(), vector.size());
        return *this;
    }
    hidl_vec& operator=(std::initializer_list<T> list) {
        assignCopy(list.begin(), list.size());
        return *this;
    }

    /**
     * Drops the current storage and refers to size elements at data. With
     * shouldOwn the vector takes ownership and frees the elements with
     * delete[] (so they must come from new T[]); without it the caller keeps
     * data alive for as long as the vector refers to it. A null data gives
     * an empty vector whatever size says. The vector's own storage given
     * back (data == data()) is kept, owned when it was owned or when
     * shouldOwn hands it over, and size is then at most the current size.
     */
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        if (data != nullptr && data == buffer) {
            // Freeing first would leave the vector on freed storage.
            if (shouldOwn && owned == nullptr) {
                owned.reset(data);
            }
            size_ = std::min(size, size_);
            return;
        }
        owned.reset();
        if (data == nullptr) {
            buffer = nullptr;
            size_ = 0;
            return;
        }
        if (shouldOwn) {
            owned.reset(data);
        }
        buffer = data;
        size_ = size;
    }

    /**
     * Makes the vector hold size elements in owned storage: the first
     * min(size, old size) keep their values (moved when the vector owned
     * them, copied when they were borrowed), the rest are value-initialised.
     * Throws std::bad_alloc, leaving the vector as it was, when size elements
     * cannot be allocated.
     */
    void resize(size_t size) {
        if (size == 0) {
            setToExternal(nullptr, 0);
            return;
        }
        if (size == size_ && owned != nullptr) {
            return;
        }
        auto fresh = std::make_unique<T[]>(size);
        const size_t kept = std::min(size, size_);
        if (owned != nullptr) {
            std::move(buffer, buffer + kept, fresh.get());
        } else {
            std::copy(buffer, buffer + kept, fresh.get());
        }
        owned = std::move(fresh);
        buffer = owned.get();
        size_ = size;
    }

    /** Number of elements. */
    size_t size() const { return size_; }
    /** First element, or null when empty. */
    T* data() { return buffer; }
    const T* data() const { return buffer; }

    /** Element index; index must be below size(). */
    T& operator[](size_t index) { return buffer[index]; }
    const T& operator[](size_t index) const { return buffer[index]; }

    /** Iteration over the elements, in order. */
    iterator begin() { return buffer; }
    iterator end() { return buffer + size_; }
    const_iterator begin() const { return buffer; }
    const_iterator end() const { return buffer + size_; }

    /** A copy of the elements. */
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    /** Same size and equal elements. */
    bool operator==(const hidl_vec& other) const {
        return size_ == other.size_ && std::equal(begin(), end(), other.begin());
    }
    bool operator!=(const hidl_vec& other) const { return !(*this == other); }

private:
    void assignCopy(const T* source, size_t size) {
        if (size == 0 || source == nullptr) {
            setToExternal(nullptr, 0);
            return;
        }
        auto fresh = std::make_unique<T[]>(size);
        std::copy(source, source + size, fresh.get());
        owned = std::move(fresh);
        buffer = owned.get();
        size_ = size;
    }

    void takeFrom(hidl_vec& other) {
        owned = std::move(other.owned);
        buffer = other.buffer;
        size_ = other.size_;
        other.buffer = nullptr;
        other.size_ = 0;
    }

    std::unique_ptr<T[]> owned;  // set exactly when the vector owns buffer
    T* buffer = nullptr;
    size_t size_ = 0;
};

}  // namespace android::hardware
