// SPDX-License-Identifier: Apache-2.0
// A single-producer single-consumer message queue over shared memory.
//
// The queue lives in a sealed memfd: a small control block holding the write
// and read positions and an optional event flag word, each 128 bytes from the
// next (two cache lines: processors fetch lines in aligned pairs, which would
// otherwise tie the writer's line to the reader's), followed by the ring of
// elements. A MessageQueue either creates that
// memory or maps the memory another MessageQueue created, possibly in another
// process, from the descriptor that the creator hands out.
//
// Positions are 64-bit element counters that only ever grow, so a full ring
// (write - read == capacity) is never confused with an empty one. The writer
// copies the data and then publishes its position with a release store; the
// reader loads the writer's position with an acquire load before copying, and
// the same pair runs the other way for the read position. No lock is taken.
//
// Most of a transfer's time goes to moving cache lines between the writer's
// and the reader's cores, so two habits keep that traffic short. A reader that
// has to load the writer's position again starts loading the first lines of
// the block it wants at the same time, so that the two fetches overlap. And a
// block of a few KiB or more may be written with streaming stores, which send
// it to memory instead of leaving it in the writer's cache, for the reader to
// load from there: far cheaper than taking each line from the writer's cache
// when the two cores are far apart, dearer when they share a cache. Which of
// the two holds is not something the queue can see (on a virtual machine it
// changes as the host moves the CPUs), so the writer times its large copies
// of both kinds and takes the one that has lately been cheaper.
//
// The shared memory is not trusted: a descriptor that does not describe a
// queue, or positions that the peer left in an impossible state, give an
// invalid queue or failed operations, never an access outside the mapping.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/Export.h"

namespace android::hardware {

/** How many producers and consumers a queue serves. Only kSynchronizedReadWrite is built. */
enum MQFlavor : uint32_t {
    /** One writer and one reader; a write fails rather than overwrite unread data. */
    kSynchronizedReadWrite = 0x01,
    /** One writer and many readers (not supported here). */
    kUnsynchronizedWrite = 0x02,
};

namespace fmq_detail {

/** Bytes from the start of the shared memory to the first element of the ring. */
constexpr size_t kControlBytes = 384;
/** Largest element alignment the layout guarantees. */
constexpr size_t kMaxElementAlign = 64;
/** Blocks of at least this many bytes may be written to the ring with streaming stores. */
constexpr size_t kStreamingBytes = 4096;
/** Bytes of the next block a reader starts to load while it loads the writer's position. */
constexpr size_t kReadAheadBytes = 1024;

/**
 * Copies bytes from src to dst with streaming stores where the processor has them (plain
 * stores for the ragged ends, and everywhere else), and fences them so that every store
 * after the call is seen after the copied bytes.
 */
CAMDEV34_EXPORT void streamingCopy(void* dst, const void* src, size_t bytes);

/**
 * The flavor-independent part of a descriptor: an owned file descriptor and the
 * sizes of the queue that lives in it.
 */
class CAMDEV34_EXPORT DescriptorBase {
public:
    /** An empty descriptor: no fd, all sizes 0. */
    DescriptorBase() = default;
    /** Adopts fd (closed on destruction); the sizes are taken as they come. */
    DescriptorBase(int fd, size_t numElements, size_t quantum, bool hasEventFlagWord);
    /** Duplicates the other descriptor's fd; the copy is invalid if that fails. */
    DescriptorBase(const DescriptorBase& other);
    /** Takes over the other descriptor's fd; other is left without one. */
    DescriptorBase(DescriptorBase&& other) noexcept;
    /** Closes the held fd and holds a duplicate of other's (none if duplication fails). */
    DescriptorBase& operator=(const DescriptorBase& other);
    /** Closes the held fd and takes over other's; other is left without one. */
    DescriptorBase& operator=(DescriptorBase&& other) noexcept;
    /** Closes the held fd, if any. */
    ~DescriptorBase();

    /** True when the descriptor holds a file descriptor (its sizes are checked on mapping). */
    bool isHandleValid() const { return fd >= 0; }
    /** The shared memory's file descriptor, still owned by the descriptor; -1 when none. */
    int getFd() const { return fd; }
    /** Capacity of the ring in bytes (elements times element size), 0 on overflow. */
    size_t getSize() const;
    /** Size of one element in bytes. */
    size_t getQuantum() const { return quantum; }
    /** Capacity of the ring in elements. */
    size_t getNumElements() const { return numElements; }
    /** True when the control block carries an event flag word for the peers' use. */
    bool hasEventFlagWord() const { return hasEventFlagWord_; }

private:
    void reset();

