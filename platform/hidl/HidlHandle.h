// SPDX-License-Identifier: Apache-2.0
/**
 * hidl_handle, the native handle that interface methods carry, and who owns it.
 */
#pragma once

#include <cutils/native_handle.h>

#include "platform/Export.h"

namespace android::hardware {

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

}  // namespace android::hardware
