// SPDX-License-Identifier: Apache-2.0
// Entries of the metadata library: add, find, update and delete against a
// model of what the buffer should hold, and the room limits.
#include <errno.h>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "tests/platform/camera_metadata/MetadataTestSupport.h"

namespace camdev34::test {
namespace {

// Applies changes to a real metadata buffer and to a plain vector of ModelEntry, then compares the
// two. modelEntry and valueBytes build the input, addEntry hands it to the library, and
// expectMatches validates the buffer and reads it back by index and by tag. The vector has to
// change in step with the buffer and in the same order, or the next comparison fails. The tests on
// entry sizes, refusals and exact room do without the vector and compare return codes, used data
// or raw bytes instead.
struct ModelEntry {
    uint32_t tag;
    uint8_t type;
    size_t count;
    std::vector<uint8_t> bytes;
};

// The type indexes kTagOfType, so it must be below NUM_TYPES. Two entries of one type get the same
// tag, which is how the tests below come to hold duplicate tags.
ModelEntry modelEntry(uint8_t type, size_t count, uint8_t seed) {
    return {kTagOfType[type], type, count, valueBytes(type, count, seed)};
}

// The buffer is valid and holds exactly the model's entries, in order.
void expectMatches(const camera_metadata_t* m, const std::vector<ModelEntry>& model) {
    // A fatal assertion in this helper leaves just the helper, so a test that loops has to ask
    // HasFatalFailure itself if it wants to stop.
    const size_t size = get_camera_metadata_size(m);
    ASSERT_EQ(validate_camera_metadata_structure(m, &size), 0);
    ASSERT_EQ(get_camera_metadata_entry_count(m), model.size());
    // Sums the room of the entries to compare with the used data at the end, so room that is not
    // given back after a shrink or delete shows up. Five bytes and three int32 values, for
    // example, must add up to 8 + 16 = 24.
    size_t data = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        camera_metadata_ro_entry_t e{};
        ASSERT_EQ(get_camera_metadata_ro_entry(m, i, &e), 0);
        EXPECT_EQ(e.index, i);
        EXPECT_EQ(e.tag, model[i].tag) << "entry " << i;
        EXPECT_EQ(e.type, model[i].type) << "entry " << i;
        ASSERT_EQ(e.count, model[i].count) << "entry " << i;
        // An empty vector may return null from data(), and memcmp must not be given null even for
        // a length of zero.
        if (!model[i].bytes.empty()) {
            EXPECT_EQ(memcmp(e.data.u8, model[i].bytes.data(), model[i].bytes.size()), 0)
                << "values of entry " << i;
        }
        data += calculate_camera_metadata_entry_data_size(e.type, e.count);
    }
    EXPECT_EQ(get_camera_metadata_data_count(m), data);
    // With duplicate tags a search must return the lowest index. If entries 0, 1 and 9 share a
    // tag, their three rounds here all expect index 0.
    for (const ModelEntry& want : model) {
        const auto first = std::find_if(model.begin(), model.end(),
                                        [&](const ModelEntry& e) { return e.tag == want.tag; });
        camera_metadata_ro_entry_t found{};
        ASSERT_EQ(find_camera_metadata_ro_entry(m, want.tag, &found), 0);
        EXPECT_EQ(found.index, static_cast<size_t>(first - model.begin()));
    }
}

int addEntry(camera_metadata_t* m, const ModelEntry& e) {
    // The type is not passed: the library derives it from the tag, and expectMatches compares the
    // outcome. With a count of zero the pointer may be null, and the add must still succeed.
    return add_camera_metadata_entry(m, e.tag, e.bytes.data(), e.count);
}

// Every type, inline and out-of-line, through each kind of update and delete.
TEST(MetadataEntries, RoundTripThroughUpdatesAndDeletes) {
    MetadataPtr m = allocateMetadata(16, 512);
    std::vector<ModelEntry> model;
    const struct {
        uint8_t type;
        size_t count;
    } adds[] = {
        {TYPE_BYTE, 1},     {TYPE_BYTE, 5},  {TYPE_INT32, 1}, {TYPE_INT32, 3},
        {TYPE_FLOAT, 1},    {TYPE_FLOAT, 2}, {TYPE_INT64, 1}, {TYPE_DOUBLE, 2},
        {TYPE_RATIONAL, 1}, {TYPE_BYTE, 4},  {TYPE_INT32, 0},
    };
    uint8_t seed = 1;
    for (const auto& add : adds) {
        // Steps of 16 make successive entries start at different bytes, so values copied from a
        // neighbour are noticed. The seed wraps past 255, which does no harm.
        model.push_back(modelEntry(add.type, add.count, seed += 16));
        ASSERT_EQ(addEntry(m.get(), model.back()), 0);
    }
    expectMatches(m.get(), model);

    const struct {
        // The rows build on each other, so their order matters. Entry 0 first goes from 1 to 9
        // bytes, which takes 16 bytes of room, and so its later change to 12 bytes needs no more.
        // Entry 5 is emptied before it is filled again.
        size_t index;
        size_t count;
        const char* what;
    } updates[] = {
        {0, 9, "inline to out-of-line"},
        {1, 2, "out-of-line to inline"},
        {3, 7, "out-of-line grows"},
        {7, 1, "out-of-line shrinks"},
        {8, 1, "same size in place"},
        {5, 0, "to no values"},
        {5, 2, "from no values"},
        {0, 12, "same room, more values"},
        {10, 1, "last entry, empty to inline"},
        {9, 4, "inline in place"},
    };
    for (const auto& u : updates) {
        SCOPED_TRACE(u.what);
        ModelEntry& e = model[u.index];
        e.count = u.count;
        e.bytes = valueBytes(e.type, u.count, seed += 16);
        camera_metadata_entry_t updated{};
        ASSERT_EQ(update_camera_metadata_entry(m.get(), u.index, e.bytes.data(), u.count, &updated),
                  0);
        EXPECT_EQ(updated.index, u.index);
        EXPECT_EQ(updated.count, u.count);
        expectMatches(m.get(), model);
    }

    // Each index refers to the list left by the deletes before it. The 11 entries are down to 9
    // when index 8 comes up, so that one removes the last entry. Indices 3 and 0 remove
    // out-of-line values of 32 and 16 bytes, which later values have to close up over.
    for (size_t index : {3u, 0u, 8u, 2u}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(delete_camera_metadata_entry(m.get(), index), 0);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        expectMatches(m.get(), model);
    }
}

// A long seeded run of adds, updates, deletes and sorts in a small buffer, so
// that many operations run out of room; each result is checked against the model.
TEST(MetadataEntries, RandomOperationsMatchModel) {
    MetadataPtr m = allocateMetadata(12, 160);
    std::vector<ModelEntry> model;
    // The fixed seed and the plain modulo in pick give the same sequence on every run, so a
    // failing step number can be reproduced.
    std::mt19937 random(34);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const std::vector<uint8_t> before = bytesOf(m.get());
        const uint8_t type = static_cast<uint8_t>(pick(NUM_TYPES));
        // Counts run from 0 to 5, so an entry takes at most 5 * 8 = 40 bytes. Four of those fill
        // the 160 bytes long before the 12 entries are used up, so both limits are reachable.
        const size_t count = pick(6);
        const uint8_t seed = static_cast<uint8_t>(step);
        int res = 0;
        // An empty model forces an add, because the update and delete cases call
        // pick(model.size()) and would take a remainder by zero. Otherwise adds and updates get
        // three chances in eight each, and delete and sort one each.
        switch (model.empty() ? 0 : pick(8)) {
            case 0:
            case 1:
            case 2: {
                ModelEntry e = modelEntry(type, count, seed);
                res = addEntry(m.get(), e);
                if (res == 0) {
                    model.push_back(std::move(e));
                }
                break;
            }
            case 3:
            case 4:
            case 5: {
                const size_t index = pick(model.size());
                // An update keeps the entry's type, so the values are built for the type already
                // in the model and the type drawn above goes unused.
                const std::vector<uint8_t> bytes = valueBytes(model[index].type, count, seed);
                res = update_camera_metadata_entry(m.get(), index, bytes.data(), count, nullptr);
                if (res == 0) {
                    model[index].count = count;
                    model[index].bytes = bytes;
                }
                break;
            }
            case 6: {
                const size_t index = pick(model.size());
                // The model drops the entry without looking at the result, since a delete needs no
                // room. Should it fail, the checks after the switch report it.
                res = delete_camera_metadata_entry(m.get(), index);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
                break;
            }
            default:
                // The model uses a stable sort because just six tags occur and ties are common.
                // expectMatches compares by position, so the library has to keep equal tags in
                // their previous order too.
                res = sort_camera_metadata(m.get());
                std::stable_sort(
                    model.begin(), model.end(),
                    [](const ModelEntry& a, const ModelEntry& b) { return a.tag < b.tag; });
                break;
        }
        // Lack of room is the one failure accepted here, and it must be detected before anything
        // is written.
        if (res != 0) {
            ASSERT_EQ(res, -ENOSPC);
            ASSERT_EQ(bytesOf(m.get()), before) << "a failed operation changed the buffer";
        }
        expectMatches(m.get(), model);
        // The assertions in expectMatches do not end this test by themselves. Without this check
        // one mismatch would be reported again at each remaining step.
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Many distinct tags that share probe runs of the tag index, added, found,
// deleted from anywhere (which closes gaps in the runs and renumbers entries)
// and added again; searches must keep finding the first entry of each tag.
TEST(MetadataEntries, SearchesFollowTheEntriesThroughDeletesAmongManyTags) {
    std::vector<uint32_t> pool;
    // Walks upward through the tag numbers and skips those without type byte, including numbers
    // the library does not know. A single byte is stored inline, which is why the buffers below
    // can have a data capacity of 0.
    for (uint32_t tag = ANDROID_CONTROL_AE_ANTIBANDING_MODE; pool.size() < 40; ++tag) {
        if (get_camera_metadata_tag_type(tag) == TYPE_BYTE) {
            pool.push_back(tag);
        }
    }
    // With 8 places most of the 40 tags are absent at any time, while 200 places leave room for
    // many repeats of a tag.
    for (size_t capacity : {8u, 48u, 200u}) {
        SCOPED_TRACE(capacity);
        MetadataPtr m = allocateMetadata(capacity, 0);
        std::vector<ModelEntry> model;
        std::mt19937 random(static_cast<uint32_t>(capacity));
        for (int step = 0; step < 600; ++step) {
            SCOPED_TRACE(step);
            // A full buffer always deletes and an empty one always adds, so an add here never
            // lacks room and must return 0. In between, adds win two times in three, which grows
            // the list by about one entry every three steps.
            const bool add = model.empty() || (model.size() < capacity && random() % 3 != 0);
            if (add) {
                ModelEntry e{pool[random() % pool.size()], TYPE_BYTE, 1,
                             valueBytes(TYPE_BYTE, 1, static_cast<uint8_t>(step))};
                ASSERT_EQ(addEntry(m.get(), e), 0);
                model.push_back(std::move(e));
            } else {
                const size_t index = random() % model.size();
                ASSERT_EQ(delete_camera_metadata_entry(m.get(), index), 0);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
            }
            expectMatches(m.get(), model);
            // expectMatches searches for tags that are present. This loop also asks for the absent
            // ones, where a stale index slot could still produce a hit.
            for (uint32_t tag : pool) {
                const bool present = std::any_of(model.begin(), model.end(),
                                                 [&](const ModelEntry& e) { return e.tag == tag; });
                camera_metadata_ro_entry_t e{};
                EXPECT_EQ(find_camera_metadata_ro_entry(m.get(), tag, &e), present ? 0 : -ENOENT);
            }
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST(MetadataEntries, EntryDataSizeIsWhatAnAddConsumes) {
    // Up to four bytes are stored inline and take no data room; anything longer is rounded up to a
    // multiple of 8, so 17 bytes take 24. An unknown type gives 0, and a product too large for
    // size_t gives SIZE_MAX instead of a small wrapped number.
    const struct {
        uint8_t type;
        size_t count;
        size_t bytes;
    } cases[] = {
        {TYPE_BYTE, 0, 0},    {TYPE_BYTE, 4, 0},     {TYPE_BYTE, 5, 8},
        {TYPE_BYTE, 17, 24},  {TYPE_INT32, 1, 0},    {TYPE_INT32, 2, 8},
        {TYPE_INT32, 3, 16},  {TYPE_FLOAT, 1, 0},    {TYPE_INT64, 1, 8},
        {TYPE_DOUBLE, 3, 24}, {TYPE_RATIONAL, 1, 8}, {TYPE_RATIONAL, 3, 24},
        {NUM_TYPES, 8, 0},    {0xff, 8, 0},          {TYPE_DOUBLE, SIZE_MAX / 4, SIZE_MAX},
    };
    for (const auto& c : cases) {
        // The braces turn the uint8_t into an int, which would otherwise be printed as a
        // character.
        SCOPED_TRACE(testing::Message() << "type " << int{c.type} << " count " << c.count);
        EXPECT_EQ(calculate_camera_metadata_entry_data_size(c.type, c.count), c.bytes);
        // Types from NUM_TYPES upward have no element in kTagOfType, and a data area of SIZE_MAX
        // bytes cannot be allocated, so these rows end with the calculation.
        if (c.type >= NUM_TYPES || c.bytes == SIZE_MAX) {
            continue;
        }
        // Exactly that room suffices, and leaves none.
        MetadataPtr m = allocateMetadata(1, c.bytes);
        const std::vector<uint8_t> values = valueBytes(c.type, c.count, 0);
        ASSERT_EQ(add_camera_metadata_entry(m.get(), kTagOfType[c.type], values.data(), c.count),
                  0);
        EXPECT_EQ(get_camera_metadata_data_count(m.get()), c.bytes);
    }
}

// Each refused change reports its error and leaves every byte as it was.
TEST(MetadataEntries, RefusedChangesLeaveTheBufferUnchanged) {
    const std::vector<uint8_t> eight = valueBytes(TYPE_BYTE, 8, 7);
    const struct {
        const char* what;
        size_t entryCapacity;
        size_t dataCapacity;
        // A lambda without captures converts to a plain function pointer, so the rows receive the
        // buffer and the eight values as arguments.
        int (*change)(camera_metadata_t*, const uint8_t*);
        int expected;
    } cases[] = {
        {"add without entry room", 1, 64,
         [](camera_metadata_t* m, const uint8_t* v) {
             return add_camera_metadata_entry(m, ANDROID_CONTROL_AE_AVAILABLE_MODES, v, 1);
         },
         -ENOSPC},
        {"add without data room", 2, 8,
         [](camera_metadata_t* m, const uint8_t* v) {
             // The starting entry already uses all 8 bytes. Five more bytes round up to 8, which
             // would need 16.
             return add_camera_metadata_entry(m, ANDROID_CONTROL_AE_AVAILABLE_MODES, v, 5);
         },
         -ENOSPC},
        {"add of a huge count", 2, 64,
         [](camera_metadata_t* m, const uint8_t* v) {
             // For 8-byte values this count wraps to SIZE_MAX - 7, and adding the 8 bytes in use
             // would wrap again to 0, which looks as if it fits. The overflow has to be caught
             // before the sum.
             return add_camera_metadata_entry(m, ANDROID_SENSOR_EXPOSURE_TIME, v, SIZE_MAX / 2);
         },
         -ENOSPC},
        {"add of an unknown tag", 2, 64,
         [](camera_metadata_t* m, const uint8_t* v) {
             return add_camera_metadata_entry(m, ANDROID_CONTROL_END, v, 1);
         },
         -EINVAL},
        {"add of values without data", 2, 64,
         [](camera_metadata_t* m, const uint8_t*) {
             return add_camera_metadata_entry(m, ANDROID_CONTROL_AE_AVAILABLE_MODES, nullptr, 1);
         },
         -EINVAL},
        {"update growing past the data room", 1, 8,
         [](camera_metadata_t* m, const uint8_t* v) {
             // Nine bytes need 16 bytes of room where 8 exist. The source holds just eight, so the
             // refusal must come before the values are read.
             return update_camera_metadata_entry(m, 0, v, 9, nullptr);
         },
         -ENOSPC},
        {"update of a missing index", 1, 8,
         [](camera_metadata_t* m, const uint8_t* v) {
             // The buffer holds one entry, at index 0, so 1 is the first index past the end.
             return update_camera_metadata_entry(m, 1, v, 1, nullptr);
         },
         -ENOENT},
        {"delete of a missing index", 1, 8,
         [](camera_metadata_t* m, const uint8_t*) { return delete_camera_metadata_entry(m, 1); },
         -ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetadataPtr m = allocateMetadata(c.entryCapacity, c.dataCapacity);
        ASSERT_EQ(
            add_camera_metadata_entry(m.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, eight.data(), 8),
            0);
        const std::vector<uint8_t> before = bytesOf(m.get());
        EXPECT_EQ(c.change(m.get(), eight.data()), c.expected);
        EXPECT_EQ(bytesOf(m.get()), before);
    }
}

// Growing an entry needs data_count - old + new <= capacity, no more.
TEST(MetadataEntries, UpdateMayFillTheDataAreaExactly) {
    MetadataPtr m = allocateMetadata(2, 24);
    const std::vector<uint8_t> values = valueBytes(TYPE_BYTE, 16, 3);
    ASSERT_EQ(
        add_camera_metadata_entry(m.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, values.data(), 8),
        0);
    ASSERT_EQ(
        add_camera_metadata_entry(m.get(), ANDROID_CONTROL_AF_AVAILABLE_MODES, values.data(), 8),
        0);
    // Both entries use 8 of the 24 bytes. Seventeen bytes round up to 24, giving 16 - 8 + 24 = 32,
    // which is too much; sixteen give 16 - 8 + 16 = 24, which just fits.
    EXPECT_EQ(update_camera_metadata_entry(m.get(), 0, values.data(), 17, nullptr), -ENOSPC);
    ASSERT_EQ(update_camera_metadata_entry(m.get(), 0, values.data(), 16, nullptr), 0);
    EXPECT_EQ(get_camera_metadata_data_count(m.get()), 24u);
    camera_metadata_ro_entry_t e{};
    // Growing entry 0 pushes the second entry's values 8 bytes along, so they are looked up again
    // to see that they arrived intact.
    ASSERT_EQ(find_camera_metadata_ro_entry(m.get(), ANDROID_CONTROL_AF_AVAILABLE_MODES, &e), 0);
    EXPECT_EQ(memcmp(e.data.u8, values.data(), 8), 0);
}

// Updates whose values are read from the buffer itself: from the entry's own
// inline or out-of-line values, or from another entry's values that the
// update moves. The entry must end with the bytes the source held before.
TEST(MetadataEntries, UpdateFromValuesInsideTheBuffer) {
    // The buffer every case starts from, one entry per row.
    const struct {
        uint32_t tag;
        uint8_t type;
        size_t count;
    } start[] = {
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, TYPE_BYTE, 1},               // 0: 1 byte inline
        {ANDROID_CONTROL_AF_AVAILABLE_MODES, TYPE_BYTE, 2},               // 1: 2 bytes inline
        {ANDROID_CONTROL_AVAILABLE_EFFECTS, TYPE_BYTE, 3},                // 2: 3 bytes inline
        {ANDROID_CONTROL_AVAILABLE_SCENE_MODES, TYPE_BYTE, 4},            // 3: 4 bytes inline
        {ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, TYPE_INT32, 4},          // 4: 16 bytes out of line
        {ANDROID_REQUEST_AVAILABLE_RESULT_KEYS, TYPE_INT32, 6},           // 5: 24 bytes out of line
        {ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, TYPE_INT32, 1},  // 6: 4 bytes inline
    };
    // Columns: what, the entry updated, the entry whose values are the
    // source, the source's byte offset into them, the new count.
    const struct {
        const char* what;
        size_t target;
        size_t source;
        size_t offset;
        size_t count;
    } cases[] = {
        {"1 inline byte from itself", 0, 0, 0, 1},
        {"2 inline bytes from themselves", 1, 1, 0, 2},
        {"2 inline bytes to their second", 1, 1, 1, 1},
        {"2 inline bytes to their first", 1, 1, 0, 1},
        {"3 inline bytes from themselves", 2, 2, 0, 3},
        {"3 inline bytes to their last two", 2, 2, 1, 2},
        {"3 inline bytes to their first", 2, 2, 0, 1},
        {"4 inline bytes from themselves", 3, 3, 0, 4},
        {"4 inline bytes to their last three", 3, 3, 1, 3},
        {"an inline int32 from itself", 6, 6, 0, 1},
        {"inline bytes from another entry's inline bytes", 1, 2, 1, 2},
        {"out of line from itself", 4, 4, 0, 4},
        {"out of line to its tail in the same room", 4, 4, 4, 3},
        {"out of line shrinks to its tail", 5, 5, 16, 2},
        {"out of line to inline from its last value", 4, 4, 12, 1},
        {"growing from a later entry's values, which move", 4, 5, 0, 6},
        {"shrinking from a later entry's values, which move", 4, 5, 8, 2},
        {"a later entry shrinks from an earlier one's values", 5, 4, 0, 3},
        {"inline grows out of line from a later entry's values", 2, 5, 4, 9},
        {"inline grows out of line from its own entry record", 0, 0, 0, 8},
        {"inline bytes from the entry records, their own count among them", 3, 2, 12, 3},
        {"out of line from the entry records, its own count among them", 4, 3, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The starting entries use 16 + 24 = 40 bytes of data, so the rows that grow an entry stay
        // far from the limit.
        MetadataPtr m = allocateMetadata(8, 128);
        std::vector<ModelEntry> model;
        uint8_t seed = 1;
        for (const auto& s : start) {
            // The seeds run 33, 65 and so on up to 225, and no entry is longer than 24 bytes. The
            // byte ranges therefore do not overlap, and a wrong byte tells which entry it came
            // from.
            model.push_back({s.tag, s.type, s.count, valueBytes(s.type, s.count, seed += 32)});
            ASSERT_EQ(addEntry(m.get(), model.back()), 0);
        }
        camera_metadata_entry_t source{};
        // The returned pointer leads into the buffer itself, for inline values too. The offset
        // counts bytes while the count is in values of the target's type: offset 16 with two int32
        // values covers bytes 16 to 23 of entry 5.
        ASSERT_EQ(get_camera_metadata_entry(m.get(), c.source, &source), 0);
        const uint8_t* from = source.data.u8 + c.offset;
        ModelEntry& target = model[c.target];
        // What the source holds before the update (the last rows read the
        // entry records around it too).
        target.bytes.assign(from, from + c.count * camera_metadata_type_size[target.type]);
        target.count = c.count;
        // The expected bytes had to be copied out before this call, since the source may move
        // during it. When entry 4 grows from 16 to 24 bytes, entry 5's values shift by 8 while
        // they are being used as the source.
        ASSERT_EQ(update_camera_metadata_entry(m.get(), c.target, from, c.count, nullptr), 0);
        expectMatches(m.get(), model);
    }
}

}  // namespace
}  // namespace camdev34::test
