// SPDX-License-Identifier: Apache-2.0
// Metadata blobs mean the same to every ABI: the layout is fixed-width with
// explicit offsets, the committed fixtures (written by a 64-bit process)
// check here, and blobs travel both ways between this ABI and the peer's.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera_metadata/camera_metadata_internal.h"
#include "tests/abi/MetadataFixtures.h"
#include "tests/abi/PeerCommands.h"
#include "tests/abi/Spawn.h"

namespace camdev34::test::abi {
namespace {

using camera_metadata_impl::Entry;

// The header and the entry as every ABI lays them out.
static_assert(offsetof(camera_metadata, version) == 0);
static_assert(offsetof(camera_metadata, flags) == 4);
static_assert(offsetof(camera_metadata, size) == 8);
static_assert(offsetof(camera_metadata, entry_count) == 12);
static_assert(offsetof(camera_metadata, entry_capacity) == 16);
static_assert(offsetof(camera_metadata, entries_offset) == 20);
static_assert(offsetof(camera_metadata, data_count) == 24);
static_assert(offsetof(camera_metadata, data_capacity) == 28);
static_assert(offsetof(camera_metadata, data_offset) == 32);
static_assert(offsetof(camera_metadata, reserved) == 36);
static_assert(offsetof(camera_metadata, vendor_id) == 40);
static_assert(offsetof(camera_metadata, index_offset) == 48);
static_assert(offsetof(camera_metadata, index_capacity) == 52);
static_assert(sizeof(camera_metadata) == 56 && alignof(camera_metadata) == 8);
static_assert(offsetof(Entry, tag) == 0 && offsetof(Entry, count) == 4);
static_assert(offsetof(Entry, data) == 8 && offsetof(Entry, type) == 12);
static_assert(offsetof(Entry, reserved) == 13 && sizeof(Entry) == 16);
// Values are copied as bytes in the host's order with these sizes.
static_assert(sizeof(camera_metadata_rational_t) == 8 && sizeof(double) == 8);
static_assert(sizeof(float) == 4 && sizeof(int64_t) == 8);

// A scratch folder, removed with its files.
class ScratchDir {
public:
    ScratchDir() {
        char pattern[] = "/tmp/camdev34-abi-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "";
    }
    ~ScratchDir() {
        for (const MetadataFixture& fixture : metadataFixtures()) {
            unlink((path + "/" + fixture.name + ".bin").c_str());
            unlink((path + "/" + fixture.name + ".clone.bin").c_str());
        }
        rmdir(path.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path;
};

TEST(MetadataBlobAbiTest, CommittedFixturesCheckAndAreWhatThisAbiBuilds) {
    EXPECT_EQ(checkFixtureFiles(kFixtureDir), "");
}

TEST(MetadataBlobAbiTest, BlobsWrittenByThePeerCheckHere) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(runPeer(kForeignPeer, "write-metadata", {dir.path}), 0) << kForeignAbi << " peer";
    EXPECT_EQ(checkFixtureFiles(dir.path), "");
}

TEST(MetadataBlobAbiTest, BlobsWrittenHereCheckInThePeer) {
    ScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_EQ(writeFixtureFiles(dir.path), "");
    EXPECT_EQ(runPeer(kForeignPeer, "check-metadata", {dir.path}), 0) << kForeignAbi << " peer";
}

const MetadataFixture& fixtureNamed(const std::string& name) {
    for (const MetadataFixture& fixture : metadataFixtures()) {
        if (fixture.name == name) {
            return fixture;
        }
    }
    ADD_FAILURE() << "no fixture " << name;
    return metadataFixtures().front();
}

// The clone the library makes of blob; empty when it makes none.
std::vector<uint8_t> cloneBytes(const std::vector<uint8_t>& blob) {
    std::vector<uint64_t> aligned((blob.size() + 7) / 8);
    std::memcpy(aligned.data(), blob.data(), blob.size());
    const size_t size = blob.size();
    const camera_metadata_t* m = reinterpret_cast<const camera_metadata_t*>(aligned.data());
    if (validate_camera_metadata_structure(m, &size) != 0) {
        return {};
    }
    camera_metadata_t* clone = clone_camera_metadata(m);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(clone);
    std::vector<uint8_t> copy(bytes, bytes + get_camera_metadata_size(clone));
    free_camera_metadata(clone);
    return copy;
}

// The check must see a difference wherever a reader of another ABI would.
TEST(MetadataBlobAbiTest, CheckNoticesWhatAReaderWouldSeeDiffer) {
    constexpr size_t kLastByte = SIZE_MAX;
    struct Case {
        const char* fixture;
        size_t flippedByte;  // kLastByte: the last byte of the data area
        const char* what;
    };
    const Case cases[] = {
        {"every_type", kLastByte, "an out-of-line value"},
        {"every_type", 48 + 8, "an inline value"},
        {"every_type", 48 + 12, "an entry's type"},
        {"vendor_tags", 47, "the vendor id's high byte"},
        {"sorted", 4, "the sorted flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MetadataFixture& fixture = fixtureNamed(c.fixture);
        std::vector<uint8_t> blob = buildFixtureBlob(fixture);
        ASSERT_GT(blob.size(), 48u);
        ASSERT_EQ(checkFixtureBlob(fixture, blob, cloneBytes(blob)), "");
        blob[c.flippedByte == kLastByte ? blob.size() - 1 : c.flippedByte] ^= 0x41;
        // The changed blob's own clone, so that only the other checks can notice.
        EXPECT_NE(checkFixtureBlob(fixture, blob, cloneBytes(blob)), "");
    }
    // A buffer with spare room is not its own clone.
    const MetadataFixture& spare = fixtureNamed("spare_room");
    const std::vector<uint8_t> blob = buildFixtureBlob(spare);
    EXPECT_NE(checkFixtureBlob(spare, blob, blob), "");
}

}  // namespace
}  // namespace camdev34::test::abi
