// SPDX-License-Identifier: Apache-2.0
/**
 * The in-process HIDL runtime: the value types that interface methods carry
 * (hidl_vec, hidl_string, hidl_handle), the transport result of every method
 * (Return, Void), the root interface IBase and interface casting.
 *
 * There is no transport on the host: caller and callee live in one process
 * and a method call is a virtual call. A transport error can still be built
 * (Return<T>::fromTransportError) so that code which must survive a failing
 * transport can be exercised. Nothing here aborts: a failed Return that is
 * converted to its value yields a value-initialised T. Like std::vector, a
 * hidl_vec whose storage cannot be allocated throws std::bad_alloc (from
 * resize and from the sized constructor); code that takes a size from a peer
 * bounds it before resizing.
 */
#pragma once

#include <cutils/native_handle.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Export.h"

namespace android {
namespace hardware {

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

/**
 * An owning string. A null const char* is taken as the empty string, both
 * when building and when comparing.
 */
class hidl_string {
public:
    /** The empty string. */
    hidl_string() = default;
    /** A copy of the zero-terminated text; null gives the empty string. */
    hidl_string(const char* text) : text(text != nullptr ? text : "") {}  // NOLINT(implicit)
    /** A copy of length bytes at text; null gives the empty string. */
    hidl_string(const char* text, size_t length)
        : text(text != nullptr ? std::string(text, length) : std::string()) {}
    /** A copy of text. */
    hidl_string(const std::string& text) : text(text) {}        // NOLINT(implicit)
    hidl_string(std::string&& text) : text(std::move(text)) {}  // NOLINT(implicit)

    /** The characters, zero-terminated; valid until the string changes. */
    const char* c_str() const { return text.c_str(); }
    /** Number of bytes, without the terminating zero. */
    size_t size() const { return text.size(); }
    /** True for the empty string. */
    bool empty() const { return text.empty(); }
    /** A copy as a standard string. */
    operator std::string() const { return text; }

    friend bool operator==(const hidl_string& a, const hidl_string& b) {
        return a.text == b.text;
    }
    friend bool operator!=(const hidl_string& a, const hidl_string& b) { return !(a == b); }
    friend bool operator<(const hidl_string& a, const hidl_string& b) { return a.text < b.text; }
    friend bool operator==(const hidl_string& a, const std::string& b) { return a.text == b; }
    friend bool operator==(const std::string& a, const hidl_string& b) { return b == a; }
    friend bool operator!=(const hidl_string& a, const std::string& b) { return !(a == b); }
    friend bool operator!=(const std::string& a, const hidl_string& b) { return !(b == a); }
    friend bool operator==(const hidl_string& a, const char* b) {
        return a.text == (b != nullptr ? b : "");
    }
    friend bool operator==(const char* a, const hidl_string& b) { return b == a; }
    friend bool operator!=(const hidl_string& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const hidl_string& b) { return !(b == a); }

private:
    std::string text;
};

/**
 * A native handle (file descriptors and ints) carried by an interface method.
 *
 * Ownership rule: a hidl_handle does NOT own its native handle unless told
 * so with setTo(handle, true).
 *  - Non-owning (the default, and what construction or assignment from a
 *    native_handle_t* gives): copies share the pointer; destruction leaves
 *    the handle and its descriptors alone. Whoever created the native handle
 *    closes and deletes it.
 *  - Owning: a copy clones the native handle (native_handle_clone, which
 *    duplicates the descriptors) and owns the clone; destruction, or giving
 *    the hidl_handle another handle, closes the descriptors and deletes the
 *    native handle. A clone that fails leaves the copy empty.
 *  - A move hands the pointer and its ownership over and leaves the source
 *    empty.
 * Capture results carry non-owning handles: the release fences they hold are
 * closed and freed by the code that delivers the results.
 */
class CAMDEV34_EXPORT hidl_handle {
public:
    /** An empty handle. */
    hidl_handle() = default;
    /** Refers to handle without owning it. */
    hidl_handle(const native_handle_t* handle) : nativeHandle(handle) {}  // NOLINT(implicit)
    /** Shares other's pointer, or clones it when other owns its handle. */
    hidl_handle(const hidl_handle& other);
    /** Takes other's pointer and ownership; other is left empty. */
    hidl_handle(hidl_handle&& other) noexcept;
    /** Closes and deletes the native handle when this handle owns it. */
    ~hidl_handle();

