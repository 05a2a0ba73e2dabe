// SPDX-License-Identifier: Apache-2.0
#include "helper/metadata/CameraMetadata.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace android::hardware::camera::common::helper {
namespace {

using camdev34::test::kErrorPriority;
using camdev34::test::LogCapture;
using camdev34::test::LogLine;

const std::string kLogTag = "CamComm1.0-MD";

constexpr uint32_t kByteTag = ANDROID_CONTROL_AE_AVAILABLE_MODES;
constexpr uint32_t kOtherByteTag = ANDROID_CONTROL_AF_AVAILABLE_MODES;
constexpr uint32_t kInt32Tag = ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS;
// Past the last standard section: no table knows it.
constexpr uint32_t kUnknownTag = ANDROID_SECTION_COUNT << 16;

// Vendor tags, one of each type (kVendorTag + type), so that every typed
// update has a tag of its own type and of every other.
constexpr uint32_t kVendorTag = VENDOR_SECTION_START;
const char* const kVendorTagNames[NUM_TYPES] = {"byteValue",  "int32Value",  "floatValue",
                                                "int64Value", "doubleValue", "rationalValue"};

// The HAL's vendor tag table that lists them.
camdev34::test::FakeVendorTagOps& vendorTags() {
    static camdev34::test::FakeVendorTagOps ops([] {
        std::vector<camdev34::test::FakeTag> listing;
        for (int type = 0; type < NUM_TYPES; ++type) {
            listing.push_back(
                {kVendorTag + type, "com.camdev34.test", kVendorTagNames[type], type});
        }
        return listing;
    }());
    return ops;
}

struct Capacity {
    size_t entries;
    size_t data;
    bool operator==(const Capacity& o) const { return entries == o.entries && data == o.data; }
};

std::ostream& operator<<(std::ostream& os, const Capacity& c) {
    return os << "(" << c.entries << ", " << c.data << ")";
}

// The held buffer, observed through a lend that is returned at once.
const camera_metadata_t* heldBufferOf(const CameraMetadata& metadata) {
    const camera_metadata_t* buffer = metadata.getAndLock();
    EXPECT_EQ(OK, metadata.unlock(buffer));
    return buffer;
}

Capacity capacityOf(const CameraMetadata& metadata) {
    const camera_metadata_t* buffer = heldBufferOf(metadata);
    return {get_camera_metadata_entry_capacity(buffer), get_camera_metadata_data_capacity(buffer)};
}

std::vector<uint8_t> bytesOf(const CameraMetadata& metadata, uint32_t tag) {
    const camera_metadata_ro_entry_t entry = metadata.find(tag);
    return std::vector<uint8_t>(entry.data.u8, entry.data.u8 + entry.count);
}

std::vector<int32_t> int32sOf(const CameraMetadata& metadata, uint32_t tag) {
    const camera_metadata_ro_entry_t entry = metadata.find(tag);
    return std::vector<int32_t>(entry.data.i32, entry.data.i32 + entry.count);
}

std::string pointerText(const void* pointer) {
    char text[32];
    snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

std::string decimal(uint32_t tag) {
    return std::to_string(static_cast<int32_t>(tag));
}

// Calls the typed update of this element type with two values.
status_t updateAs(CameraMetadata& metadata, int type, uint32_t tag) {
    static const uint8_t u8[] = {1, 2};
    static const int32_t i32[] = {1, 2};
    static const float f[] = {1.0f, 2.0f};
    static const int64_t i64[] = {1, 2};
    static const double d[] = {1.0, 2.0};
    static const camera_metadata_rational_t r[] = {{1, 2}, {3, 4}};
    switch (type) {
        case TYPE_BYTE:
            return metadata.update(tag, u8, 2);
        case TYPE_INT32:
            return metadata.update(tag, i32, 2);
        case TYPE_FLOAT:
            return metadata.update(tag, f, 2);
        case TYPE_INT64:
            return metadata.update(tag, i64, 2);
        case TYPE_DOUBLE:
            return metadata.update(tag, d, 2);
        default:
            return metadata.update(tag, r, 2);
    }
}

class CameraMetadataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, set_camera_metadata_vendor_ops(vendorTags().ops())); }
    void TearDown() override {
        set_camera_metadata_vendor_ops(nullptr);
        set_camera_metadata_vendor_cache_ops(nullptr);
    }

    // The texts logged under the container's tag; every one must be an error.
    std::vector<std::string> logged() const {
        std::vector<std::string> texts;
        for (const LogLine& line : log.linesWithTag(kLogTag)) {
            EXPECT_EQ(kErrorPriority, line.priority) << line.text;
            texts.push_back(line.text);
        }
        return texts;
    }

    static CameraMetadata withBytes(std::vector<uint8_t> values) {
        CameraMetadata metadata;
        EXPECT_EQ(OK, metadata.update(kByteTag, values.data(), values.size()));
        return metadata;
    }

    LogCapture log;
};

