// SPDX-License-Identifier: Apache-2.0
#include "platform/buffers/HostBufferAllocator.h"
#include "platform/buffers/HostFence.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/OpenFds.h"

namespace android::hardware::buffers {
namespace {

using camdev34::test::openFdCount;

// Walks a table of dimensions and formats through bufferByteSize, which reports success by its
// return value and the size through its last argument. Odd dimensions round the chroma planes up:
// 3 by 3 in YCbCr 4:2:0 is 9 luma bytes plus two planes of 2 by 2, so 17 bytes.
TEST(HostBufferAllocatorTest, SizesFollowTheFormat) {
    struct Case {
        uint32_t width;
        uint32_t height;
        int32_t format;
        bool ok;
        size_t size;
    };
    // Columns: width, height, format, ok, size.
    const Case cases[] = {
        {640, 480, kFormatRgba8888, true, 640 * 480 * 4},
        {640, 480, kFormatYcbcr420, true, 640 * 480 * 3 / 2},
        {3, 3, kFormatYcbcr420, true, 9 + 2 * 2 * 2},
        {4000, 3000, kFormatRaw16, true, 4000 * 3000 * 2},
        {300000, 1, kFormatBlob, true, 300000},
        {640, 480, kFormatImplementationDefined, true, 640 * 480 * 3 / 2},  // laid out as YCbCr
        {640, 480, 0x24, false, 0},
        {0, 480, kFormatRgba8888, false, 0},
        {640, 0, kFormatBlob, false, 0},
        {UINT32_MAX, UINT32_MAX, kFormatRgba8888, false, 0},  // overflows 64 bits
        {UINT32_MAX, UINT32_MAX, kFormatBlob, false, 0},      // past any file offset
        {UINT32_MAX, UINT32_MAX, kFormatYcbcr420, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        size_t size = 0;
        EXPECT_EQ(bufferByteSize(c.width, c.height, c.format, &size), c.ok);
        // The size is compared for accepted cases only; after a refusal nothing is asked of the
        // out argument.
        if (c.ok) {
            EXPECT_EQ(size, c.size);
        }
    }
}

// Reads back through getBufferInfo what allocateBuffer was given. The usage is 64 bits wide but a
// native handle carries plain ints, so the value has bits set in both halves (0x80000001 and
// 0x00000003): a half that got lost, swapped or sign-extended would show.
TEST(HostBufferAllocatorTest, HandleDescribesTheBuffer) {
    constexpr uint64_t kUsage = 0x8000000100000003ull;
    native_handle_t* handle = allocateBuffer(64, 48, kFormatYcbcr420, kUsage);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->numFds, 1);
    EXPECT_EQ(handle->numInts, kBufferNumInts);
    BufferInfo info;
    ASSERT_TRUE(getBufferInfo(handle, &info));
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 48u);
    EXPECT_EQ(info.format, kFormatYcbcr420);
    EXPECT_EQ(info.usage, kUsage);
    EXPECT_EQ(info.stride, 64u);
    // 64 * 48 = 3072 luma bytes plus half as many for chroma gives 4608.
    EXPECT_EQ(info.byteSize, 64u * 48 * 3 / 2);
    freeBuffer(handle);
    EXPECT_EQ(allocateBuffer(640, 480, 0x24, 0), nullptr);
    // As a blob this is only 2 GiB, which a file offset can hold, but the width is one past
    // INT32_MAX, the largest value a handle's signed int can carry.
    EXPECT_EQ(allocateBuffer(0x80000000u, 1, kFormatBlob, 0), nullptr);
}

TEST(HostBufferAllocatorTest, MappingsShareTheBuffersMemory) {
    native_handle_t* handle = allocateBuffer(32, 16, kFormatRgba8888, 0);
    ASSERT_NE(handle, nullptr);
    BufferMapping first = mapBuffer(handle);
    ASSERT_NE(first.data, nullptr);
    ASSERT_EQ(first.size, 32u * 16 * 4);
    BufferMapping second = mapBuffer(handle);
    ASSERT_NE(second.data, nullptr);
    // The addresses must differ, or the write through one mapping and the read through the other
    // would prove nothing about shared memory.
    ASSERT_NE(second.data, first.data);
    memset(first.data, 0xab, first.size);
    EXPECT_EQ(static_cast<uint8_t*>(second.data)[second.size - 1], 0xab);
    EXPECT_TRUE(unmapBuffer(first));
    EXPECT_TRUE(unmapBuffer(second));
    // No mapping is left at this point. The bytes survive because the handle still holds the
    // descriptor, and a new mapping finds them.
    BufferMapping again = mapBuffer(handle);
    ASSERT_NE(again.data, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(again.data)[0], 0xab);
    EXPECT_TRUE(unmapBuffer(again));
    EXPECT_FALSE(unmapBuffer(BufferMapping{}));
    freeBuffer(handle);
}

// A handle of the buffer layout whose ints are width 16, height 4, RGBA, and
// whose one descriptor is fd.
native_handle_t* handleWithFd(int fd) {
    // The new handle takes over fd, so freeing the handle is what releases it. Descriptors come
    // first in data, so with one descriptor the ints start at data[1].
    native_handle_t* handle = native_handle_create(1, kBufferNumInts);
    handle->data[0] = fd;
    // The last int, the stride, equals the width, so rows have no padding. At 4 bytes a pixel the
    // layout needs 16 * 4 * 4 = 256 bytes, the kSize of the refusal test.
    int ints[kBufferNumInts] = {16, 4, kFormatRgba8888, 0, 0, 16};
    memcpy(&handle->data[1], ints, sizeof(ints));
    return handle;
}

// Returns a descriptor the caller owns. MFD_ALLOW_SEALING is needed even for the unsealed variant
// to differ only in its seals; without it F_ADD_SEALS fails.
int memfdOfSize(size_t size, bool sealed) {
    int fd = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    // Sealing has to follow ftruncate: once F_SEAL_GROW is set, the empty file could no longer be
    // given its size.
    if (sealed) {
        EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW), 0);
    }
    return fd;
}