    /**
     * The assignments release the current handle as the destructor would,
     * then take the source as the constructors do. A source that refers to
     * the native handle this one already holds (itself, or a view of its own
     * handle) changes nothing here: the handle is neither closed nor deleted,
     * and its ownership stays; a moved-from view is still left empty.
     */
    hidl_handle& operator=(const hidl_handle& other);
    hidl_handle& operator=(hidl_handle&& other) noexcept;
    hidl_handle& operator=(const native_handle_t* handle);

    /**
     * Releases the current handle as the destructor would, then refers to
     * handle, owning it when shouldOwn is set. Giving the handle it already
     * holds only changes the ownership.
     */
    void setTo(native_handle_t* handle, bool shouldOwn = false);

    /** The native handle, or null. */
    const native_handle_t* getNativeHandle() const { return nativeHandle; }
    operator const native_handle_t*() const { return nativeHandle; }  // NOLINT(implicit)
    const native_handle_t* operator->() const { return nativeHandle; }

private:
    void release();

    const native_handle_t* nativeHandle = nullptr;
    bool ownsHandle = false;
};

/**
 * The transport part of a method result: OK, or a transport error with a
 * description. The base of every Return.
 */
class CAMDEV34_EXPORT ReturnStatus {
public:
    /** An OK status. */
    ReturnStatus() = default;
    /** A transport error; an empty description reads "transport error". */
    static ReturnStatus fromTransportError(std::string description);

    /** True when the call reached the callee and came back. */
    bool isOk() const { return ok; }
    /** "No error" when OK, else the transport error's description. */
    std::string description() const;

private:
    bool ok = true;
    std::string error;
};

/**
 * The result of an interface method that returns a value. Built implicitly
 * from the value (OK) or with fromTransportError. Converting it to T yields
 * the value; a transport error yields a value-initialised T.
 */
template <typename T>
class Return : public ReturnStatus {
public:
    /** An OK result carrying value. */
    Return(T value) : value(std::move(value)) {}  // NOLINT(implicit)
    /** A transport error; the value is value-initialised. */
    static Return fromTransportError(std::string description) {
        return Return(ReturnStatus::fromTransportError(std::move(description)));
    }

    /** The value (value-initialised after a transport error). */
    operator T() const { return value; }  // NOLINT(implicit)
    /** The value when OK, else fallback. */
    T withDefault(T fallback) const { return isOk() ? value : std::move(fallback); }

private:
    explicit Return(ReturnStatus status) : ReturnStatus(std::move(status)), value() {}

    T value;
};

/** The result of an interface method that returns nothing. */
template <>
class Return<void> : public ReturnStatus {
public:
    /** An OK result. */
    Return() = default;
    /** A transport error. */
    static Return fromTransportError(std::string description) {
        return Return(ReturnStatus::fromTransportError(std::move(description)));
    }

private:
    explicit Return(ReturnStatus status) : ReturnStatus(std::move(status)) {}
};

/** The OK result of a method that returns nothing. */
inline Return<void> Void() {
    return Return<void>();
}

}  // namespace hardware

namespace hidl::base::V1_0 {
class IBase;
}  // namespace hidl::base::V1_0

namespace hardware {

/**
 * Told when a linked interface dies. In-process interfaces never die while
 * referenced, so no recipient is ever called on the host.
 */
class hidl_death_recipient : virtual public RefBase {
public:
    virtual void serviceDied(uint64_t cookie, const wp<hidl::base::V1_0::IBase>& who) = 0;
};

}  // namespace hardware

namespace hidl::base::V1_0 {

/** What getDebugInfo reports about the process that serves an interface. */
struct DebugInfo {
    enum class Architecture : int32_t { UNKNOWN = 0, IS_64BIT = 1, IS_32BIT = 2 };
    int32_t pid = 0;
    uint64_t ptr = 0;
    Architecture arch = Architecture::UNKNOWN;
};

/**
 * The root of every interface. Every interface names its one direct parent
 * as Parent and its own name as descriptor, and overrides interfaceChain to
 * answer its chain of descriptors (see answerInterfaceChain below). The
 * eleven operations keep this order, and the destructor follows them.
 */
class CAMDEV34_EXPORT IBase : virtual public ::android::RefBase {
public:
    static constexpr const char* descriptor = "android.hidl.base@1.0::IBase";