using Texts = std::vector<std::string>;

TEST_F(CameraMetadataTest, LendingLocksUntilUnlockWithTheHeldBuffer) {
    CameraMetadata empty;
    EXPECT_EQ(nullptr, empty.getAndLock());
    EXPECT_EQ(INVALID_OPERATION, empty.sort());
    EXPECT_EQ(OK, empty.unlock(nullptr));
    EXPECT_EQ(INVALID_OPERATION, empty.unlock(nullptr));

    CameraMetadata held = withBytes({1, 2, 3});
    const camera_metadata_t* buffer = held.getAndLock();
    ASSERT_NE(nullptr, buffer);
    const int foreign = 0;
    EXPECT_EQ(BAD_VALUE, held.unlock(reinterpret_cast<const camera_metadata_t*>(&foreign)));
    EXPECT_EQ(INVALID_OPERATION, held.sort());
    EXPECT_EQ(OK, held.unlock(buffer));
    EXPECT_EQ(OK, held.sort());

    EXPECT_EQ((Texts{"sort: CameraMetadata is locked",
                     "unlock: Can't unlock a non-locked CameraMetadata!",
                     "unlock: Can't unlock CameraMetadata with wrong pointer!",
                     "sort: CameraMetadata is locked"}),
              logged());
}

// Every operation that could change or free a lent buffer refuses, logs its
// one line and leaves both containers and the raw source as they were.
TEST_F(CameraMetadataTest, LockedContainerRefusesEveryChange) {
    using Run = std::function<status_t(CameraMetadata&, CameraMetadata&, camera_metadata_t*)>;
    // An operation without a result: its refusal shows in the log and in the
    // unchanged state alone.
    const auto noResult = [](auto op) -> Run {
        return [op](CameraMetadata& m, CameraMetadata& p, camera_metadata_t* raw) {
            op(m, p, raw);
            return INVALID_OPERATION;
        };
    };
    struct Case {
        const char* name;
        Run run;
        const char* message;
    };
    const uint8_t byte = 9;
    // Columns: name, run, message.
    const Case cases[] = {
        {"append container", [](auto& m, auto& p, auto*) { return m.append(p); },
         "append: CameraMetadata is locked"},
        {"append buffer", [](auto& m, auto&, auto* raw) { return m.append(raw); },
         "append: CameraMetadata is locked"},
        {"sort", [](auto& m, auto&, auto*) { return m.sort(); }, "sort: CameraMetadata is locked"},
        {"erase", [](auto& m, auto&, auto*) { return m.erase(kByteTag); },
         "erase: CameraMetadata is locked"},
        {"update bytes", [&](auto& m, auto&, auto*) { return m.update(kByteTag, &byte, 1); },
         "update: CameraMetadata is locked"},
        {"update vector",
         [](auto& m, auto&, auto*) {
             Vector<int32_t> keys;
             keys.add(5);
             return m.update(kInt32Tag, keys);
         },
         "update: CameraMetadata is locked"},
        {"update string", [](auto& m, auto&, auto*) { return m.update(kByteTag, String8("ab")); },
         "update: CameraMetadata is locked"},
        {"update entry",
         [](auto& m, auto& p, auto*) { return m.update(std::as_const(p).find(kInt32Tag)); },
         "update: CameraMetadata is locked"},
        {"updateImpl", [&](auto& m, auto&, auto*) { return m.updateImpl(kByteTag, &byte, 1); },
         "updateImpl: CameraMetadata is locked"},
        {"resizeIfNeeded", [](auto& m, auto&, auto*) { return m.resizeIfNeeded(4, 64); },
         "resizeIfNeeded: CameraMetadata is locked"},
        {"find",
         [](auto& m, auto&, auto*) {
             const camera_metadata_entry_t entry = m.find(kByteTag);
             return entry.count == 0 && entry.data.u8 == nullptr ? INVALID_OPERATION : OK;
         },
         "find: CameraMetadata is locked"},
        {"release",
         [](auto& m, auto&, auto*) { return m.release() == nullptr ? INVALID_OPERATION : OK; },
         "release: CameraMetadata is locked"},
        {"clear", noResult([](auto& m, auto&, auto*) { m.clear(); }),
         "clear: CameraMetadata is locked"},
        {"acquire buffer", noResult([](auto& m, auto&, auto* raw) { m.acquire(raw); }),
         "acquire: CameraMetadata is locked"},
        {"acquire container", noResult([](auto& m, auto& p, auto*) { m.acquire(p); }),
         "acquire: CameraMetadata is locked"},
        {"assign container", noResult([](auto& m, auto& p, auto*) { m = p; }),
         "operator=: Assignment to a locked CameraMetadata!"},
        {"assign buffer", noResult([](auto& m, auto&, auto* raw) { m = raw; }),
         "operator=: Assignment to a locked CameraMetadata!"},
        {"swap", noResult([](auto& m, auto& p, auto*) { m.swap(p); }),
         "swap: CameraMetadata is locked"},
        {"swap with a locked other", noResult([](auto& m, auto& p, auto*) { p.swap(m); }),
         "swap: Other CameraMetadata is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraMetadata locked = withBytes({1, 2, 3});
        CameraMetadata partner;
        const int32_t key = 7;
        ASSERT_EQ(OK, partner.update(kInt32Tag, &key, 1));
        const camera_metadata_t* partnerBuffer = heldBufferOf(partner);
        camera_metadata_t* raw = allocate_camera_metadata(1, 0);
        ASSERT_NE(nullptr, raw);
        const camera_metadata_t* lent = locked.getAndLock();
        log.clear();

        EXPECT_EQ(INVALID_OPERATION, c.run(locked, partner, raw));

        EXPECT_EQ(Texts{c.message}, logged());
        EXPECT_EQ(OK, locked.unlock(lent));
        EXPECT_EQ(lent, heldBufferOf(locked));
        EXPECT_EQ(1u, locked.entryCount());
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(locked, kByteTag));
        EXPECT_EQ(partnerBuffer, heldBufferOf(partner));
        EXPECT_EQ(std::vector<int32_t>{7}, int32sOf(partner, kInt32Tag));
        EXPECT_EQ(0u, get_camera_metadata_entry_count(raw));
        free_camera_metadata(raw);
    }
}

