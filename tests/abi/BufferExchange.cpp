// SPDX-License-Identifier: Apache-2.0
#include "tests/abi/BufferExchange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/buffers/HostBufferAllocator.h"
#include "tests/abi/Spawn.h"

namespace camdev34::test::abi {
namespace {

namespace buffers = android::hardware::buffers;

// A RAW16 buffer whose usage has bits above 32 set, so both usage ints matter.
constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 3;
constexpr int32_t kFormat = buffers::kFormatRaw16;
constexpr uint64_t kUsage = 0x0000000500000033ull;
// Three rows of 40 two-byte pixels without padding: 40 * 3 * 2 = 240 bytes. Both sides fill and
// compare exactly this many.
constexpr size_t kBytes = size_t{kWidth} * kHeight * 2;
constexpr uint8_t kFillSeed = 0x21;
constexpr uint8_t kAnswerSeed = 0x9b;

// Ends both kinds of handle used here, the allocated one and the one rebuilt from arguments, on
// every return path.
struct HandleDeleter {
    void operator()(native_handle_t* h) const { buffers::freeBuffer(h); }
};
using HandlePtr = std::unique_ptr<native_handle_t, HandleDeleter>;

// Byte i is seed + 3 * i modulo 256. As 3 is odd the pattern repeats only after 256 bytes, so
// within the 240 bytes no value occurs twice and shifted or swapped rows are noticed.
void fill(uint8_t* data, uint8_t seed) {
    for (size_t i = 0; i < kBytes; ++i) {
        data[i] = static_cast<uint8_t>(seed + i * 3);
    }
}

bool holds(const uint8_t* data, uint8_t seed) {
    for (size_t i = 0; i < kBytes; ++i) {
        if (data[i] != static_cast<uint8_t>(seed + i * 3)) {
            return false;
        }
    }
    return true;
}

// Accepts a whole decimal number that fits an int32, negative ones included, since handle ints are
// printed signed.
bool parseInt(const std::string& text, int* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // An empty text must be tested by itself, because strtol then leaves end on the terminating
    // NUL. The range test matters where long has 64 bits; where it has 32, strtol reports overflow
    // through errno.
    if (text.empty() || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string shareBufferAndExchange(const std::vector<std::string>& userCommand) {
    HandlePtr handle(buffers::allocateBuffer(kWidth, kHeight, kFormat, kUsage));
    if (!handle) {
        return "the buffer cannot be allocated";
    }
    buffers::BufferMapping mapping = buffers::mapBuffer(handle.get());
    if (mapping.data == nullptr || mapping.size != kBytes) {
        return "the buffer cannot be mapped";
    }
    fill(static_cast<uint8_t*>(mapping.data), kFillSeed);

    // F_DUPFD returns a descriptor numbered 3 or higher with close-on-exec clear, so it survives
    // exec and stays off the standard streams.
    const int inherited = fcntl(handle->data[0], F_DUPFD, 3);
    std::vector<std::string> args;
    // The order is what useBufferAndAnswer reads back as values[0] to values[3]; the handle's ints
    // follow from values[4].
    for (int header : {handle->version, handle->numFds, handle->numInts, inherited}) {
        args.push_back(std::to_string(header));
    }
    for (int i = 0; i < handle->numInts; ++i) {
        args.push_back(std::to_string(handle->data[handle->numFds + i]));
    }
    // When duplicating failed, no process is started and -1 is reported below like any other
    // failed status.
    const int status = inherited < 0 ? -1 : runPeer(userCommand, "buffer-use", args);
    if (inherited >= 0) {
        close(inherited);
    }
    // Read before unmapping, as mapping.data is not valid afterwards. A failed status still takes
    // precedence over a missing answer.
    const bool answered = holds(static_cast<const uint8_t*>(mapping.data), kAnswerSeed);
    buffers::unmapBuffer(mapping);
    if (status != 0) {
        return "the process using the buffer failed (status " + std::to_string(status) + ")";
    }
    return answered ? std::string() : "the answer is not in the buffer";
}

std::string useBufferAndAnswer(const std::vector<std::string>& args) {
    std::vector<int> values;
    for (const std::string& arg : args) {
        int v = 0;
        if (!parseInt(arg, &v)) {
            return "not a number: '" + arg + "'";
        }
        values.push_back(v);
    }
    // version, numFds, numInts, the descriptor, the ints.
    if (values.size() < 4 || values[1] != 1 || values[2] < 0 ||
        values.size() != 4 + static_cast<size_t>(values[2])) {
        return "the handle's header and its ints do not agree";
    }
    // The version field carries the sender's header size, so this compares the struct's size in
    // the two ABIs.
    if (values[0] != static_cast<int>(sizeof(native_handle_t))) {
        return "the sender's handle header is " + std::to_string(values[0]) + " bytes, ours " +
               std::to_string(sizeof(native_handle_t));
    }
    HandlePtr handle(native_handle_create(1, values[2]));
    if (!handle) {
        return "no handle";
    }
    handle->data[0] = values[3];
    for (int i = 0; i < values[2]; ++i) {
        handle->data[1 + i] = values[4 + i];
    }
    buffers::BufferInfo info;
    if (!buffers::getBufferInfo(handle.get(), &info)) {
        return "the rebuilt handle is refused";
    }
    // A stride equal to the width means rows have no padding, which fill and holds depend on when
    // they treat the buffer as one run of kBytes.
    if (info.width != kWidth || info.height != kHeight || info.format != kFormat ||
        info.usage != kUsage || info.stride != kWidth || info.byteSize != kBytes) {
        return "the rebuilt handle describes another buffer";
    }
    buffers::BufferMapping mapping = buffers::mapBuffer(handle.get());
    if (mapping.data == nullptr) {
        return "the buffer cannot be mapped here";
    }
    uint8_t* data = static_cast<uint8_t*>(mapping.data);
    // Must come before the fill, which overwrites the sender's bytes. The answer is written even
    // on a mismatch; the returned text reports that.
    const bool filled = holds(data, kFillSeed);
    fill(data, kAnswerSeed);
    buffers::unmapBuffer(mapping);
    return filled ? std::string() : "the buffer does not hold the sender's bytes";
}

}  // namespace camdev34::test::abi