    /** A 32-byte interface hash; the host has no interface definition files. */
    using InterfaceHash = std::array<uint8_t, 32>;
    using interfaceChain_cb = std::function<void(
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& descriptors)>;
    using interfaceDescriptor_cb =
        std::function<void(const ::android::hardware::hidl_string& descriptor)>;
    using getHashChain_cb =
        std::function<void(const ::android::hardware::hidl_vec<InterfaceHash>& hashchain)>;
    using getDebugInfo_cb = std::function<void(const DebugInfo& info)>;

    /** False: every interface on the host is served in-process. */
    virtual bool isRemote() const { return false; }
    /** Answers this interface's descriptor, then its parents', ending with IBase's. */
    virtual ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb);
    /** Writes debugging state to fd; the base writes nothing. */
    virtual ::android::hardware::Return<void> debug(
        const ::android::hardware::hidl_handle& fd,
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options);
    /** Answers the first entry of interfaceChain, or its transport error. */
    virtual ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb);
    /** Answers one all-zero hash per entry of interfaceChain. */
    virtual ::android::hardware::Return<void> getHashChain(getHashChain_cb _hidl_cb);
    /** Nothing to instrument on the host; OK. */
    virtual ::android::hardware::Return<void> setHALInstrumentation();
    /** True for a non-null recipient: the link is accepted and never fires. */
    virtual ::android::hardware::Return<bool> linkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient, uint64_t cookie);
    /** OK: the object is alive. */
    virtual ::android::hardware::Return<void> ping();
    /** Answers this process's id, the object's address and the word size. */
    virtual ::android::hardware::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb);
    /** Nothing to refresh on the host; OK. */
    virtual ::android::hardware::Return<void> notifySyspropsChanged();
    /** True for a non-null recipient. */
    virtual ::android::hardware::Return<bool> unlinkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient);
    virtual ~IBase();

    /** The parent itself (null for a null parent). */
    static ::android::hardware::Return<::android::sp<IBase>> castFrom(
        const ::android::sp<IBase>& parent, bool emitError = false);
};

}  // namespace hidl::base::V1_0

namespace hardware::details {

using ::android::hidl::base::V1_0::IBase;

/** Logs one error line about a cast to target that failed for reason. */
CAMDEV34_EXPORT void logCastFailure(const char* target, const char* reason);

/** Appends I's descriptor and those of its parents, down to IBase. */
template <typename I>
void appendDescriptorChain(std::vector<hidl_string>& chain) {
    chain.emplace_back(I::descriptor);
    if constexpr (!std::is_same_v<I, IBase>) {
        static_assert(std::is_base_of_v<typename I::Parent, I>, "Parent must be a base of I");
        appendDescriptorChain<typename I::Parent>(chain);
    }
}

/** I's descriptor chain: I first, IBase last. */
template <typename I>
hidl_vec<hidl_string> descriptorChain() {
    std::vector<hidl_string> chain;
    appendDescriptorChain<I>(chain);
    return hidl_vec<hidl_string>(chain);
}

/** The body of I::interfaceChain: answers I's chain; an empty callback is refused. */
template <typename I>
Return<void> answerInterfaceChain(const IBase::interfaceChain_cb& callback) {
    if (!callback) {
        return Return<void>::fromTransportError("interfaceChain: empty callback");
    }
    callback(descriptorChain<I>());
    return Void();
}

/**
 * The body of every I::castFrom. A null parent gives OK and null. Otherwise
 * the parent's interfaceChain decides: a transport error is handed back, a
 * chain that names I gives the parent as an I (a static down-cast, which
 * relies on the object answering its true chain), any other chain gives OK
 * and null. With emitError, a failed cast logs one error line.
 */
template <typename I, typename P>
Return<sp<I>> castInterface(const sp<P>& parent, bool emitError) {
    static_assert(std::is_base_of_v<P, I>, "castFrom goes from a parent interface down to I");
    if (parent == nullptr) {
        return sp<I>();
    }
    if constexpr (std::is_same_v<P, I>) {
        return parent;
    } else {
        bool found = false;
        Return<void> ret = parent->interfaceChain([&found](const hidl_vec<hidl_string>& chain) {
            found = std::find(chain.begin(), chain.end(), I::descriptor) != chain.end();
        });
        if (!ret.isOk()) {
            if (emitError) {
                logCastFailure(I::descriptor, "transport error in interfaceChain");
            }
            return Return<sp<I>>::fromTransportError(ret.description());
        }
        if (!found) {
            if (emitError) {
                logCastFailure(I::descriptor, "object does not implement it");
            }
            return sp<I>();
        }
        return sp<I>(static_cast<I*>(parent.get()));
    }
}

}  // namespace hardware::details
}  // namespace android
