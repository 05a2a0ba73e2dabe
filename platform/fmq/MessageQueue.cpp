// SPDX-License-Identifier: Apache-2.0
#include "platform/fmq/MessageQueue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <new>

namespace android::hardware::fmq_detail {
namespace {

// Layout of the control block; each position has a pair of cache lines of its
// own so that the writer and the reader do not invalidate each other's line
// on every store to their own position, nor through the prefetch of the
// adjacent line.
constexpr size_t kWritePosOffset = 0;
constexpr size_t kReadPosOffset = 128;
constexpr size_t kEventFlagOffset = 256;
static_assert(kEventFlagOffset + sizeof(uint32_t) <= kControlBytes, "control block too small");
static_assert(kControlBytes % kMaxElementAlign == 0, "ring start must suit every element");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "positions must be address-free");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "flag word must be address-free");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t), "positions are raw words");

// Seals that keep the file at its size, so that a mapping never reaches past
// the end of the file (which would raise SIGBUS) whatever the peer does.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

// Total bytes of a queue's shared memory, false when they do not fit in the
// address space or in a file offset.
bool totalBytes(size_t numElements, size_t quantum, size_t* total) {
    size_t ringBytes = 0;
    if (numElements == 0 || quantum == 0) {
        return false;
    }
    if (__builtin_mul_overflow(numElements, quantum, &ringBytes)) {
        return false;
    }
    if (__builtin_add_overflow(ringBytes, kControlBytes, total)) {
        return false;
    }
    return *total <= static_cast<size_t>(std::numeric_limits<off_t>::max());
}

int duplicateFd(int fd) {
    return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace

DescriptorBase::DescriptorBase(int fd, size_t numElements, size_t quantum, bool hasEventFlagWord)
    : fd(fd), numElements(numElements), quantum(quantum), hasEventFlagWord_(hasEventFlagWord) {}

DescriptorBase::DescriptorBase(const DescriptorBase& other)
    : fd(duplicateFd(other.fd)),
      numElements(other.numElements),
      quantum(other.quantum),
      hasEventFlagWord_(other.hasEventFlagWord_) {}

DescriptorBase::DescriptorBase(DescriptorBase&& other) noexcept
    : fd(other.fd),
      numElements(other.numElements),
      quantum(other.quantum),
      hasEventFlagWord_(other.hasEventFlagWord_) {
    other.fd = -1;
}

DescriptorBase& DescriptorBase::operator=(const DescriptorBase& other) {
    if (this != &other) {
        *this = DescriptorBase(other);
    }
    return *this;
}

DescriptorBase& DescriptorBase::operator=(DescriptorBase&& other) noexcept {
    if (this != &other) {
        reset();
        fd = other.fd;
        numElements = other.numElements;
        quantum = other.quantum;
        hasEventFlagWord_ = other.hasEventFlagWord_;
        other.fd = -1;
    }
    return *this;
}

DescriptorBase::~DescriptorBase() {
    reset();
}

void DescriptorBase::reset() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

size_t DescriptorBase::getSize() const {
    size_t bytes = 0;
    return __builtin_mul_overflow(numElements, quantum, &bytes) ? 0 : bytes;
}

SharedRing::~SharedRing() {
    if (base != nullptr) {
        munmap(base, mapBytes);
    }
}

bool SharedRing::create(size_t numElements, size_t quantum, bool configureEventFlagWord,
                        DescriptorBase* desc) {
    size_t total = 0;
    if (isValid() || !totalBytes(numElements, quantum, &total)) {
        return false;
    }
    int fd = memfd_create("fmq", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return false;
    }
    // The descriptor owns the fd from here on, so every failure below closes it.
    DescriptorBase created(fd, numElements, quantum, configureEventFlagWord);
    if (ftruncate(fd, static_cast<off_t>(total)) != 0 ||
        fcntl(fd, F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0 ||
        !mapFd(fd, numElements, quantum, configureEventFlagWord)) {
        return false;
    }
    // A fresh memfd reads as zeroes, but the positions are stored explicitly
    // so the queue starts empty however the memory came to be.
    sharedWritePos->store(0, std::memory_order_relaxed);
    sharedReadPos->store(0, std::memory_order_relaxed);
    *desc = std::move(created);
    return true;
}

bool SharedRing::map(const DescriptorBase& desc, size_t quantum, bool resetPointers,
                     DescriptorBase* ownDesc) {
    if (isValid() || !desc.isHandleValid() || desc.getQuantum() != quantum) {
        return false;
    }
    DescriptorBase copy(desc);
    if (!copy.isHandleValid() ||
        !mapFd(copy.getFd(), copy.getNumElements(), quantum, copy.hasEventFlagWord())) {
        return false;
    }
    if (resetPointers) {
        sharedReadPos->store(0, std::memory_order_release);
        sharedWritePos->store(0, std::memory_order_release);
    }
    *ownDesc = std::move(copy);
    return true;
}

bool SharedRing::mapFd(int fd, size_t numElements, size_t quantum, bool hasEventFlagWord) {
    size_t total = 0;
    if (!totalBytes(numElements, quantum, &total)) {
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<size_t>(st.st_size) != total) {
        return false;
    }
    // Only a memfd answers F_GET_SEALS; without the size seals the peer could
    // shrink the file under the mapping.
    int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kSizeSeals) != kSizeSeals) {
        return false;
    }
    void* mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    base = static_cast<uint8_t*>(mapped);
    mapBytes = total;
    capacity_ = numElements;
    sharedWritePos = std::launder(reinterpret_cast<std::atomic<uint64_t>*>(base + kWritePosOffset));
    sharedReadPos = std::launder(reinterpret_cast<std::atomic<uint64_t>*>(base + kReadPosOffset));
    eventFlag =
        hasEventFlagWord
            ? std::launder(reinterpret_cast<std::atomic<uint32_t>*>(base + kEventFlagOffset))
            : nullptr;
    elements = base + kControlBytes;
    return true;
}

}  // namespace android::hardware::fmq_detail
