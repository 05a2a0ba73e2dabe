// SPDX-License-Identifier: Apache-2.0
// One frame's metadata work on CameraMetadata and on libcamera's ControlList,
// side by side in one program, at 16, 64 and 256 entries of mixed types
// (int32, byte, float, int64: the value types the two share), every eighth
// entry an array of 4, 16 or 64 values. The tags are those of the vendor
// section of BenchVendorTags.h; a control's id is the tag's number there.
//
// Phases, each its own benchmark, and the whole frame:
//   Build     an empty container filled entry by entry (update() / set()).
//   Find      every entry looked up once and its first value read.
//   Update    a tenth of the entries given new values of the same count.
//   Transfer  the result moved through bytes as between two processes. Ours:
//             the buffer's bytes copied out, validated at the received size
//             and cloned into a new container. Theirs (libcamera's own
//             serializer is not public): a flat serialisation, for each
//             control its id, type and count as 32-bit words and its value
//             bytes padded to 4, parsed back with every length checked into a
//             new ControlList.
//   Frame     the four phases in a row.
//
// Goal: every phase at or below 1.0 times ControlList and the whole frame at
// or below 0.8 times, at every entry count.
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>
#include <libcamera/controls.h>

#include "bench/BenchVendorTags.h"
#include "helper/metadata/CameraMetadata.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using camdev34::bench::benchTag;
using camdev34::bench::benchType;
using libcamera::ControlList;
using libcamera::ControlType;
using libcamera::ControlValue;
using libcamera::Span;

struct Item {
    uint32_t index; /* the bench tag's number and the control's id */
    uint8_t type;
    uint32_t count;
};

constexpr uint32_t kArrayCounts[] = {4, 16, 64};

std::vector<Item> workload(size_t n) {
    std::vector<Item> items;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t count = i % 8 == 7 ? kArrayCounts[(i / 8) % 3] : 1;
        items.push_back({i, benchType(i), count});
    }
    return items;
}

/* Values for any item: 64 elements of the largest type; two sets for updates. */
const void* values(int set) {
    static const std::vector<int64_t> first(64, 0x0102030405060708);
    static const std::vector<int64_t> second(64, 0x1112131415161718);
    return set == 0 ? first.data() : second.data();
}

/* ---- CameraMetadata -------------------------------------------------- */

void put(CameraMetadata& md, const Item& item, int set) {
    camera_metadata_ro_entry_t e{};
    e.tag = benchTag(item.index);
    e.type = item.type;
    e.count = item.count;
    e.data.u8 = static_cast<const uint8_t*>(values(set));
    md.update(e);
}

void build(CameraMetadata& md, const std::vector<Item>& items) {
    for (const Item& item : items) {
        put(md, item, 0);
    }
}

uint64_t findAll(const CameraMetadata& md, const std::vector<Item>& items) {
    uint64_t sum = 0;
    for (const Item& item : items) {
        const camera_metadata_ro_entry_t e = md.find(benchTag(item.index));
        sum += e.count != 0 ? e.data.u8[0] : 0;
    }
    return sum;
}

void updateTenth(CameraMetadata& md, const std::vector<Item>& items) {
    for (size_t i = 0; i < items.size(); i += 10) {
        put(md, items[i], 1);
    }
}

/* Copies the buffer's bytes into wire, then validates and clones them into received. */
bool transfer(const CameraMetadata& md, std::vector<uint64_t>& wire, CameraMetadata& received) {
    const camera_metadata_t* raw = md.getAndLock();
    const size_t size = get_camera_metadata_size(raw);
    if (wire.size() * sizeof(uint64_t) < size) {
        wire.resize(size / sizeof(uint64_t) + 1);
    }
    memcpy(wire.data(), raw, size);
    md.unlock(raw);
    const auto* arrived = reinterpret_cast<const camera_metadata_t*>(wire.data());
    if (validate_camera_metadata_structure(arrived, &size) != 0) {
        return false;
    }
    received.acquire(clone_camera_metadata(arrived));
    return !received.isEmpty();
}

/* ---- ControlList ----------------------------------------------------- */

ControlValue controlValue(const Item& item, int set) {
    const void* data = values(set);
    switch (item.type) {
        case TYPE_BYTE: {
            const auto* p = static_cast<const uint8_t*>(data);
            return item.count == 1 ? ControlValue(p[0])
                                   : ControlValue(Span<const uint8_t>(p, item.count));
        }
        case TYPE_INT32: {
            const auto* p = static_cast<const int32_t*>(data);
            return item.count == 1 ? ControlValue(p[0])
                                   : ControlValue(Span<const int32_t>(p, item.count));
        }
        case TYPE_FLOAT: {
            const auto* p = static_cast<const float*>(data);
            return item.count == 1 ? ControlValue(p[0])
                                   : ControlValue(Span<const float>(p, item.count));
        }
        default: {
            const auto* p = static_cast<const int64_t*>(data);
            return item.count == 1 ? ControlValue(p[0])
                                   : ControlValue(Span<const int64_t>(p, item.count));
        }
    }
}

void build(ControlList& list, const std::vector<Item>& items) {
    for (const Item& item : items) {
        list.set(item.index, controlValue(item, 0));
    }
}

uint64_t findAll(const ControlList& list, const std::vector<Item>& items) {
    uint64_t sum = 0;
    for (const Item& item : items) {
        const ControlValue& v = list.get(item.index);
        sum += v.numElements() != 0 ? v.data()[0] : 0;
    }
    return sum;
}