    int fd = -1;
    size_t numElements = 0;
    size_t quantum = 0;
    bool hasEventFlagWord_ = false;
};

/**
 * The flavor-independent ring: maps the shared memory and moves whole blocks of
 * elements of a fixed size in and out of it. MessageQueue is a typed face of it.
 */
class CAMDEV34_EXPORT SharedRing {
public:
    /** An invalid ring. */
    SharedRing() = default;
    /** Not copyable: a ring owns its mapping. */
    SharedRing(const SharedRing&) = delete;
    SharedRing& operator=(const SharedRing&) = delete;
    /** Unmaps the shared memory; the memory itself lives on while a descriptor holds it. */
    ~SharedRing();

    /**
     * Creates fresh shared memory for numElements elements of quantum bytes and fills *desc
     * with its descriptor; false and *desc untouched on failure.
     */
    bool create(size_t numElements, size_t quantum, bool configureEventFlagWord,
                DescriptorBase* desc);
    /**
     * Maps the memory desc describes, after checking that it is a sealed memfd whose size
     * matches the descriptor and whose element size is quantum, and fills *ownDesc with a
     * duplicate of desc; false and *ownDesc untouched otherwise.
     */
    bool map(const DescriptorBase& desc, size_t quantum, bool resetPointers,
             DescriptorBase* ownDesc);

    /** True once create or map succeeded. */
    bool isValid() const { return base != nullptr; }
    /** Elements that fit now; 0 when invalid or when the positions are corrupt. */
    size_t availableToWrite() const;
    /** Elements waiting now; 0 when invalid or when the positions are corrupt. */
    size_t availableToRead() const;
    /** Copies count elements of kQuantum bytes in, all or none. */
    template <size_t kQuantum>
    bool write(const void* data, size_t count);
    /** Copies count elements of kQuantum bytes out, all or none. */
    template <size_t kQuantum>
    bool read(void* data, size_t count);
    /** Capacity in elements; 0 when invalid. */
    size_t capacity() const { return capacity_; }
    /** The shared event flag word, or nullptr when the queue has none. */
    std::atomic<uint32_t>* eventFlagWord() const { return eventFlag; }

private:
    // A position and the ring offset it falls on, remembered by each side so
    // that the next transfer from there needs no division, and the peer's
    // position as this side last loaded it. The peer only moves its position
    // forward, so the room or data that the remembered one shows is there
    // for sure; the shared one is loaded again (a cache line the peer keeps
    // writing) only when that is not enough. The reader also remembers the
    // position whose block it last started to load ahead: a reader polling
    // an empty queue loads each block ahead once, not on every poll (each
    // such load takes the lines away from a writer that is filling them).
    struct Cursor {
        uint64_t position = 0;
        size_t offset = 0;
        uint64_t peer = 0;
        uint64_t loadedAhead = ~uint64_t{0};
    };

    // The writer's running costs of its large copies of either kind, in
    // processor cycles per KiB (0 until measured), and how many it made.
    struct CopyCosts {
        uint32_t plain = 0;
        uint32_t streaming = 0;
        uint32_t copies = 0;
    };

    bool mapFd(int fd, size_t numElements, size_t quantum, bool hasEventFlagWord);
    bool readableCount(uint64_t* readPos, size_t* count) const;
    bool writableCount(uint64_t* writePos, size_t* count) const;
    bool canRead(uint64_t readPos, size_t count, size_t bytes);
    void loadAhead(uint64_t readPos, size_t bytes);
    void writeLarge(size_t at, const uint8_t* src, size_t firstBytes, size_t bytes);
    bool canWrite(uint64_t writePos, size_t count);
    size_t offsetOf(Cursor* cursor, uint64_t position) const;
    void advance(Cursor* cursor, size_t count) const;

