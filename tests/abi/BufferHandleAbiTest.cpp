// SPDX-License-Identifier: Apache-2.0
// Buffer handles mean the same to every ABI: a header of three ints, then the
// descriptor and ints whose positions the allocator fixes, and a buffer
// allocated here is described and mapped alike by the peer.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/buffers/HostBufferAllocator.h"
#include "tests/abi/BufferExchange.h"
#include "tests/abi/PeerCommands.h"
#include "tests/abi/Spawn.h"

namespace camdev34::test::abi {
namespace {

namespace buffers = android::hardware::buffers;

static_assert(sizeof(int) == 4);
static_assert(sizeof(native_handle_t) == 12 && offsetof(native_handle_t, data) == 12);
static_assert(buffers::kBufferNumInts == 6);

TEST(BufferHandleAbiTest, HandleCarriesItsDescriptionInFixedInts) {
    native_handle_t* handle =
        buffers::allocateBuffer(8, 2, buffers::kFormatRgba8888, 0xfedcba9876543210ull);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->version, 12);
    EXPECT_EQ(handle->numFds, 1);
    ASSERT_EQ(handle->numInts, 6);
    const std::vector<int> ints(handle->data + 1, handle->data + 7);
    const std::vector<int> expected = {8,
                                       2,
                                       buffers::kFormatRgba8888,
                                       static_cast<int>(0x76543210u),
                                       static_cast<int>(0xfedcba98u),
                                       8};
    EXPECT_EQ(ints, expected);
    buffers::freeBuffer(handle);
}

TEST(BufferHandleAbiTest, PeerMapsABufferAllocatedHere) {
    EXPECT_EQ(shareBufferAndExchange(kForeignPeer), "") << "with " << kForeignAbi << " peer";
}

TEST(BufferHandleAbiTest, BufferAllocatedByThePeerIsMappedHere) {
    EXPECT_EQ(runPeer(kForeignPeer, "buffer-share", kOwnPeer), 0)
        << "with " << kForeignAbi << " peer";
}

}  // namespace
}  // namespace camdev34::test::abi