// The pages of [data, data + size) that are not resident.
size_t pagesMissing(void* data, size_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // mincore writes one byte a page, so a partly used last page needs its own entry and the
    // division rounds up.
    std::vector<unsigned char> resident((size + page - 1) / page);
    // On failure the whole range counts as missing, so an error can't pass for a fully resident
    // mapping.
    if (mincore(data, size, resident.data()) != 0) {
        return resident.size();
    }
    size_t missing = 0;
    for (unsigned char r : resident) {
        // Only the lowest bit of each byte tells residency; the others are reserved and have to be
        // masked off.
        missing += (r & 1) == 0 ? 1 : 0;
    }
    return missing;
}

// Whether this system maps the pages of a shared memory file in when asked to (an emulator
// such as qemu-user may take the flag and do nothing).
bool systemPopulatesMappings() {
    const size_t size = 16 * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const int fd = memfdOfSize(size, false);
    if (fd < 0) {
        return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    // The mapping keeps its own reference to the file, so the descriptor can go before the pages
    // are counted.
    close(fd);
    if (data == MAP_FAILED) {
        return false;
    }
    const bool populated = pagesMissing(data, size) == 0;
    munmap(data, size);
    return populated;
}

TEST(HostBufferAllocatorTest, AMappingToFillComesWithEveryPageAPlainOneWithNone) {
    if (!systemPopulatesMappings()) {
        GTEST_SKIP() << "this system does not map a file's pages in up front";
    }
    // A buffer nobody touched yet has no pages. A mapping to fill brings all of them at once,
    // so that drawing a frame takes no page fault a page; a plain mapping (a reader's, or a
    // client's that maps its whole pool) makes none of them exist before they are touched.
    native_handle_t* handle = allocateBuffer(1280, 720, kFormatYcbcr420, 0);
    ASSERT_NE(handle, nullptr);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: 1382400 bytes are 337.5 pages of 4096 bytes, so 338 are expected.
    const size_t pages = (size_t{1280} * 720 * 3 / 2 + page - 1) / page;
    BufferMapping plain = mapBuffer(handle);
    ASSERT_NE(plain.data, nullptr);
    // This count must come before mapBufferToFill. Both mappings share the same file pages, so
    // once those are brought in the plain mapping would report them as resident too.
    EXPECT_EQ(pagesMissing(plain.data, plain.size), pages);
    BufferMapping toFill = mapBufferToFill(handle);
    ASSERT_NE(toFill.data, nullptr);
    EXPECT_EQ(pagesMissing(toFill.data, toFill.size), 0u) << "of " << pages << " pages";
    EXPECT_TRUE(unmapBuffer(toFill));
    EXPECT_TRUE(unmapBuffer(plain));
    freeBuffer(handle);
}

// Each case builds a handle that departs from the accepted layout in one respect, and both
// getBufferInfo and mapBuffer have to turn it down.
TEST(HostBufferAllocatorTest, HandlesThatAreNoBufferAreRefused) {
    constexpr size_t kSize = 16 * 4 * 4;
    struct Case {
        const char* name;
        std::function<native_handle_t*()> make;
    };
    const Case cases[] = {
        {"no descriptors", [] { return native_handle_create(0, kBufferNumInts); }},
        {"two descriptors",
         [] {
             native_handle_t* h = native_handle_create(2, kBufferNumInts);
             h->data[0] = memfdOfSize(kSize, true);
             h->data[1] = memfdOfSize(kSize, true);
             return h;
         }},
        {"ints missing",
         [] {
             native_handle_t* h = native_handle_create(1, kBufferNumInts - 1);
             h->data[0] = memfdOfSize(kSize, true);
             return h;
         }},
        {"eventfd", [] { return handleWithFd(eventfd(0, EFD_CLOEXEC)); }},
        {"closed descriptor", [] { return handleWithFd(-1); }},
        {"regular file",
         [] {
             FILE* file = tmpfile();
             // fclose closes the stream's own descriptor, so a duplicate is taken first; it keeps
             // the temporary file open for the handle.
             int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
             fclose(file);
             // The file gets exactly the expected size, so its length can't be the reason for the
             // refusal.
             EXPECT_EQ(ftruncate(fd, kSize), 0);
             return handleWithFd(fd);
         }},
        {"unsealed memfd", [] { return handleWithFd(memfdOfSize(kSize, false)); }},
        {"short memfd", [] { return handleWithFd(memfdOfSize(kSize - 1, true)); }},
        {"long memfd", [] { return handleWithFd(memfdOfSize(kSize + 1, true)); }},
        {"negative width",
         [] {
             native_handle_t* h = handleWithFd(memfdOfSize(kSize, true));
             // The kInt constants index the ints alone; the 1 skips the descriptor in data[0].
             h->data[1 + kIntWidth] = -16;
             return h;
         }},
        {"padded stride",
         [] {
             native_handle_t* h = handleWithFd(memfdOfSize(kSize, true));
             h->data[1 + kIntStride] = 32;
             return h;
         }},
        {"unknown format",
         [] {
             native_handle_t* h = handleWithFd(memfdOfSize(kSize, true));
             h->data[1 + kIntFormat] = 0x24;
             return h;
         }},
    };
    BufferInfo info;
    EXPECT_FALSE(getBufferInfo(nullptr, &info));
    EXPECT_EQ(mapBuffer(nullptr).data, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Handles are made inside the loop, so a failed expectation in a helper is reported under
        // the case's name and only one case's descriptors are open at a time.
        native_handle_t* handle = c.make();
        ASSERT_NE(handle, nullptr);
        EXPECT_FALSE(getBufferInfo(handle, &info));
        BufferMapping mapping = mapBuffer(handle);
        EXPECT_EQ(mapping.data, nullptr);
        EXPECT_EQ(mapping.size, 0u);
        // A refused handle still belongs to the test and is released the same way, even the one
        // whose descriptor is -1.
        freeBuffer(handle);
    }
    // The same layout over a good memfd is accepted, so each refusal above is its own fault's.
    native_handle_t* good = handleWithFd(memfdOfSize(kSize, true));
    EXPECT_TRUE(getBufferInfo(good, &info));
    freeBuffer(good);
}

// Follows one fence from unsignalled to signalled. A zero timeout polls: -ETIME before the signal,
// 0 after it. The later waits also succeed, so waiting does not use the signal up.
TEST(HostFenceTest, FencesSignalAndWait) {
    native_handle_t* fence = createFence();
    ASSERT_NE(fence, nullptr);
    EXPECT_TRUE(isFence(fence));
    EXPECT_EQ(fence->numFds, 1);
    EXPECT_EQ(fence->numInts, 0);
    EXPECT_EQ(waitFence(fence, 0), -ETIME);
    EXPECT_TRUE(signalFence(fence));
    EXPECT_EQ(waitFence(fence, 0), 0);
    EXPECT_EQ(waitFence(fence, -1), 0);  // stays signalled
    closeFence(fence);
}

// Tries near misses: a buffer handle, one without descriptors, an eventfd accompanied by an int,
// and a memfd in a handle of the right shape. Both the counts and the kind of descriptor therefore
// matter.
TEST(HostFenceTest, OtherHandlesAreNoFences) {
    native_handle_t* buffer = allocateBuffer(4, 4, kFormatRgba8888, 0);
    native_handle_t* noFds = native_handle_create(0, 0);
    native_handle_t* withInts = native_handle_create(1, 1);
    withInts->data[0] = eventfd(0, EFD_CLOEXEC);
    native_handle_t* memfd = native_handle_create(1, 0);
    memfd->data[0] = memfd_create("test", MFD_CLOEXEC);
    for (const native_handle_t* handle :
         {static_cast<native_handle_t*>(nullptr), buffer, noFds, withInts, memfd}) {
        EXPECT_FALSE(isFence(handle));
        EXPECT_FALSE(signalFence(handle));
        // -EINVAL sets a handle that is no fence apart from a fence not yet signalled, which gives
        // -ETIME.
        EXPECT_EQ(waitFence(handle, 0), -EINVAL);
    }
    // closeFence also releases handles that isFence rejects. The null entry of the loop above is
    // left out here.
    for (native_handle_t* handle : {buffer, noFds, withInts, memfd}) {
        closeFence(handle);
    }
}

// Releasing a buffer or a fence really closes its descriptor, through the
// allocator or through the native handle calls directly.
TEST(HostFenceTest, ReleasedHandlesCloseTheirDescriptors) {
    // Counts are taken relative to this baseline because the process already has descriptors open.
    // Each of the three handles adds one.
    const int baseline = openFdCount();
    native_handle_t* buffer = allocateBuffer(16, 16, kFormatRaw16, 0);
    native_handle_t* fence = createFence();
    native_handle_t* released = createFence();
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(fence, nullptr);
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(openFdCount(), baseline + 3);
    // Closing reads the descriptors out of the handle, so it must precede the delete, which frees
    // only the handle's memory.
    native_handle_close(released);
    native_handle_delete(released);
    EXPECT_EQ(openFdCount(), baseline + 2);
    closeFence(fence);
    freeBuffer(buffer);
    EXPECT_EQ(openFdCount(), baseline);
    closeFence(nullptr);
    freeBuffer(nullptr);
}

// The requested format is kept in the handle, while layoutFormat maps it to YCbCr 4:2:0 for the
// memory layout. The byte size and the mapping follow that layout: 64 * 48 * 3 / 2 = 4608 bytes.
TEST(HostBufferAllocatorTest, ImplementationDefinedKeepsItsFormatWithTheYcbcrLayout) {
    native_handle_t* handle = allocateBuffer(64, 48, kFormatImplementationDefined, 0);
    ASSERT_NE(handle, nullptr);
    BufferInfo info;
    ASSERT_TRUE(getBufferInfo(handle, &info));
    EXPECT_EQ(info.format, kFormatImplementationDefined);
    EXPECT_EQ(layoutFormat(info.format), kFormatYcbcr420);
    EXPECT_EQ(info.byteSize, 64u * 48 * 3 / 2);
    BufferMapping mapping = mapBuffer(handle);
    EXPECT_EQ(mapping.size, info.byteSize);
    EXPECT_TRUE(unmapBuffer(mapping));
    freeBuffer(handle);
}

}  // namespace
}  // namespace android::hardware::buffers
