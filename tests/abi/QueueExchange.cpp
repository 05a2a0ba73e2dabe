// SPDX-License-Identifier: Apache-2.0
#include "tests/abi/QueueExchange.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fmq/MessageQueue.h"
#include "tests/abi/Spawn.h"

namespace camdev34::test::abi {
namespace {

using ByteQueue =
    android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;
using ByteDescriptor = android::hardware::MQDescriptorSync<uint8_t>;

// Runs both ends of one greeting-and-answer exchange over a shared byte queue, each returning an
// empty string or the first thing that went wrong. createQueueAndExchange moves the fresh queue's
// positions, writes the greeting and blocks in runPeer while the other process runs.
// useQueueAndAnswer reads the greeting, writes the answer and sets the flag word, which the
// creator checks once that process has exited. Besides the queue object, each side holds a
// RawMapping of the same memory, so what the queue did can be compared with the bytes at the fixed
// offsets.
constexpr size_t kGreetingBytes = 80;
constexpr size_t kAnswerBytes = 90;
constexpr uint8_t kGreetingSeed = 0x11;
constexpr uint8_t kAnswerSeed = 0x77;
constexpr uint32_t kAnswerFlag = 0xa5c3e1f0;
constexpr size_t kSharedBytes = kRingAt + kExchangeCapacity;

// Byte i is seed + 7i cut to 8 bits. As 7 is odd, no value recurs within 256 bytes, so a message
// shifted by even one place in the ring compares unequal. The greeting runs from 0x11 to 0x3a (17
// + 79 * 7 = 570, less 512 = 58).
std::vector<uint8_t> pattern(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> p(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return p;
}

// A second, raw mapping of the queue's memory, through which each side reads
// the control block at the offsets every ABI must agree on.
class RawMapping {
public:
    // The mapping outlives fd, which this class neither owns nor closes. A failed mmap leaves base
    // null, so valid must be asked before a word or ring byte is read.
    explicit RawMapping(int fd) {
        void* p = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    }
    ~RawMapping() {
        if (base != nullptr) {
            munmap(base, kSharedBytes);
        }
    }
    RawMapping(const RawMapping&) = delete;
    RawMapping& operator=(const RawMapping&) = delete;

    bool valid() const { return base != nullptr; }
    // A plain copy, not an atomic load: it counts on the two sides taking turns, the creator
    // waiting in runPeer while the other process works.
    uint64_t word64(size_t at) const {
        uint64_t v = 0;
        std::memcpy(&v, base + at, sizeof(v));
        return v;
    }
    void setWord64(size_t at, uint64_t v) { std::memcpy(base + at, &v, sizeof(v)); }
    uint32_t word32(size_t at) const {
        uint32_t v = 0;
        std::memcpy(&v, base + at, sizeof(v));
        return v;
    }
    // The ring byte that position holds.
    uint8_t ringByte(uint64_t position) const {
        return base[kRingAt + position % kExchangeCapacity];
    }

private:
    uint8_t* base = nullptr;
};

std::string checkPositions(const RawMapping& raw, uint64_t write, uint64_t read, const char* when) {
    if (raw.word64(kWritePositionAt) != write || raw.word64(kReadPositionAt) != read) {
        return std::string(when) + ": positions in shared memory are " +
               std::to_string(raw.word64(kWritePositionAt)) + "/" +
               std::to_string(raw.word64(kReadPositionAt)) + ", want " + std::to_string(write) +
               "/" + std::to_string(read);
    }
    return {};
}

std::string checkSeals(int fd) {
    const int seals = fcntl(fd, F_GET_SEALS);
    const int wanted = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    if (seals < 0 || (seals & wanted) != wanted) {
        return "the descriptor is not a memfd sealed at its size (seals " + std::to_string(seals) +
               ")";
    }
    // ftruncate must fail with EPERM, the errno of a seal; another errno would mean the call was
    // turned down for a different reason.
    if (ftruncate(fd, 0) == 0 || errno != EPERM) {
        return "a sealed memfd could be shrunk";
    }
    return {};
}

}  // namespace

std::string createQueueAndExchange(const std::vector<std::string>& userCommand) {
    ByteQueue queue(kExchangeCapacity, true);
    if (!queue.isValid()) {
        return "the queue cannot be created";
    }
    const int fd = queue.getDesc()->getFd();
    std::string fault = checkSeals(fd);
    RawMapping raw(fd);
    if (!fault.empty() || !raw.valid()) {
        return fault.empty() ? "the queue's memory cannot be mapped" : fault;
    }
    // Both positions move before the first write, so the queue is still empty but stands 40 bytes
    // below 2^32. That position modulo 96 is 24: the greeting fills ring bytes 24 to 95 and goes
    // on at 0 to 7, and the answer then takes 8 to 95 and 0 to 1.
    raw.setWord64(kWritePositionAt, kExchangeStart);
    raw.setWord64(kReadPositionAt, kExchangeStart);
    if (queue.availableToRead() != 0 || queue.availableToWrite() != kExchangeCapacity) {
        return "the queue does not read its positions where they were stored";
    }
    const std::vector<uint8_t> greeting = pattern(kGreetingBytes, kGreetingSeed);
    if (!queue.write(greeting.data(), greeting.size())) {
        return "the greeting cannot be written";
    }
    fault = checkPositions(raw, kExchangeStart + kGreetingBytes, kExchangeStart, "after writing");
    if (!fault.empty()) {
        return fault;
    }
    if (raw.ringByte(kExchangeStart) != greeting.front() ||
        raw.ringByte(kExchangeStart + kGreetingBytes - 1) != greeting.back()) {
        return "the greeting is not in the ring where its positions put it";
    }

    // The queue's own descriptor is close-on-exec; the child gets a copy that is not.
    const int inherited = fcntl(fd, F_DUPFD, 3);
    if (inherited < 0) {
        return "the descriptor cannot be duplicated";
    }
    const int status = runPeer(userCommand, "queue-use", {std::to_string(inherited)});
    close(inherited);
    if (status != 0) {
        return "the process using the queue failed (status " + std::to_string(status) + ")";
    }

    std::vector<uint8_t> answer(kAnswerBytes);
    if (queue.availableToRead() != kAnswerBytes || !queue.read(answer.data(), answer.size()) ||
        answer != pattern(kAnswerBytes, kAnswerSeed)) {
        return "the answer did not arrive whole";
    }
    if (queue.getEventFlagWord()->load(std::memory_order_acquire) != kAnswerFlag) {
        return "the event flag word does not hold the answer's flag";
    }
    return checkPositions(raw, kExchangeStart + kGreetingBytes + kAnswerBytes,
                          kExchangeStart + kGreetingBytes + kAnswerBytes, "after the answer");
}

std::string useQueueAndAnswer(int fd) {
    std::string fault = checkSeals(fd);
    if (!fault.empty()) {
        return fault;
    }
    RawMapping raw(fd);
    if (!raw.valid()) {
        return "the inherited memory cannot be mapped";
    }
    // Looked at before the queue object exists, so these are the positions as the creator left
    // them: write at 2^32 + 40, read at 2^32 - 40.
    fault = checkPositions(raw, kExchangeStart + kGreetingBytes, kExchangeStart, "on arrival");
    if (!fault.empty()) {
        return fault;
    }
    // The descriptor adopts the inherited fd.
    ByteQueue queue(ByteDescriptor(fd, kExchangeCapacity, sizeof(uint8_t), true), false);
    if (!queue.isValid() || queue.getEventFlagWord() == nullptr) {
        return "the queue cannot be mapped from the inherited descriptor";
    }
    std::vector<uint8_t> greeting(kGreetingBytes);
    if (queue.availableToRead() != kGreetingBytes ||
        !queue.read(greeting.data(), greeting.size()) ||
        greeting != pattern(kGreetingBytes, kGreetingSeed)) {
        return "the greeting did not arrive whole";
    }
    // The answer fits because the greeting was read first: 80 + 90 bytes would exceed the ring's
    // 96. Afterwards 6 bytes are free.
    const std::vector<uint8_t> answer = pattern(kAnswerBytes, kAnswerSeed);
    if (!queue.write(answer.data(), answer.size()) ||
        queue.availableToWrite() != kExchangeCapacity - kAnswerBytes) {
        return "the answer cannot be written";
    }
    // This release store pairs with the acquire load in createQueueAndExchange.
    queue.getEventFlagWord()->store(kAnswerFlag, std::memory_order_release);
    if (raw.word32(kEventFlagAt) != kAnswerFlag) {
        return "the event flag word is not where every ABI looks for it";
    }
    return checkPositions(raw, kExchangeStart + kGreetingBytes + kAnswerBytes,
                          kExchangeStart + kGreetingBytes, "after answering");
}

}  // namespace camdev34::test::abi
