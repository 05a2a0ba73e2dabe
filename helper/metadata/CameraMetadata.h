// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <utils/Errors.h>
#include <utils/String8.h>
#include <utils/Vector.h>

#include "platform/Export.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace android::hardware::camera::common::helper {

class VendorTagDescriptor;

/**
 * Owns at most one camera metadata buffer and grows it on demand.
 *
 * The buffer can be lent out read-only with getAndLock(); until the matching
 * unlock() every operation that would change or free it refuses. The lock flag
 * is a guard, not a thread lock: one container is used by one thread at a time.
 * Entries returned by find() point into the buffer and stay valid until the
 * next change of the container.
 *
 * Raw buffers: the constructor and acquire() that take a camera_metadata_t*
 * validate it without a size, so they trust that the pointer really holds a
 * buffer of the size its own header claims. They are for buffers made in
 * this process. Bytes that arrive from another process (a blob, a message
 * queue) must first pass validate_camera_metadata_structure() with the
 * number of bytes received, as every such path of the device layer does.
 */
class CAMDEV34_EXPORT CameraMetadata {
public:
    /** Empty and unlocked. */
    CameraMetadata();
    /** Holds a new buffer with this room; Empty when it cannot be allocated. */
    CameraMetadata(size_t entryCapacity, size_t dataCapacity);
    /** Holds a deep copy of other's buffer; unlocked even when other is locked. */
    CameraMetadata(const CameraMetadata& other);
    /**
     * Takes ownership of buffer, which is validated without a size (a failure
     * is only logged): buffer must be an in-process buffer of the size its
     * header claims.
     */
    explicit CameraMetadata(camera_metadata_t* buffer);
    /** Frees the held buffer, locked or not. */
    ~CameraMetadata();

    /** Replaces the held buffer by a clone of the source; refused while locked. */
    CameraMetadata& operator=(const CameraMetadata& other);
    CameraMetadata& operator=(const camera_metadata_t* buffer);

    /** Sets the lock flag and returns the held buffer (may be null). */
    const camera_metadata_t* getAndLock() const;
    /** Clears the lock flag when buffer is the held one: OK, INVALID_OPERATION or BAD_VALUE. */
    status_t unlock(const camera_metadata_t* buffer) const;

    /** Hands the held buffer to the caller and becomes Empty; null while locked. */
    camera_metadata_t* release();
    /** Frees the held buffer and becomes Empty; refused while locked. */
    void clear();
    /**
     * Frees the held buffer and takes ownership of buffer, validated as the
     * constructor does (an in-process buffer); refused while locked.
     */
    void acquire(camera_metadata_t* buffer);
    /** Takes over other's buffer (other becomes Empty); refused while locked. */
    void acquire(CameraMetadata& other);

    /** Appends copies of all entries of other, growing as needed. */
    status_t append(const CameraMetadata& other);
    status_t append(const camera_metadata_t* other);

    /** Number of entries (0 when Empty). */
    size_t entryCount() const;
    /** True when Empty or without entries. */
    bool isEmpty() const;
    /** Sorts the entries by tag. */
    status_t sort();

    /** Typed updates: write count values under tag, refusing a tag of another type. */
    status_t update(uint32_t tag, const uint8_t* data, size_t count);
    status_t update(uint32_t tag, const int32_t* data, size_t count);
    status_t update(uint32_t tag, const float* data, size_t count);
    status_t update(uint32_t tag, const int64_t* data, size_t count);
    status_t update(uint32_t tag, const double* data, size_t count);
    status_t update(uint32_t tag, const camera_metadata_rational_t* data, size_t count);
    /** Stores the string's characters and its terminating NUL as bytes. */
    status_t update(uint32_t tag, const String8& string);
    /** Writes a copy of an entry (of any buffer but this one's) under its own tag. */
    status_t update(const camera_metadata_ro_entry_t& entry);

    template <typename T>
    status_t update(uint32_t tag, const Vector<T>& data) {
        return update(tag, data.array(), data.size());
    }

    /** True when an entry with this tag exists. */
    bool exists(uint32_t tag) const;
    /** The entry with this tag; count 0 and null data when absent. */
    camera_metadata_entry_t find(uint32_t tag);
    camera_metadata_ro_entry_t find(uint32_t tag) const;
    /** Removes the entry with this tag; OK when it is absent. */
    status_t erase(uint32_t tag);

    /** Exchanges the held buffers; refused when either container is locked. */
    void swap(CameraMetadata& other);

    /** Writes a readable listing of the buffer to fd. */
    void dump(int fd, int verbosity = 1, int indentation = 0) const;

    /**
     * Resolves a full tag name ("android.control.aeMode", or a vendor section
     * and tag of vendorTags, which may be null) to its id. OK, BAD_VALUE or
     * NAME_NOT_FOUND; *tag is written only on OK. Logs nothing.
     */
    static status_t getTagFromName(const char* name, const VendorTagDescriptor* vendorTags,
                                   uint32_t* tag);

    /**
     * Makes room for extraEntries more entries and extraData more data bytes,
     * growing to twice the need. NO_MEMORY when the larger buffer cannot be
     * allocated: the old one is freed then and the container is Empty.
     */
    status_t resizeIfNeeded(size_t extraEntries, size_t extraData);
    /** OK when the tag's type is expectedType; INVALID_OPERATION otherwise. */
    status_t checkType(uint32_t tag, uint8_t expectedType);
    /**
     * Adds or overwrites the entry for tag with count values of the tag's type.
     * data inside the held buffer past its first byte is refused
     * (INVALID_OPERATION); data at its first byte is copied before growth.
     */
    status_t updateImpl(uint32_t tag, const void* data, size_t count);

private:
    // True, after logging the caller's refusal, while the buffer is lent out.
    bool refusedWhileLocked(const char* caller) const;
    // The type test of the typed updates, on a type already looked up.
    status_t matchType(uint32_t tag, int tagType, uint8_t expectedType) const;
    // updateImpl once the tag's type is known: the guard, growth and the write.
    status_t writeEntry(uint32_t tag, uint8_t type, const void* data, size_t count);
    // writeEntry's path when the buffer lacks room: growth, then the write.
    status_t growAndPut(uint32_t tag, uint8_t type, const void* data, size_t count,
                        size_t extraData);

    camera_metadata_t* heldBuffer;
    mutable bool bufferLent;
};

}  // namespace android::hardware::camera::common::helper
