// SPDX-License-Identifier: Apache-2.0
// The container: lending and locking, copies and assignment, ownership,
// swap and dump.
#include "helper/metadata/CameraMetadata.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/helper/metadata/CameraMetadataFixture.h"

namespace android::hardware::camera::common::helper {
namespace {

// A lend locks a container even when it holds no buffer: getAndLock returns nullptr, yet sort is
// refused until unlock is given that same nullptr. The second unlock(nullptr) fails because the
// first one already ended the lend, so a matching pointer is not enough without a lock.
TEST_F(CameraMetadataTest, LendingLocksUntilUnlockWithTheHeldBuffer) {
    CameraMetadata empty;
    EXPECT_EQ(nullptr, empty.getAndLock());
    EXPECT_EQ(INVALID_OPERATION, empty.sort());
    EXPECT_EQ(OK, empty.unlock(nullptr));
    EXPECT_EQ(INVALID_OPERATION, empty.unlock(nullptr));

    CameraMetadata held = withBytes({1, 2, 3});
    const camera_metadata_t* buffer = held.getAndLock();
    ASSERT_NE(nullptr, buffer);
    // Only the address of foreign matters: it differs from the held buffer, so unlock answers
    // BAD_VALUE. The refused sort that follows shows that a failed unlock leaves the lock in
    // place.
    const int foreign = 0;
    EXPECT_EQ(BAD_VALUE, held.unlock(reinterpret_cast<const camera_metadata_t*>(&foreign)));
    EXPECT_EQ(INVALID_OPERATION, held.sort());
    EXPECT_EQ(OK, held.unlock(buffer));
    EXPECT_EQ(OK, held.sort());

    // The four refusals of both containers appear in call order. Calls that succeeded, the two
    // good unlocks and the last sort among them, add no line.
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
        // op is captured by copy because the returned Run is called long after noResult's
        // parameter is gone. The fixed INVALID_OPERATION satisfies the loop's status check for
        // operations that return void.
        return [op](CameraMetadata& m, CameraMetadata& p, camera_metadata_t* raw) {
            op(m, p, raw);
            return INVALID_OPERATION;
        };
    };
    // The arguments of run are the locked container, an unlocked partner with one int32 entry, and
    // a raw buffer the test owns. The loop makes all three anew for each case, so no case sees
    // what an earlier one did.
    struct Case {
        const char* name;
        Run run;
        const char* message;
    };
    // The value 9 does not occur in the locked container's {1, 2, 3}, so an update that slipped
    // through would show in the comparison of bytes. Two lambdas hold this variable by reference,
    // so it has to outlive the table.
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
             // find returns an entry instead of a status, so an empty entry with a null pointer is
             // translated into the refusal the loop expects. m is not const here, which selects
             // the overload that hands out writable data; the const overload still reads a locked
             // container, as CopyIsDeepAndUnlocked relies on.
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
        // The address is kept as well as the contents: a partner that was swapped or acquired and
        // then refilled with an equal clone would pass a comparison of values but not this one.
        const camera_metadata_t* partnerBuffer = heldBufferOf(partner);
        camera_metadata_t* raw = allocate_camera_metadata(1, 0);
        ASSERT_NE(nullptr, raw);
        const camera_metadata_t* lent = locked.getAndLock();
        // Dropping what the setup logged lets the check below demand exactly one line from the
        // operation itself.
        log.clear();

        EXPECT_EQ(INVALID_OPERATION, c.run(locked, partner, raw));

        EXPECT_EQ(Texts{c.message}, logged());
        // The lend has to end before the state is examined, because heldBufferOf takes a lend of
        // its own. That unlock accepts lent also shows that the operation did not replace the
        // buffer.
        EXPECT_EQ(OK, locked.unlock(lent));
        EXPECT_EQ(lent, heldBufferOf(locked));
        EXPECT_EQ(1u, locked.entryCount());
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(locked, kByteTag));
        EXPECT_EQ(partnerBuffer, heldBufferOf(partner));
        EXPECT_EQ(std::vector<int32_t>{7}, int32sOf(partner, kInt32Tag));
        EXPECT_EQ(0u, get_camera_metadata_entry_count(raw));
        // Refused operations take no ownership, so raw is still the test's to free, even after the
        // acquire case.
        free_camera_metadata(raw);
    }
}