TEST_F(CameraMetadataTest, CopyIsDeepAndUnlocked) {
    CameraMetadata empty;
    EXPECT_EQ(nullptr, heldBufferOf(CameraMetadata(empty)));

    // The original stays locked to the end: destroying it must free its buffer.
    CameraMetadata original = withBytes({1, 2, 3});
    const camera_metadata_t* lent = original.getAndLock();
    CameraMetadata copy(original);
    const uint8_t nine = 9;
    EXPECT_EQ(OK, copy.update(kByteTag, &nine, 1));
    EXPECT_NE(lent, heldBufferOf(copy));
    EXPECT_EQ(std::vector<uint8_t>{9}, bytesOf(copy, kByteTag));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(original, kByteTag));
    EXPECT_TRUE(logged().empty());
}

TEST_F(CameraMetadataTest, AssignmentFromItselfOrItsOwnBufferChangesNothing) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    const camera_metadata_t* held = heldBufferOf(metadata);
    const CameraMetadata& alias = metadata;
    metadata = alias;
    EXPECT_EQ(held, heldBufferOf(metadata));
    metadata = held;
    EXPECT_EQ(held, heldBufferOf(metadata));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(metadata, kByteTag));
}

TEST_F(CameraMetadataTest, AssignmentHoldsAClone) {
    CameraMetadata source = withBytes({1, 2, 3});
    CameraMetadata target;
    const int32_t key = 7;
    ASSERT_EQ(OK, target.update(kInt32Tag, &key, 1));
    target = source;
    EXPECT_NE(heldBufferOf(source), heldBufferOf(target));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(target, kByteTag));
    EXPECT_FALSE(target.exists(kInt32Tag));

    // The raw source stays the caller's.
    camera_metadata_t* raw = allocate_camera_metadata(1, 0);
    target = raw;
    EXPECT_NE(raw, heldBufferOf(target));
    EXPECT_TRUE(target.isEmpty());
    free_camera_metadata(raw);
}

