// SPDX-License-Identifier: Apache-2.0
#include "helper/vendortags/TagIdArray.h"

#include <sys/mman.h>
#include <unistd.h>

namespace android::hardware::camera::common::helper {

// Maps whole pages for the ids plus one guard page, and sets the members only after both mmap and
// mprotect succeed, so an early return leaves data() null and the destructor nothing to unmap.
TagIdArray::TagIdArray(size_t count) {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || count > SIZE_MAX / sizeof(uint32_t)) {
        return;
    }
    const size_t pageBytes = static_cast<size_t>(page);
    const size_t bytes = count * sizeof(uint32_t);
    // Keeps the rounding up and the added guard page below from wrapping.
    if (bytes > SIZE_MAX - 2 * pageBytes) {
        return;
    }
    // With 4096-byte pages, 1025 ids need 4100 bytes and get 8192; 0 ids get only the guard page,
    // and data() is still not null.
    const size_t idPages = (bytes + pageBytes - 1) / pageBytes * pageBytes;
    const size_t total = idPages + pageBytes;
    // MAP_NORESERVE: the count is the HAL's word, so nothing is set aside for
    // it until the HAL really writes there.
    void* memory = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    uint8_t* base = static_cast<uint8_t*>(memory);
    if (mprotect(base + idPages, pageBytes, PROT_NONE) != 0) {
        munmap(memory, total);
        return;
    }
    mapping = memory;
    mappingBytes = total;
    // In that example the ids start 4092 bytes in, still aligned for uint32_t because both sizes
    // are multiples of four.
    ids = reinterpret_cast<uint32_t*>(base + idPages - bytes);
}

TagIdArray::~TagIdArray() {
    if (mapping != nullptr) {
        munmap(mapping, mappingBytes);
    }
}

}  // namespace android::hardware::camera::common::helper
