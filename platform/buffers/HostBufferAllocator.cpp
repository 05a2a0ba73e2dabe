// SPDX-License-Identifier: Apache-2.0
#include "platform/buffers/HostBufferAllocator.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <limits>

namespace android::hardware::buffers {
namespace {

// Seals that fix the file's size: a mapping then never reaches past the end
// of the file, whoever else holds the descriptor.
constexpr int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;

// A native handle stores its descriptors before its ints, so with one descriptor the int at
// position which sits at data[1 + which]: kIntStride, 5, is data[6]. Nothing is checked here; the
// caller must know that the handle has one descriptor and kBufferNumInts ints.
int& handleInt(native_handle_t* handle, BufferInt which) {
    return handle->data[1 + which];
}

int handleInt(const native_handle_t* handle, BufferInt which) {
    return handle->data[1 + which];
}

// A buffer's bytes must be addressable and fit in a file offset.
bool fitsFileOffset(uint64_t bytes) {
    return bytes <= static_cast<uint64_t>(std::numeric_limits<off_t>::max()) &&
           bytes <= std::numeric_limits<size_t>::max();
}

// Each product is checked for overflow on its own. On false, *bytes may hold a wrapped value or be
// left unwritten, so callers must look at the result first.
bool packedSize(uint64_t width, uint64_t height, uint64_t bytesPerPixel, uint64_t* bytes) {
    uint64_t pixels = 0;
    return !__builtin_mul_overflow(width, height, &pixels) &&
           !__builtin_mul_overflow(pixels, bytesPerPixel, bytes);
}

// The chroma sides are halved rounding up, and the factor 2 covers both chroma planes at one byte
// a sample. A 5x3 image takes 15 luma bytes plus 3 * 2 * 2 = 12 chroma bytes, 27 in all.
bool ycbcr420Size(uint64_t width, uint64_t height, uint64_t* bytes) {
    uint64_t luma = 0;
    uint64_t chroma = 0;
    if (!packedSize(width, height, 1, &luma) ||
        !packedSize((width + 1) / 2, (height + 1) / 2, 2, &chroma)) {
        return false;
    }
    return !__builtin_add_overflow(luma, chroma, bytes);
}

// True when fd is a memfd of exactly size bytes whose size is sealed.
bool isSealedMemfdOfSize(int fd, size_t size) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) != size) {
        return false;
    }
    // Only memory files answer F_GET_SEALS.
    int seals = fcntl(fd, F_GET_SEALS);
    // Both seals must be present: with only one of them the file could still change size in the
    // other direction.
    return seals >= 0 && (seals & kSizeSeals) == kSizeSeals;
}

int createSealedMemfd(size_t size) {
    int fd = memfd_create("hostbuffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return -1;
    }
    // The size must be set before the seals go on, since F_SEAL_GROW would refuse to extend the
    // empty file. F_SEAL_SEAL then keeps any holder of the descriptor from adding further seals,
    // such as one against writing.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        fcntl(fd, F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool bufferByteSize(uint32_t width, uint32_t height, int32_t format, size_t* size) {
    if (width == 0 || height == 0 || size == nullptr) {
        return false;
    }
    uint64_t bytes = 0;
    bool ok = false;
    // Switching on the layout format gives kFormatImplementationDefined the size of a YCbCr 4:2:0
    // buffer.
    switch (layoutFormat(format)) {
        case kFormatRgba8888:
            ok = packedSize(width, height, 4, &bytes);
            break;
        case kFormatRaw16:
            ok = packedSize(width, height, 2, &bytes);
            break;
        case kFormatBlob:
            ok = packedSize(width, height, 1, &bytes);
            break;
        case kFormatYcbcr420:
            ok = ycbcr420Size(width, height, &bytes);
            break;
        default:
            return false;
    }
    if (!ok || !fitsFileOffset(bytes)) {
        return false;
    }
    *size = static_cast<size_t>(bytes);
    return true;
}