// 10 entries in room for 12, 96 data bytes in room for 100.
camera_metadata_t* nearlyFullBuffer() {
    static const uint32_t tags[10] = {ANDROID_CONTROL_AE_AVAILABLE_MODES,
                                      ANDROID_CONTROL_AF_AVAILABLE_MODES,
                                      ANDROID_CONTROL_AVAILABLE_SCENE_MODES,
                                      ANDROID_CONTROL_AWB_AVAILABLE_MODES,
                                      ANDROID_CONTROL_AE_LOCK_AVAILABLE,
                                      ANDROID_CONTROL_AWB_LOCK_AVAILABLE,
                                      ANDROID_CONTROL_AVAILABLE_MODES,
                                      ANDROID_REQUEST_AVAILABLE_CAPABILITIES,
                                      ANDROID_SHADING_AVAILABLE_MODES,
                                      ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES};
    static const uint8_t values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    camera_metadata_t* buffer = allocate_camera_metadata(12, 100);
    for (size_t i = 0; i < 10; ++i) {
        // Six entries of 16 bytes fill 96 bytes of data; four single bytes take none.
        if (add_camera_metadata_entry(buffer, tags[i], values, i < 6 ? 16 : 1) != 0) {
            free_camera_metadata(buffer);
            return nullptr;
        }
    }
    return buffer;
}