TEST_F(CameraMetadataTest, CopyIsDeepAndUnlocked) {
    CameraMetadata empty;
    // Copying a container without a buffer gives another one without a buffer, not an allocated
    // empty one.
    EXPECT_EQ(nullptr, heldBufferOf(CameraMetadata(empty)));

    // The original stays locked to the end: destroying it must free its buffer.
    CameraMetadata original = withBytes({1, 2, 3});
    const camera_metadata_t* lent = original.getAndLock();
    // The copy is taken while the original is lent. The update of the copy succeeds, so the lock
    // did not travel with the contents, and the original keeps {1, 2, 3} while the copy becomes
    // {9}, so they share no storage.
    CameraMetadata copy(original);
    const uint8_t nine = 9;
    EXPECT_EQ(OK, copy.update(kByteTag, &nine, 1));
    EXPECT_NE(lent, heldBufferOf(copy));
    EXPECT_EQ(std::vector<uint8_t>{9}, bytesOf(copy, kByteTag));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(original, kByteTag));
    EXPECT_TRUE(logged().empty());
}

// Both forms of assignment, from a container and from a raw buffer, have to notice that the source
// is what they already hold. Freeing the held buffer first and cloning afterwards would read freed
// memory; cloning first would change the address, which the test also rules out.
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
    // An entry that source lacks is put in target first, to show that assignment replaces the old
    // contents and does not merge into them.
    const int32_t key = 7;
    ASSERT_EQ(OK, target.update(kInt32Tag, &key, 1));
    target = source;
    EXPECT_NE(heldBufferOf(source), heldBufferOf(target));
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytesOf(target, kByteTag));
    EXPECT_FALSE(target.exists(kInt32Tag));

    // The raw source stays the caller's.
    camera_metadata_t* raw = allocate_camera_metadata(1, 0);
    // Assigning a raw buffer clones it, unlike acquire, which takes it over. Had target kept raw
    // itself, the free below would leave it with a dangling pointer and its destructor would free
    // the buffer twice.
    target = raw;
    EXPECT_NE(raw, heldBufferOf(target));
    EXPECT_TRUE(target.isEmpty());
    free_camera_metadata(raw);
}

TEST_F(CameraMetadataTest, AcquireTakesOwnershipWithoutCopying) {
    CameraMetadata source = withBytes({1, 2, 3});
    const camera_metadata_t* buffer = heldBufferOf(source);
    CameraMetadata target;
    // The same address before and after shows that the buffer moved without a copy, and source is
    // left with nullptr so that only one container frees it.
    target.acquire(source);
    EXPECT_EQ(nullptr, heldBufferOf(source));
    EXPECT_EQ(buffer, heldBufferOf(target));

    // From release until the next acquire the buffer belongs to the test; an early return in
    // between would leak it.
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

    // acquire asks other to release its buffer, which the lock refuses with nullptr, and then
    // takes that nullptr in place of its own buffer. So {1, 2, 3} is lost although nothing was
    // gained, and the log shows both steps in that order.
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
    // The size is read from the header before memset overwrites that header along with the rest.
    // Afterwards the size and counts in it are meaningless, so the test only compares addresses.
    memset(corrupt, 0xff, get_camera_metadata_size(corrupt));
    // The constructor logs under the name of acquire and takes ownership in spite of the failed
    // validation, so the buffer is freed by metadata and not by the test.
    CameraMetadata metadata(corrupt);
    const camera_metadata_t* held = metadata.getAndLock();
    EXPECT_EQ(corrupt, held);
    EXPECT_EQ(OK, metadata.unlock(held));

    // A null pointer fails the same validation and logs the same message, but leaves a usable
    // container without a buffer.
    CameraMetadata absent(nullptr);
    EXPECT_EQ(nullptr, heldBufferOf(absent));
    EXPECT_EQ((Texts{"acquire: Failed to validate metadata structure " + pointerText(corrupt),
                     "acquire: Failed to validate metadata structure " + pointerText(nullptr)}),
              logged());
}

// One side holds no buffer, so the swap must also carry nullptr across. The unchanged address
// shows that pointers are exchanged and contents are not copied.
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
    // The last argument, 5, is the indentation that the loop below looks for. dump writes to the
    // descriptor underneath the stream, so rewind is needed to bring the shared file position back
    // to the start before reading.
    metadata.dump(fileno(file), 2, 5);
    rewind(file);
    // A line longer than 255 characters would arrive in pieces, and a later piece would most
    // likely fail the check for five leading spaces.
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