void updateTenth(ControlList& list, const std::vector<Item>& items) {
    for (size_t i = 0; i < items.size(); i += 10) {
        list.set(items[i].index, controlValue(items[i], 1));
    }
}

constexpr uint32_t kArrayFlag = 1u << 31;

size_t elementSize(uint32_t type) {
    switch (type) {
        case libcamera::ControlTypeByte:
            return 1;
        case libcamera::ControlTypeInteger32:
        case libcamera::ControlTypeFloat:
            return 4;
        case libcamera::ControlTypeInteger64:
            return 8;
        default:
            return 0;
    }
}

size_t padded(size_t bytes) {
    return (bytes + 3) & ~size_t{3};
}

void putWord(std::vector<uint8_t>& wire, size_t& at, uint32_t word) {
    memcpy(wire.data() + at, &word, sizeof(word));
    at += sizeof(word);
}

/* For each control: id, type (the array flag in its top bit), count, padded value bytes. */
size_t serialize(const ControlList& list, std::vector<uint8_t>& wire) {
    size_t size = 0;
    for (const auto& [id, value] : list) {
        size += 3 * sizeof(uint32_t) + padded(value.data().size());
    }
    if (wire.size() < size) {
        wire.resize(size);
    }
    size_t at = 0;
    for (const auto& [id, value] : list) {
        putWord(wire, at, id);
        putWord(wire, at, value.type() | (value.isArray() ? kArrayFlag : 0));
        putWord(wire, at, static_cast<uint32_t>(value.numElements()));
        const Span<const uint8_t> bytes = value.data();
        memcpy(wire.data() + at, bytes.data(), bytes.size());
        memset(wire.data() + at + bytes.size(), 0, padded(bytes.size()) - bytes.size());
        at += padded(bytes.size());
    }
    return size;
}

bool parse(const std::vector<uint8_t>& wire, size_t size, ControlList& list) {
    size_t at = 0;
    while (at < size) {
        uint32_t words[3];
        if (size - at < sizeof(words)) {
            return false;
        }
        memcpy(words, wire.data() + at, sizeof(words));
        at += sizeof(words);
        const uint32_t type = words[1] & ~kArrayFlag;
        const size_t element = elementSize(type);
        const size_t bytes = element * words[2]; /* a 32-bit count: no overflow */
        if (element == 0 || size - at < padded(bytes)) {
            return false;
        }
        ControlValue value;
        value.reserve(static_cast<ControlType>(type), (words[1] & kArrayFlag) != 0, words[2]);
        memcpy(value.data().data(), wire.data() + at, bytes);
        at += padded(bytes);
        list.set(words[0], value);
    }
    return true;
}

bool transfer(const ControlList& list, std::vector<uint8_t>& wire, ControlList& received) {
    const size_t size = serialize(list, wire);
    return parse(wire, size, received);
}

/* ---- Benchmarks ------------------------------------------------------ */

template <typename Container>
void BM_Build(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const std::vector<Item> items = workload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        Container c;
        build(c, items);
        benchmark::DoNotOptimize(&c);
    }
}

template <typename Container>
void BM_Find(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const std::vector<Item> items = workload(static_cast<size_t>(state.range(0)));
    Container c;
    build(c, items);
    for (auto _ : state) {
        benchmark::DoNotOptimize(findAll(c, items));
    }
}

template <typename Container>
void BM_Update(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const std::vector<Item> items = workload(static_cast<size_t>(state.range(0)));
    Container c;
    build(c, items);
    for (auto _ : state) {
        updateTenth(c, items);
        benchmark::ClobberMemory();
    }
}

template <typename Container, typename Wire>
void BM_Transfer(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const std::vector<Item> items = workload(static_cast<size_t>(state.range(0)));
    Container c;
    build(c, items);
    updateTenth(c, items);
    Wire wire;
    for (auto _ : state) {
        Container received;
        if (!transfer(c, wire, received)) {
            state.SkipWithError("transfer refused");
            break;
        }
        benchmark::DoNotOptimize(&received);
    }
}

template <typename Container, typename Wire>
void BM_Frame(benchmark::State& state) {
    camdev34::bench::registerBenchTags();
    const std::vector<Item> items = workload(static_cast<size_t>(state.range(0)));
    Wire wire;
    for (auto _ : state) {
        Container c;
        build(c, items);
        benchmark::DoNotOptimize(findAll(c, items));
        updateTenth(c, items);
        Container received;
        if (!transfer(c, wire, received)) {
            state.SkipWithError("transfer refused");
            break;
        }
        benchmark::DoNotOptimize(&received);
    }
}

using Ours = CameraMetadata;
using OurWire = std::vector<uint64_t>;
using Theirs = ControlList;
using TheirWire = std::vector<uint8_t>;

#define ENTRY_COUNTS Arg(16)->Arg(64)->Arg(256)
BENCHMARK_TEMPLATE(BM_Build, Ours)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Build, Theirs)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Find, Ours)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Find, Theirs)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Update, Ours)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Update, Theirs)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Transfer, Ours, OurWire)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Transfer, Theirs, TheirWire)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Frame, Ours, OurWire)->ENTRY_COUNTS;
BENCHMARK_TEMPLATE(BM_Frame, Theirs, TheirWire)->ENTRY_COUNTS;

}  // namespace

BENCHMARK_MAIN();