TEST_F(CameraMetadataTest, GrowthDoublesTheNeedOnlyWhenItExceedsTheRoom) {
    struct Case {
        size_t extraEntries;
        size_t extraData;
        Capacity grown;
    };
    // Columns: extraEntries, extraData, grown.
    const Case cases[] = {
        {1, 12, {12, 216}},  // 108 bytes exceed 100: twice the need
        {1, 4, {12, 100}},   // exactly 100 bytes fit
        {2, 0, {12, 100}},   // exactly 12 entries fit
        {3, 0, {26, 100}},   // twice the 13 entries needed, not twice the room
        {0, 0, {12, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.extraEntries << " entries, " << c.extraData << " bytes");
        CameraMetadata metadata(nearlyFullBuffer());
        const camera_metadata_t* before = heldBufferOf(metadata);
        ASSERT_EQ(10u, get_camera_metadata_entry_count(before));
        ASSERT_EQ(96u, get_camera_metadata_data_count(before));

        EXPECT_EQ(OK, metadata.resizeIfNeeded(c.extraEntries, c.extraData));

        EXPECT_EQ(c.grown, capacityOf(metadata));
        EXPECT_EQ(c.grown == (Capacity{12, 100}), heldBufferOf(metadata) == before);
        EXPECT_EQ(10u, metadata.entryCount());
        EXPECT_EQ(16u, metadata.find(kByteTag).count);
        EXPECT_EQ(std::vector<uint8_t>{1}, bytesOf(metadata, ANDROID_SHADING_AVAILABLE_MODES));
    }
    EXPECT_TRUE(logged().empty());
}

TEST_F(CameraMetadataTest, UpdateReservesOneEntryAndTheValuesRoom) {
    // The first update of an Empty container asks for twice what it needs.
    CameraMetadata metadata;
    const int32_t keys[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(OK, metadata.update(kInt32Tag, keys, 5));
    const size_t keyBytes = calculate_camera_metadata_entry_data_size(TYPE_INT32, 5);
    ASSERT_GT(keyBytes, 0u);
    EXPECT_EQ((Capacity{2, 2 * keyBytes}), capacityOf(metadata));

    // Overwriting a present tag still reserves a new entry first.
    CameraMetadata full(allocate_camera_metadata(1, 0));
    const uint8_t byte = 1;
    ASSERT_EQ(OK, full.update(kByteTag, &byte, 1));
    ASSERT_EQ((Capacity{1, 0}), capacityOf(full));
    ASSERT_EQ(OK, full.update(kByteTag, &byte, 1));
    EXPECT_EQ((Capacity{4, 0}), capacityOf(full));
    EXPECT_EQ(1u, full.entryCount());
}

TEST_F(CameraMetadataTest, FailedGrowthEmptiesTheContainer) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    // Twice this is half the address space: no allocation can succeed.
    EXPECT_EQ(NO_MEMORY, metadata.resizeIfNeeded(0, SIZE_MAX / 4));
    EXPECT_EQ(nullptr, heldBufferOf(metadata));
    EXPECT_EQ(Texts{"resizeIfNeeded: Can't allocate larger metadata buffer"}, logged());
}

// Sizes that overflow are refused before anything is allocated or read, and
// the held buffer is kept.
TEST_F(CameraMetadataTest, OverflowingSizesFailWithoutTouchingTheBuffer) {
    const std::string unableBytes =
        "updateImpl: Unable to update metadata entry android.control.aeAvailableModes (10013): ";
    const std::string unableInt32s =
        "updateImpl: Unable to update metadata entry android.request.availableRequestKeys "
        "(c000d): ";
    const std::string noRoom = "resizeIfNeeded: Can't allocate larger metadata buffer";
    const uint8_t bytes[4] = {};
    const int32_t int32s[4] = {};
    struct Case {
        const char* name;
        std::function<status_t(CameraMetadata&)> run;
        status_t status;
        Texts messages;
    };
    // Columns: name, run, status, messages.
    const Case cases[] = {
        {"bytes",
         [&](auto& m) { return m.update(kByteTag, bytes, SIZE_MAX); },
         BAD_VALUE,
         {unableBytes + "Invalid argument (-22)"}},
        {"int32 count times four",
         [&](auto& m) { return m.update(kInt32Tag, int32s, SIZE_MAX / 4 + 1); },
         BAD_VALUE,
         {unableInt32s + "Invalid argument (-22)"}},
        {"entries", [](auto& m) { return m.resizeIfNeeded(SIZE_MAX, 0); }, NO_MEMORY, {noRoom}},
        {"doubled data",
         [](auto& m) { return m.resizeIfNeeded(0, SIZE_MAX / 2 + 1); },
         NO_MEMORY,
         {noRoom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraMetadata metadata = withBytes({1, 2, 3});
        const camera_metadata_t* before = heldBufferOf(metadata);
        log.clear();
        EXPECT_EQ(c.status, c.run(metadata));
        EXPECT_EQ(c.messages, logged());
        EXPECT_EQ(before, heldBufferOf(metadata));
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(metadata, kByteTag));
    }

    CameraMetadata empty;
    EXPECT_EQ(NO_MEMORY, empty.resizeIfNeeded(SIZE_MAX / 2 + 1, 0));
    EXPECT_EQ(nullptr, heldBufferOf(empty));
}

TEST_F(CameraMetadataTest, UpdateRefusesDataFromInsideItsOwnBuffer) {
    struct Case {
        const char* name;
        size_t offset;
        bool fromEnd;  // offset back from the buffer's end, else from its start
        status_t status;
    };
    // Columns: name, offset, fromEnd, status.
    const Case cases[] = {
        {"start", 0, false, OK},
        {"one byte past the start", 1, false, INVALID_OPERATION},
        {"last byte", 1, true, INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room enough that the update does not grow (and free) the buffer.
        CameraMetadata metadata(allocate_camera_metadata(4, 64));
        const uint8_t first = 1;
        ASSERT_EQ(OK, metadata.update(kByteTag, &first, 1));
        const camera_metadata_t* buffer = heldBufferOf(metadata);
        const size_t offset = c.fromEnd ? get_camera_metadata_size(buffer) - c.offset : c.offset;
        const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer) + offset;
        log.clear();

        EXPECT_EQ(c.status, metadata.update(kOtherByteTag, data, 1));

        EXPECT_EQ(c.status == OK, metadata.exists(kOtherByteTag));
        EXPECT_EQ(buffer, heldBufferOf(metadata));
        EXPECT_EQ(c.status == OK
                      ? Texts{}
                      : Texts{"updateImpl: Update attempted with data from the same metadata "
                              "buffer!"},
                  logged());
    }

    // An entry of the container's own buffer is the usual way to get there.
    CameraMetadata metadata = withBytes({1, 2, 3, 4, 5, 6, 7, 8});
    camera_metadata_ro_entry_t own = std::as_const(metadata).find(kByteTag);
    own.tag = kOtherByteTag;
    EXPECT_EQ(INVALID_OPERATION, metadata.update(own));
    EXPECT_FALSE(metadata.exists(kOtherByteTag));
}

// The guard lets data at the buffer's very first byte through on purpose;
// when the update then grows the buffer, the values must not be read from
// the freed one.
TEST_F(CameraMetadataTest, UpdateFromTheBuffersFirstByteThatGrowsKeepsTheValues) {
    CameraMetadata metadata(allocate_camera_metadata(1, 0));
    const uint8_t first = 1;
    ASSERT_EQ(OK, metadata.update(kByteTag, &first, 1));
    const camera_metadata_t* buffer = heldBufferOf(metadata);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer);
    const std::vector<uint8_t> expected(data, data + 16);
    log.clear();

    EXPECT_EQ(OK, metadata.update(kOtherByteTag, data, expected.size()));

    EXPECT_NE(buffer, heldBufferOf(metadata));
    EXPECT_EQ(expected, bytesOf(metadata, kOtherByteTag));
    EXPECT_EQ(std::vector<uint8_t>{1}, bytesOf(metadata, kByteTag));
    EXPECT_EQ(Texts{}, logged());
}

TEST_F(CameraMetadataTest, TypedUpdatesRequireTheTagsOwnType) {
    for (int given = 0; given < NUM_TYPES; ++given) {
        for (int declared = 0; declared < NUM_TYPES; ++declared) {
            SCOPED_TRACE(testing::Message() << "given " << given << ", declared " << declared);
            CameraMetadata metadata;
            const uint32_t tag = kVendorTag + declared;
            log.clear();
            const status_t res = updateAs(metadata, given, tag);
            if (given == declared) {
                EXPECT_EQ(OK, res);
                EXPECT_EQ(2u, metadata.find(tag).count);
                EXPECT_TRUE(logged().empty());
                continue;
            }
            EXPECT_EQ(INVALID_OPERATION, res);
            EXPECT_FALSE(metadata.exists(tag));
            EXPECT_EQ(Texts{std::string("Mismatched tag type when updating entry ") +
                            kVendorTagNames[declared] + " (" + decimal(tag) + ") of type " +
                            camera_metadata_type_names[declared] + "; got type " +
                            camera_metadata_type_names[given] + " data instead "},
                      logged());
        }
    }
}

TEST_F(CameraMetadataTest, MismatchedUpdateLeavesTheEntryUnchanged) {
    CameraMetadata metadata;
    const int32_t key = 7;
    ASSERT_EQ(OK, metadata.update(kInt32Tag, &key, 1));
    const uint8_t byte = 1;
    EXPECT_EQ(INVALID_OPERATION, metadata.update(kInt32Tag, &byte, 1));
    EXPECT_EQ(std::vector<int32_t>{7}, int32sOf(metadata, kInt32Tag));
    EXPECT_EQ(Texts{"Mismatched tag type when updating entry availableRequestKeys (786445) of "
                    "type int32; got type byte data instead "},
              logged());
}

TEST_F(CameraMetadataTest, UnknownTagsAndTypesAreRefused) {
    CameraMetadata metadata;
    const uint8_t byte = 1;
    EXPECT_EQ(INVALID_OPERATION, metadata.update(kUnknownTag, &byte, 1));
    EXPECT_EQ(BAD_VALUE, metadata.updateImpl(kUnknownTag, &byte, 1));

    // An entry of a type outside the six (from a corrupt or foreign source).
    camera_metadata_ro_entry_t entry{};
    entry.tag = kByteTag;
    entry.type = NUM_TYPES + 1;
    entry.count = 1;
    entry.data.u8 = &byte;
    EXPECT_EQ(INVALID_OPERATION, metadata.update(entry));

    EXPECT_TRUE(metadata.isEmpty());
    EXPECT_EQ((Texts{"Update metadata entry: Unknown tag " + decimal(kUnknownTag),
                     "updateImpl: Tag " + decimal(kUnknownTag) + " not found",
                     "Mismatched tag type when updating entry aeAvailableModes (65555) of type "
                     "byte; got type unknown data instead "}),
              logged());
}

TEST_F(CameraMetadataTest, StringAndVectorForms) {
    CameraMetadata metadata;
    ASSERT_EQ(OK, metadata.update(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, String8("abc")));
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c', '\0'}),
              bytesOf(metadata, ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS));

    Vector<int32_t> keys;
    keys.add(4);
    keys.add(5);
    keys.add(6);
    ASSERT_EQ(OK, metadata.update(kInt32Tag, keys));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), int32sOf(metadata, kInt32Tag));
}