native_handle_t* allocateBuffer(uint32_t width, uint32_t height, int32_t format, uint64_t usage) {
    size_t size = 0;
    // Dimensions are stored as ints, and getBufferInfo refuses negative ones, so a width above
    // INT_MAX would give a handle that could never be mapped.
    if (width > INT_MAX || height > INT_MAX || !bufferByteSize(width, height, format, &size)) {
        return nullptr;
    }
    int fd = createSealedMemfd(size);
    if (fd < 0) {
        return nullptr;
    }
    native_handle_t* handle = native_handle_create(1, kBufferNumInts);
    if (handle == nullptr) {
        // The handle does not own the descriptor until data[0] is set, so it is closed by hand
        // here.
        close(fd);
        return nullptr;
    }
    handle->data[0] = fd;
    handleInt(handle, kIntWidth) = static_cast<int>(width);
    handleInt(handle, kIntHeight) = static_cast<int>(height);
    handleInt(handle, kIntFormat) = format;
    handleInt(handle, kIntUsageLow) = static_cast<int>(static_cast<uint32_t>(usage));
    handleInt(handle, kIntUsageHigh) = static_cast<int>(static_cast<uint32_t>(usage >> 32));
    handleInt(handle, kIntStride) = static_cast<int>(width);
    return handle;
}

bool getBufferInfo(const native_handle_t* handle, BufferInfo* info) {
    // The counts are checked before any int is read, because handleInt relies on them to stay
    // inside the handle.
    if (handle == nullptr || info == nullptr ||
        handle->version != static_cast<int>(sizeof(native_handle_t)) || handle->numFds != 1 ||
        handle->numInts != kBufferNumInts) {
        return false;
    }
    int width = handleInt(handle, kIntWidth);
    int height = handleInt(handle, kIntHeight);
    int stride = handleInt(handle, kIntStride);
    if (width <= 0 || height <= 0 || stride != width) {
        return false;
    }
    BufferInfo parsed;
    parsed.width = static_cast<uint32_t>(width);
    parsed.height = static_cast<uint32_t>(height);
    parsed.format = handleInt(handle, kIntFormat);
    // Each half goes through uint32_t before widening; otherwise a low half with bit 31 set would
    // sign-extend and set all the high bits.
    parsed.usage = static_cast<uint64_t>(static_cast<uint32_t>(handleInt(handle, kIntUsageLow))) |
                   static_cast<uint64_t>(static_cast<uint32_t>(handleInt(handle, kIntUsageHigh)))
                       << 32;
    parsed.stride = static_cast<uint32_t>(stride);
    // The byte size is not stored in the handle: it is computed again from the dimensions and
    // format, then compared with the real file.
    if (!bufferByteSize(parsed.width, parsed.height, parsed.format, &parsed.byteSize) ||
        !isSealedMemfdOfSize(handle->data[0], parsed.byteSize)) {
        return false;
    }
    *info = parsed;
    return true;
}

namespace {

BufferMapping mapWithFlags(const native_handle_t* handle, int flags) {
    BufferInfo info;
    if (!getBufferInfo(handle, &info)) {
        return {};
    }
    void* data = mmap(nullptr, info.byteSize, PROT_READ | PROT_WRITE, MAP_SHARED | flags,
                      handle->data[0], 0);
    // mmap reports failure with MAP_FAILED, not null, so it is turned into the empty mapping that
    // callers and unmapBuffer recognise.
    if (data == MAP_FAILED) {
        return {};
    }
    return {data, info.byteSize};
}

}  // namespace

BufferMapping mapBuffer(const native_handle_t* handle) {
    return mapWithFlags(handle, 0);
}

BufferMapping mapBufferToFill(const native_handle_t* handle) {
    // One pass over the pages costs a fraction of a fault for each (a 1280x720 YUV frame has
    // 338 of them).
    return mapWithFlags(handle, MAP_POPULATE);
}

// The caller's mapping is not cleared, so it must be dropped after success: a second call would
// unmap whatever has since been placed at that address.
bool unmapBuffer(const BufferMapping& mapping) {
    if (mapping.data == nullptr || mapping.size == 0) {
        return false;
    }
    return munmap(mapping.data, mapping.size) == 0;
}

void freeBuffer(native_handle_t* handle) {
    if (handle == nullptr) {
        return;
    }
    // Closing comes first because it reads the descriptors from the handle, which the delete
    // frees.
    native_handle_close(handle);
    native_handle_delete(handle);
}

}  // namespace android::hardware::buffers
