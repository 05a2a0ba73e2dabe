// SPDX-License-Identifier: Apache-2.0
#include "platform/fmq/MessageQueue.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>

// Streaming stores where the processor has them, except under
// ThreadSanitizer, which does not see them: its builds copy with plain
// stores and so check the ordering of every byte (gcc names such a build one
// way, clang another).
#if defined(__SANITIZE_THREAD__)
#define CAMDEV34_FMQ_PLAIN_COPY 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CAMDEV34_FMQ_PLAIN_COPY 1
#endif
#endif
#if defined(__SSE2__) && !defined(CAMDEV34_FMQ_PLAIN_COPY)
#define CAMDEV34_FMQ_STREAMING 1
#include <x86intrin.h>
#endif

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
    ringBytes = total - kControlBytes;
    elementBytes = quantum;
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

// Whole aligned lines go out with streaming stores, which write a line
// without first fetching it (from the reader's cache, where the last pass
// left it) and leave no copy in the writer's cache; the ragged ends go
// through memcpy. Streaming stores are not ordered with the stores that
// follow them, hence the fence.
void streamingCopy(void* dst, const void* src, size_t bytes) {
    if (bytes == 0) {
        return;
    }
#if defined(CAMDEV34_FMQ_STREAMING)
    constexpr size_t kLine = 64;
    uint8_t* to = static_cast<uint8_t*>(dst);
    const uint8_t* from = static_cast<const uint8_t*>(src);
    const size_t head = std::min(bytes, (kLine - reinterpret_cast<uintptr_t>(to) % kLine) % kLine);
    memcpy(to, from, head);
    to += head;
    from += head;
    bytes -= head;
    for (; bytes >= kLine; bytes -= kLine, to += kLine, from += kLine) {
        const __m128i* in = reinterpret_cast<const __m128i*>(from);
        __m128i* out = reinterpret_cast<__m128i*>(to);
        const __m128i a = _mm_loadu_si128(in);
        const __m128i b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2);
        const __m128i d = _mm_loadu_si128(in + 3);
        _mm_stream_si128(out, a);
        _mm_stream_si128(out + 1, b);
        _mm_stream_si128(out + 2, c);
        _mm_stream_si128(out + 3, d);
    }
    memcpy(to, from, bytes);
    _mm_sfence();
#else
    memcpy(dst, src, bytes);
#endif
}

// A block is copied the way that has lately cost the writer fewer cycles per
// byte; every kProbeInterval-th block goes the other way, so that a change of
// the reader's place shows within a few milliseconds. The writer's own copy
// is a fair witness for the reader's: a plain copy is slow when the lines it
// overwrites sit in the reader's far cache, and that is when the reader's
// loads from the writer's cache are slow too. A sample is capped at four
// times the running cost, so that a copy preempted halfway does not swing
// the choice.
void SharedRing::writeLarge(size_t at, const uint8_t* src, size_t firstBytes, size_t bytes) {
#if defined(CAMDEV34_FMQ_STREAMING)
    constexpr uint32_t kProbeInterval = 64;
    CopyCosts& costs = copyCosts;
    ++costs.copies;
    // Each kind is measured once before any choice is made.
    bool streaming = costs.streaming == 0;
    if (costs.streaming != 0 && costs.plain != 0) {
        streaming = (costs.streaming < costs.plain) != (costs.copies % kProbeInterval == 0);
    }
    const uint64_t start = __rdtsc();
    if (streaming) {
        streamingCopy(elements + at, src, firstBytes);
        streamingCopy(elements, src + firstBytes, bytes - firstBytes);
    } else {
        memcpy(elements + at, src, firstBytes);
        memcpy(elements, src + firstBytes, bytes - firstBytes);
    }
    const uint64_t cycles = __rdtsc() - start;
    uint32_t& cost = streaming ? costs.streaming : costs.plain;
    uint64_t sample = std::max<uint64_t>(1, cycles * 1024 / bytes);
    if (cost != 0) {
        sample = std::min<uint64_t>(sample, uint64_t{4} * cost);
        sample = cost - cost / 4 + sample / 4;
    }
    cost = static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(sample, 1), UINT32_MAX));
#else
    memcpy(elements + at, src, firstBytes);
    memcpy(elements, src + firstBytes, bytes - firstBytes);
#endif
}

}  // namespace android::hardware::fmq_detail