TEST_F(CameraMetadataTest, EraseRemovesAndAbsentTagIsFine) {
    CameraMetadata empty;
    EXPECT_EQ(OK, empty.erase(kByteTag));

    CameraMetadata metadata = withBytes({1, 2, 3});
    EXPECT_EQ(OK, metadata.erase(kInt32Tag));
    EXPECT_EQ(OK, metadata.erase(kByteTag));
    EXPECT_FALSE(metadata.exists(kByteTag));
    const camera_metadata_ro_entry_t gone = std::as_const(metadata).find(kByteTag);
    EXPECT_EQ(0u, gone.count);
    EXPECT_EQ(nullptr, gone.data.u8);
    EXPECT_TRUE(logged().empty());
}

TEST_F(CameraMetadataTest, AppendCopiesEntriesAndRefusesAnAbsentSource) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    CameraMetadata source;
    const int32_t keys[3] = {4, 5, 6};
    ASSERT_EQ(OK, source.update(kInt32Tag, keys, 3));
    EXPECT_EQ(OK, metadata.append(source));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), int32sOf(metadata, kInt32Tag));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(metadata, kByteTag));
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), int32sOf(source, kInt32Tag));

    CameraMetadata empty;
    EXPECT_NE(OK, metadata.append(empty));
    EXPECT_EQ(2u, metadata.entryCount());
    // An Empty destination grows (to no room at all) and still fails.
    EXPECT_NE(OK, empty.append(empty));
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(CameraMetadataTest, AppendFromItselfDoesNotReadTheFreedBuffer) {
    CameraMetadata metadata(allocate_camera_metadata(1, 0));
    const uint8_t byte = 1;
    ASSERT_EQ(OK, metadata.update(kByteTag, &byte, 1));
    // The growth this needs replaces the buffer that is also the source.
    EXPECT_NE(OK, metadata.append(metadata));
    EXPECT_EQ(std::vector<uint8_t>{1}, bytesOf(metadata, kByteTag));
}

