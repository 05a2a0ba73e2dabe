// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamComm1.0-MD"

#include "helper/metadata/CameraMetadata.h"

#include <stdint.h>
#include <string.h>

#include <memory>
#include <new>

#include <log/log.h>

#include "platform/camera_metadata/camera_metadata_inline_update.h"

namespace android::hardware::camera::common::helper {

namespace {

// The library's answer for a tag that has no entry in the buffer (-ENOENT).
constexpr int kEntryAbsent = NAME_NOT_FOUND;
// The library's type for a tag it does not know.
constexpr int kUnknownType = -1;

bool isKnownType(int type) {
    return type >= 0 && type < NUM_TYPES;
}

// Type and tag names reach log lines only; a vendor's tables may answer NULL or
// a type outside the six, which must not be dereferenced or used as an index.
const char* typeName(int type) {
    return isKnownType(type) ? camera_metadata_type_names[type] : "unknown";
}

const char* printable(const char* name) {
    return name != nullptr ? name : "unknown";
}

// True when data lies inside the buffer past its first byte: such data would be
// freed under the caller's feet when the buffer grows.
bool pointsIntoBuffer(const void* data, const camera_metadata_t* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    return address > start && address < start + buffer->size;
}

// True when the buffer has room for one more entry and extraData more data
// bytes, as growth would find it: the common case, answered without a call.
bool hasRoom(const camera_metadata_t* buffer, size_t extraData) {
    return buffer != nullptr && buffer->entry_count < buffer->entry_capacity &&
           extraData <= buffer->data_capacity - buffer->data_count;
}

// The capacity growth asks for: twice the need when the need exceeds the
// current room, else the current room. False when the figures overflow.
bool grownCapacity(size_t used, size_t extra, size_t capacity, size_t* grown) {
    size_t needed = 0;
    if (__builtin_add_overflow(used, extra, &needed)) {
        return false;
    }
    if (needed <= capacity) {
        *grown = capacity;
        return true;
    }
    return !__builtin_mul_overflow(needed, size_t{2}, grown);
}

camera_metadata_ro_entry_t makeEntry(uint32_t tag, uint8_t type, const void* data, size_t count) {
    camera_metadata_ro_entry_t entry{};
    entry.tag = tag;
    entry.type = type;
    entry.count = count;
    entry.data.u8 = static_cast<const uint8_t*>(data);
    return entry;
}

}  // namespace

bool CameraMetadata::refusedWhileLocked(const char* caller) const {
    if (bufferLent) {
        ALOGE("%s: CameraMetadata is locked", caller);
        return true;
    }
    return false;
}

CameraMetadata::CameraMetadata() : heldBuffer(nullptr), bufferLent(false) {}

CameraMetadata::CameraMetadata(size_t entryCapacity, size_t dataCapacity)
    : heldBuffer(allocate_camera_metadata(entryCapacity, dataCapacity)), bufferLent(false) {}

CameraMetadata::CameraMetadata(const CameraMetadata& other)
    : heldBuffer(clone_camera_metadata(other.heldBuffer)), bufferLent(false) {}

CameraMetadata::CameraMetadata(camera_metadata_t* buffer) : heldBuffer(nullptr), bufferLent(false) {
    acquire(buffer);
}

CameraMetadata::~CameraMetadata() {
    bufferLent = false;
    clear();
}

CameraMetadata& CameraMetadata::operator=(const CameraMetadata& other) {
    return operator=(other.heldBuffer);
}

CameraMetadata& CameraMetadata::operator=(const camera_metadata_t* buffer) {
    if (bufferLent) {
        ALOGE("%s: Assignment to a locked CameraMetadata!", "operator=");
        return *this;
    }
    if (buffer == heldBuffer) {
        return *this;
    }
    // The held buffer is freed only once the copy has been made.
    camera_metadata_t* copy = clone_camera_metadata(buffer);
    clear();
    heldBuffer = copy;
    return *this;
}

const camera_metadata_t* CameraMetadata::getAndLock() const {
    bufferLent = true;
    return heldBuffer;
}

status_t CameraMetadata::unlock(const camera_metadata_t* buffer) const {
    if (!bufferLent) {
        ALOGE("%s: Can't unlock a non-locked CameraMetadata!", "unlock");
        return INVALID_OPERATION;
    }
    if (buffer != heldBuffer) {
        ALOGE("%s: Can't unlock CameraMetadata with wrong pointer!", "unlock");
        return BAD_VALUE;
    }
    bufferLent = false;
    return OK;
}

camera_metadata_t* CameraMetadata::release() {
    if (refusedWhileLocked(__func__)) {
        return nullptr;
    }
    camera_metadata_t* released = heldBuffer;
    heldBuffer = nullptr;
    return released;
}

void CameraMetadata::clear() {
    if (refusedWhileLocked(__func__)) {
        return;
    }
    free_camera_metadata(heldBuffer);
    heldBuffer = nullptr;
}

void CameraMetadata::acquire(camera_metadata_t* buffer) {
    if (refusedWhileLocked(__func__)) {
        return;
    }
    // Taking over the buffer already held must not free it.
    if (buffer != heldBuffer) {
        free_camera_metadata(heldBuffer);
    }
    heldBuffer = buffer;
    if (validate_camera_metadata_structure(heldBuffer, nullptr) != OK) {
        ALOGE("%s: Failed to validate metadata structure %p", "acquire", buffer);
    }
}

void CameraMetadata::acquire(CameraMetadata& other) {
    if (refusedWhileLocked(__func__)) {
        return;
    }
    acquire(other.release());
}

status_t CameraMetadata::append(const CameraMetadata& other) {
    return append(other.heldBuffer);
}

status_t CameraMetadata::append(const camera_metadata_t* other) {
    if (refusedWhileLocked(__func__)) {
        return INVALID_OPERATION;
    }
    // Growth frees the held buffer; when it is also the source, append from
    // the grown copy instead.
    const bool fromSelf = other != nullptr && other == heldBuffer;
    (void)resizeIfNeeded(get_camera_metadata_entry_count(other),
                         get_camera_metadata_data_count(other));
    return append_camera_metadata(heldBuffer, fromSelf ? heldBuffer : other);
}

size_t CameraMetadata::entryCount() const {
    return heldBuffer == nullptr ? 0 : get_camera_metadata_entry_count(heldBuffer);
}

bool CameraMetadata::isEmpty() const {
    return entryCount() == 0;
}

status_t CameraMetadata::sort() {
    if (refusedWhileLocked(__func__)) {
        return INVALID_OPERATION;
    }
    return sort_camera_metadata(heldBuffer);
}

status_t CameraMetadata::update(uint32_t tag, const uint8_t* data, size_t count) {
    return update(makeEntry(tag, TYPE_BYTE, data, count));
}

status_t CameraMetadata::update(uint32_t tag, const int32_t* data, size_t count) {
    return update(makeEntry(tag, TYPE_INT32, data, count));
}

status_t CameraMetadata::update(uint32_t tag, const float* data, size_t count) {
    return update(makeEntry(tag, TYPE_FLOAT, data, count));
}

status_t CameraMetadata::update(uint32_t tag, const int64_t* data, size_t count) {
    return update(makeEntry(tag, TYPE_INT64, data, count));
}

status_t CameraMetadata::update(uint32_t tag, const double* data, size_t count) {
    return update(makeEntry(tag, TYPE_DOUBLE, data, count));
}

status_t CameraMetadata::update(uint32_t tag, const camera_metadata_rational_t* data,
                                size_t count) {
    return update(makeEntry(tag, TYPE_RATIONAL, data, count));
}

status_t CameraMetadata::update(uint32_t tag, const String8& string) {
    // The terminating NUL is stored so that readers get a C string back.
    return update(makeEntry(tag, TYPE_BYTE, string.c_str(), string.length() + 1));
}

status_t CameraMetadata::update(const camera_metadata_ro_entry_t& entry) {
    if (refusedWhileLocked(__func__)) {
        return INVALID_OPERATION;
    }
    // The type looked up for the check is the one the entry is written with;
    // matchType() is called only to report a mismatch.
    const int tagType = get_local_camera_metadata_tag_type(entry.tag, heldBuffer);
    if (tagType != entry.type) {
        return matchType(entry.tag, tagType, entry.type);
    }
    return writeEntry(entry.tag, entry.type, entry.data.u8, entry.count);
}

bool CameraMetadata::exists(uint32_t tag) const {
    camera_metadata_ro_entry_t entry{};
    return find_camera_metadata_ro_entry(heldBuffer, tag, &entry) == OK;
}

camera_metadata_entry_t CameraMetadata::find(uint32_t tag) {
    camera_metadata_entry_t entry{};
    if (refusedWhileLocked(__func__)) {
        return entry;
    }
    if (find_camera_metadata_entry(heldBuffer, tag, &entry) != OK) {
        entry = camera_metadata_entry_t{};
    }
    return entry;
}

camera_metadata_ro_entry_t CameraMetadata::find(uint32_t tag) const {
    camera_metadata_ro_entry_t entry{};
    if (find_camera_metadata_ro_entry(heldBuffer, tag, &entry) != OK) {
        entry = camera_metadata_ro_entry_t{};
    }
    return entry;
}

status_t CameraMetadata::erase(uint32_t tag) {
    if (refusedWhileLocked(__func__)) {
        return INVALID_OPERATION;
    }
    camera_metadata_entry_t entry{};
    status_t res = find_camera_metadata_entry(heldBuffer, tag, &entry);
    if (res == kEntryAbsent) {
        return OK;
    }
    if (res != OK) {
        ALOGE("%s: Error looking for entry %s.%s (%x): %s %d", "erase",
              printable(get_local_camera_metadata_section_name(tag, heldBuffer)),
              printable(get_local_camera_metadata_tag_name(tag, heldBuffer)), tag, strerror(-res),
              res);
        return res;
    }
    res = delete_camera_metadata_entry(heldBuffer, entry.index);
    if (res != OK) {
        ALOGE("%s: Error deleting entry %s.%s (%x): %s %d", "erase",
              printable(get_local_camera_metadata_section_name(tag, heldBuffer)),
              printable(get_local_camera_metadata_tag_name(tag, heldBuffer)), tag, strerror(-res),
              res);
        return res;
    }
    return OK;
}

void CameraMetadata::swap(CameraMetadata& other) {
    if (refusedWhileLocked(__func__)) {
        return;
    }
    if (other.bufferLent) {
        ALOGE("%s: Other CameraMetadata is locked", "swap");
        return;
    }
    camera_metadata_t* mine = heldBuffer;
    heldBuffer = other.heldBuffer;
    other.heldBuffer = mine;
}

void CameraMetadata::dump(int fd, int verbosity, int indentation) const {
    dump_indented_camera_metadata(heldBuffer, fd, verbosity, indentation);
}

status_t CameraMetadata::resizeIfNeeded(size_t extraEntries, size_t extraData) {
    // Growth frees the held buffer, which a borrower may be reading.
    if (refusedWhileLocked(__func__)) {
        return INVALID_OPERATION;
    }
    const size_t entryCount = get_camera_metadata_entry_count(heldBuffer);
    const size_t entryCapacity = get_camera_metadata_entry_capacity(heldBuffer);
    const size_t dataCount = get_camera_metadata_data_count(heldBuffer);
    const size_t dataCapacity = get_camera_metadata_data_capacity(heldBuffer);

    // Sizes that overflow can never be allocated; the held buffer stays as it is.
    size_t newEntryCapacity = 0;
    size_t newDataCapacity = 0;
    if (!grownCapacity(entryCount, extraEntries, entryCapacity, &newEntryCapacity) ||
        !grownCapacity(dataCount, extraData, dataCapacity, &newDataCapacity)) {
        ALOGE("%s: Can't allocate larger metadata buffer", "resizeIfNeeded");
        return NO_MEMORY;
    }
    if (heldBuffer == nullptr) {
        // An absent buffer has no room, so grownCapacity() asked for twice the
        // extra room, or 0 for none.
        heldBuffer = allocate_camera_metadata(newEntryCapacity, newDataCapacity);
        if (heldBuffer == nullptr) {
            ALOGE("%s: Can't allocate larger metadata buffer", "resizeIfNeeded");
            return NO_MEMORY;
        }
        return OK;
    }
    if (newEntryCapacity <= entryCapacity && newDataCapacity <= dataCapacity) {
        return OK;
    }
    camera_metadata_t* grown = allocate_camera_metadata(newEntryCapacity, newDataCapacity);
    if (grown == nullptr) {
        ALOGE("%s: Can't allocate larger metadata buffer", "resizeIfNeeded");
        clear();
        return NO_MEMORY;
    }
    (void)append_camera_metadata(grown, heldBuffer);
    clear();
    heldBuffer = grown;
    return OK;
}

status_t CameraMetadata::checkType(uint32_t tag, uint8_t expectedType) {
    return matchType(tag, get_local_camera_metadata_tag_type(tag, heldBuffer), expectedType);
}

status_t CameraMetadata::matchType(uint32_t tag, int tagType, uint8_t expectedType) const {
    if (tagType == expectedType) {
        return OK;
    }
    if (tagType == kUnknownType) {
        ALOGE("Update metadata entry: Unknown tag %d", tag);
        return INVALID_OPERATION;
    }
    ALOGE("Mismatched tag type when updating entry %s (%d) of type %s; got type %s data instead ",
          printable(get_local_camera_metadata_tag_name(tag, heldBuffer)), tag, typeName(tagType),
          typeName(expectedType));
    return INVALID_OPERATION;
}

status_t CameraMetadata::updateImpl(uint32_t tag, const void* data, size_t count) {
    if (refusedWhileLocked(__func__)) {
        return INVALID_OPERATION;
    }
    // A type outside the six (only a vendor's table can answer one) is as
    // unusable as an unknown tag.
    const int type = get_local_camera_metadata_tag_type(tag, heldBuffer);
    if (!isKnownType(type)) {
        ALOGE("%s: Tag %d not found", "updateImpl", tag);
        return BAD_VALUE;
    }
    return writeEntry(tag, static_cast<uint8_t>(type), data, count);
}

status_t CameraMetadata::writeEntry(uint32_t tag, uint8_t type, const void* data, size_t count) {
    if (pointsIntoBuffer(data, heldBuffer)) {
        ALOGE("%s: Update attempted with data from the same metadata buffer!", "updateImpl");
        return INVALID_OPERATION;
    }
    // Values whose size cannot even be doubled by growth are refused before
    // the library computes with them (a product that overflows, not a
    // division: this runs on every update).
    size_t doubled = 0;
    size_t extraData = 0;
    status_t res = BAD_VALUE;
    if (!__builtin_mul_overflow(count, size_t{2} * camera_metadata_impl::kTypeSize[type],
                                &doubled) &&
        camera_metadata_impl::outOfLineBytes(type, count, &extraData)) {
        res = hasRoom(heldBuffer, extraData)
                  ? camera_metadata_impl::putEntry(heldBuffer, tag, type, data, count)
                  : growAndPut(tag, type, data, count, extraData);
    }
    if (res == OK) {
        return OK;
    }
    ALOGE("%s: Unable to update metadata entry %s.%s (%x): %s (%d)", "updateImpl",
          printable(get_local_camera_metadata_section_name(tag, heldBuffer)),
          printable(get_local_camera_metadata_tag_name(tag, heldBuffer)), tag, strerror(-res), res);
    return res;
}

status_t CameraMetadata::growAndPut(uint32_t tag, uint8_t type, const void* data, size_t count,
                                    size_t extraData) {
    // Data at the buffer's very first byte passes the guard of writeEntry(),
    // but growth frees that buffer: take the values out of it first.
    std::unique_ptr<uint8_t[]> ownValues;
    const size_t bytes = count * camera_metadata_impl::kTypeSize[type];
    if (heldBuffer != nullptr && data == heldBuffer && bytes != 0) {
        ownValues.reset(new (std::nothrow) uint8_t[bytes]);
        if (ownValues == nullptr) {
            ALOGE("%s: Can't copy the values out of the buffer", "updateImpl");
            return NO_MEMORY;
        }
        memcpy(ownValues.get(), data, bytes);
        data = ownValues.get();
    }
    const status_t res = resizeIfNeeded(1, extraData);
    if (res != OK) {
        return res;
    }
    return camera_metadata_impl::putEntry(heldBuffer, tag, type, data, count);
}

}  // namespace android::hardware::camera::common::helper