    uint8_t* base = nullptr;
    std::atomic<uint64_t>* sharedWritePos = nullptr;
    std::atomic<uint64_t>* sharedReadPos = nullptr;
    std::atomic<uint32_t>* eventFlag = nullptr;
    uint8_t* elements = nullptr;
    size_t mapBytes = 0;
    size_t ringBytes = 0;
    size_t elementBytes = 0;
    size_t capacity_ = 0;
    // Touched only by the writing thread and the reading thread respectively:
    // each on a cache line of its own, so that the two threads of one queue
    // object never write the same line.
    alignas(kMaxElementAlign) Cursor writeCursor;
    CopyCosts copyCosts;
    alignas(kMaxElementAlign) Cursor readCursor;
};

// The positions live in memory the peer can write, so their distance is
// checked: a distance above the capacity means the positions are corrupt, and
// the queue then refuses every transfer instead of trusting them. (Offsets are
// taken modulo the capacity, so even corrupt positions stay inside the ring.)
// The transfers are defined here, inline, so that they fold into the
// caller's loop: a queue operation then costs little more than its copies.
inline bool SharedRing::readableCount(uint64_t* readPos, size_t* count) const {
    if (!isValid()) {
        return false;
    }
    uint64_t writePos = sharedWritePos->load(std::memory_order_acquire);
    *readPos = sharedReadPos->load(std::memory_order_relaxed);
    uint64_t filled = writePos - *readPos;
    if (filled > capacity_) {
        return false;
    }
    *count = static_cast<size_t>(filled);
    return true;
}

inline bool SharedRing::writableCount(uint64_t* writePos, size_t* count) const {
    if (!isValid()) {
        return false;
    }
    uint64_t readPos = sharedReadPos->load(std::memory_order_acquire);
    *writePos = sharedWritePos->load(std::memory_order_relaxed);
    uint64_t filled = *writePos - readPos;
    if (filled > capacity_) {
        return false;
    }
    *count = capacity_ - static_cast<size_t>(filled);
    return true;
}

// A position other than the one the cursor remembers means a mapping reset
// the queue: the remembered peer position is then stale too.
inline bool SharedRing::canWrite(uint64_t writePos, size_t count) {
    uint64_t filled = writePos - writeCursor.peer;
    if (filled <= capacity_ && count <= capacity_ - filled && writePos == writeCursor.position) {
        return true;
    }
    writeCursor.peer = sharedReadPos->load(std::memory_order_acquire);
    filled = writePos - writeCursor.peer;
    return filled <= capacity_ && count <= capacity_ - filled;
}

// bytes is what count elements take; it only bounds the lines loaded ahead.
inline bool SharedRing::canRead(uint64_t readPos, size_t count, size_t bytes) {
    uint64_t filled = readCursor.peer - readPos;
    if (filled <= capacity_ && count <= filled && readPos == readCursor.position) {
        return true;
    }
    loadAhead(readPos, bytes);
    readCursor.peer = sharedWritePos->load(std::memory_order_acquire);
    filled = readCursor.peer - readPos;
    return filled <= capacity_ && count <= filled;
}

// Prefetches the first lines of the block at readPos, which the writer has
// most likely written already: the load of its position that follows then
// overlaps with theirs instead of preceding it. A prefetch changes no data
// and faults on nothing; it is kept inside the ring all the same.
inline void SharedRing::loadAhead(uint64_t readPos, size_t bytes) {
    if (readPos != readCursor.position || readCursor.loadedAhead == readPos) {
        return;
    }
    readCursor.loadedAhead = readPos;
    const size_t at = readCursor.offset * elementBytes;
    const size_t end = at + std::min({bytes, kReadAheadBytes, ringBytes - at});
    for (size_t line = at; line < end; line += kMaxElementAlign) {
        __builtin_prefetch(elements + line, 0, 3);
    }
}

inline size_t SharedRing::offsetOf(Cursor* cursor, uint64_t position) const {
    // The position moves elsewhere only when a mapping resets the queue.
    if (cursor->position != position) {
        cursor->position = position;
        cursor->offset = static_cast<size_t>(position % capacity_);
    }
    return cursor->offset;
}

inline void SharedRing::advance(Cursor* cursor, size_t count) const {
    cursor->position += count;
    cursor->offset += count;
    if (cursor->offset >= capacity_) {
        cursor->offset -= capacity_;
    }
}

inline size_t SharedRing::availableToWrite() const {
    uint64_t pos = 0;
    size_t count = 0;
    return writableCount(&pos, &count) ? count : 0;
}

inline size_t SharedRing::availableToRead() const {
    uint64_t pos = 0;
    size_t count = 0;
    return readableCount(&pos, &count) ? count : 0;
}

// A block that runs past the end of the ring is copied in two pieces: up to
// the end, then the rest from the start.
template <size_t kQuantum>
inline bool SharedRing::write(const void* data, size_t count) {
    if (!isValid() || (data == nullptr && count != 0)) {
        return false;
    }
    const uint64_t pos = sharedWritePos->load(std::memory_order_relaxed);
    if (!canWrite(pos, count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    size_t offset = offsetOf(&writeCursor, pos);
    size_t first = std::min(count, capacity_ - offset);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    // No overflow: count is at most the capacity, whose bytes were checked.
    if (count * kQuantum >= kStreamingBytes) {
        writeLarge(offset * kQuantum, src, first * kQuantum, count * kQuantum);
    } else {
        memcpy(elements + offset * kQuantum, src, first * kQuantum);
        if (first < count) {
            memcpy(elements, src + first * kQuantum, (count - first) * kQuantum);
        }
    }
    advance(&writeCursor, count);
    sharedWritePos->store(pos + count, std::memory_order_release);
    return true;
}

template <size_t kQuantum>
inline bool SharedRing::read(void* data, size_t count) {
    if (!isValid() || (data == nullptr && count != 0)) {
        return false;
    }
    const uint64_t pos = sharedReadPos->load(std::memory_order_relaxed);
    if (!canRead(pos, count, count * kQuantum)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    size_t offset = offsetOf(&readCursor, pos);
    size_t first = std::min(count, capacity_ - offset);
    uint8_t* dst = static_cast<uint8_t*>(data);
    memcpy(dst, elements + offset * kQuantum, first * kQuantum);
    if (first < count) {
        memcpy(dst + first * kQuantum, elements, (count - first) * kQuantum);
    }
    advance(&readCursor, count);
    sharedReadPos->store(pos + count, std::memory_order_release);
    return true;
}

}  // namespace fmq_detail

/**
 * Describes a queue living in shared memory: the memfd (owned: closed on destruction,
 * duplicated on copy), the capacity in elements and the element size. It can be handed to
 * another process with its fd, where a MessageQueue maps the same queue from it.
 */
template <typename T, MQFlavor flavor>
class MQDescriptor : public fmq_detail::DescriptorBase {
public:
    static_assert(flavor == kSynchronizedReadWrite, "only synchronized queues are supported");

    /** An empty descriptor: isHandleValid() is false. */
    MQDescriptor() = default;
    /**
     * Adopts fd and records the queue's sizes. Nothing is checked here: a MessageQueue built
     * from a descriptor that does not describe a queue is invalid.
     */
    MQDescriptor(int fd, size_t numElements, size_t quantum, bool hasEventFlagWord = false)
        : DescriptorBase(fd, numElements, quantum, hasEventFlagWord) {}
};

/** The descriptor of a synchronized (one writer, one reader) queue of T. */
template <typename T>
using MQDescriptorSync = MQDescriptor<T, kSynchronizedReadWrite>;

/**
 * A typed single-producer single-consumer queue of T over shared memory. At most one thread
 * writes and one thread reads, across every MessageQueue mapping the same memory. Every
 * operation on an invalid queue answers false or 0.
 */
template <typename T, MQFlavor flavor>
class MessageQueue {
public:
    static_assert(flavor == kSynchronizedReadWrite, "only synchronized queues are supported");
    static_assert(std::is_trivially_copyable<T>::value, "queue elements are copied as bytes");
    static_assert(alignof(T) <= fmq_detail::kMaxElementAlign, "element alignment too large");

    /** The descriptor type from which a queue of this kind is mapped. */
    using Descriptor = MQDescriptor<T, flavor>;

    /**
     * Creates a queue of numElementsInQueue elements in new shared memory, with an event flag
     * word when asked. A capacity of 0 or one whose byte size overflows gives an invalid queue.
     */
    explicit MessageQueue(size_t numElementsInQueue, bool configureEventFlagWord = false) {
        ring.create(numElementsInQueue, sizeof(T), configureEventFlagWord, &ownDesc);
    }

    /**
     * Maps the queue that desc describes (the queue's memory is shared, the descriptor's fd is
     * duplicated). resetPointers true empties the queue. A descriptor that does not describe a
     * queue of T gives an invalid queue.
     */
    explicit MessageQueue(const Descriptor& desc, bool resetPointers = true) {
        ring.map(desc, sizeof(T), resetPointers, &ownDesc);
    }

    /** Not copyable: a queue owns its mapping; share it through getDesc() instead. */
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    /** True when the queue's memory is mapped and usable. */
    bool isValid() const { return ring.isValid(); }

    /** Elements a write can add now without blocking; 0 for an invalid queue. */
    size_t availableToWrite() const { return ring.availableToWrite(); }

    /** Elements a read can take now; 0 for an invalid queue. */
    size_t availableToRead() const { return ring.availableToRead(); }

    /** Appends count elements, all or none: false and nothing written when they do not fit. */
    bool write(const T* data, size_t count) { return ring.write<sizeof(T)>(data, count); }

    /** Appends one element; false when the queue is full. */
    bool write(const T* data) { return write(data, 1); }

    /** Takes count elements, all or none: false and nothing taken when fewer are there. */
    bool read(T* data, size_t count) { return ring.read<sizeof(T)>(data, count); }

    /** Takes one element; false when the queue is empty. */
    bool read(T* data) { return read(data, 1); }

    /** Size of one element in bytes. */
    size_t getQuantumSize() const { return sizeof(T); }

    /** Capacity in elements; 0 for an invalid queue. */
    size_t getQuantumCount() const { return ring.capacity(); }

    /**
     * The descriptor from which another MessageQueue maps this queue. Never null: for an
     * invalid queue it is an empty descriptor.
     */
    const Descriptor* getDesc() const { return &ownDesc; }

    /** The event flag word shared by the peers, or nullptr when the queue was built without. */
    std::atomic<uint32_t>* getEventFlagWord() const { return ring.eventFlagWord(); }

private:
    Descriptor ownDesc;
    fmq_detail::SharedRing ring;
};

}  // namespace android::hardware