// kVendorTag + TYPE_INT32 is byte for the buffers of vendor id kByteVendor.
constexpr metadata_vendor_id_t kByteVendor = 7;
int cacheTagType(uint32_t tag, metadata_vendor_id_t id) {
    return tag == kVendorTag + TYPE_INT32 && id == kByteVendor ? TYPE_BYTE : -1;
}

TEST_F(CameraMetadataTest, AppendThatWouldRetypeAVendorEntryFailsAndKeepsTheEntries) {
    vendor_tag_cache_ops_t cacheOps{};
    cacheOps.get_tag_type = cacheTagType;
    ASSERT_EQ(0, set_camera_metadata_vendor_cache_ops(&cacheOps));
    CameraMetadata metadata;
    const int32_t values[2] = {5, 6};
    ASSERT_EQ(OK, metadata.update(kVendorTag + TYPE_INT32, values, 2));
    CameraMetadata source(allocate_camera_metadata(1, 8));
    const camera_metadata_t* raw = heldBufferOf(source);
    set_camera_metadata_vendor_id(const_cast<camera_metadata_t*>(raw), kByteVendor);

    EXPECT_NE(OK, metadata.append(source));

    const camera_metadata_t* buffer = heldBufferOf(metadata);
    const size_t size = get_camera_metadata_size(buffer);
    EXPECT_EQ(0, validate_camera_metadata_structure(buffer, &size));
    EXPECT_EQ(CAMERA_METADATA_INVALID_VENDOR_ID, get_camera_metadata_vendor_id(buffer));
    EXPECT_EQ((std::vector<int32_t>{5, 6}), int32sOf(metadata, kVendorTag + TYPE_INT32));
}

TEST_F(CameraMetadataTest, AcquireTakesOwnershipWithoutCopying) {
    CameraMetadata source = withBytes({1, 2, 3});
    const camera_metadata_t* buffer = heldBufferOf(source);
    CameraMetadata target;
    target.acquire(source);
    EXPECT_EQ(nullptr, heldBufferOf(source));
    EXPECT_EQ(buffer, heldBufferOf(target));

    camera_metadata_t* released = target.release();
    EXPECT_EQ(buffer, released);
    EXPECT_EQ(nullptr, heldBufferOf(target));
    target.acquire(released);
    EXPECT_EQ(buffer, heldBufferOf(target));

    // Acquiring the buffer already held keeps it alive.
    target.acquire(const_cast<camera_metadata_t*>(buffer));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(target, kByteTag));
    EXPECT_TRUE(logged().empty());
}

TEST_F(CameraMetadataTest, AcquireFromALockedOtherEmptiesThisContainer) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    CameraMetadata other = withBytes({4});
    const camera_metadata_t* lent = other.getAndLock();
    log.clear();

    metadata.acquire(other);

    EXPECT_EQ(nullptr, heldBufferOf(metadata));
    EXPECT_EQ((Texts{"release: CameraMetadata is locked",
                     "acquire: Failed to validate metadata structure " + pointerText(nullptr)}),
              logged());
    EXPECT_EQ(OK, other.unlock(lent));
    EXPECT_EQ(std::vector<uint8_t>{4}, bytesOf(other, kByteTag));
}

TEST_F(CameraMetadataTest, MalformedBufferIsLoggedAndHeldAllTheSame) {
    camera_metadata_t* corrupt = allocate_camera_metadata(1, 0);
    ASSERT_NE(nullptr, corrupt);
    memset(corrupt, 0xff, get_camera_metadata_size(corrupt));
    CameraMetadata metadata(corrupt);
    const camera_metadata_t* held = metadata.getAndLock();
    EXPECT_EQ(corrupt, held);
    EXPECT_EQ(OK, metadata.unlock(held));

    CameraMetadata absent(nullptr);
    EXPECT_EQ(nullptr, heldBufferOf(absent));
    EXPECT_EQ((Texts{"acquire: Failed to validate metadata structure " + pointerText(corrupt),
                     "acquire: Failed to validate metadata structure " + pointerText(nullptr)}),
              logged());
}

TEST_F(CameraMetadataTest, SwapExchangesTheBuffers) {
    CameraMetadata first = withBytes({1});
    CameraMetadata second;
    const camera_metadata_t* buffer = heldBufferOf(first);
    first.swap(second);
    EXPECT_EQ(nullptr, heldBufferOf(first));
    EXPECT_EQ(buffer, heldBufferOf(second));
}

TEST_F(CameraMetadataTest, DumpWritesTheListingIndented) {
    CameraMetadata metadata = withBytes({1, 2, 3});
    FILE* file = tmpfile();
    ASSERT_NE(nullptr, file);
    metadata.dump(fileno(file), 2, 5);
    rewind(file);
    char line[256] = {};
    bool sawTag = false;
    while (fgets(line, sizeof(line), file) != nullptr) {
        EXPECT_EQ(0, strncmp(line, "     ", 5)) << line;
        sawTag = sawTag || strstr(line, "aeAvailableModes") != nullptr;
    }
    fclose(file);
    EXPECT_TRUE(sawTag);
}

}  // namespace
}  // namespace android::hardware::camera::common::helper
