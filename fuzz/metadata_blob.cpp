// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary bytes to the metadata library's validation, as a blob from
// the framework or a HAL would arrive, and runs every operation on the
// buffers that pass. A crash, a sanitizer report or a broken invariant
// (checked with abort()) is a finding.
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fuzz/FuzzVendorTag.h"
#include "helper/metadata/CameraMetadata.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace {

using android::hardware::camera::common::helper::CameraMetadata;
using camdev34::fuzz::kVendorOps;
using camdev34::fuzz::kVendorTag;

void require(bool condition) {
    if (!condition) {
        abort();
    }
}

bool valid(const camera_metadata_t* m) {
    const size_t size = get_camera_metadata_size(m);
    return validate_camera_metadata_structure(m, &size) == 0;
}

// Reads every value of an entry, so that the sanitizer checks where they lie.
uint8_t touch(const camera_metadata_ro_entry_t& e) {
    const size_t bytes = camera_metadata_type_size[e.type] * e.count;
    uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        sum = static_cast<uint8_t>(sum + e.data.u8[i]);
    }
    return sum;
}

void exerciseFind(const camera_metadata_t* m) {
    volatile uint8_t sink = 0;
    const size_t count = get_camera_metadata_entry_count(m);
    for (size_t i = 0; i < count; ++i) {
        camera_metadata_ro_entry_t e{};
        require(get_camera_metadata_ro_entry(m, i, &e) == 0);
        sink = static_cast<uint8_t>(sink + touch(e));
        camera_metadata_ro_entry_t found{};
        require(find_camera_metadata_ro_entry(m, e.tag, &found) == 0);
        require(found.tag == e.tag && found.index <= i);
        sink = static_cast<uint8_t>(sink + touch(found));
    }
    for (uint32_t tag : {0u, uint32_t{ANDROID_CONTROL_END}, kVendorTag, 0xffffffffu}) {
        camera_metadata_ro_entry_t e{};
        if (find_camera_metadata_ro_entry(m, tag, &e) == 0) {
            sink = static_cast<uint8_t>(sink + touch(e));
        }
    }
}

// Changes a private clone: sort, update the last entry with its own values, delete the first.
void exerciseChanges(const camera_metadata_t* m) {
    camera_metadata_t* clone = clone_camera_metadata(m);
    require(clone != nullptr && valid(clone));
    require(sort_camera_metadata(clone) == 0 && valid(clone));
    const size_t count = get_camera_metadata_entry_count(clone);
    if (count > 0) {
        camera_metadata_entry_t e{};
        require(get_camera_metadata_entry(clone, count - 1, &e) == 0);
        require(update_camera_metadata_entry(clone, count - 1, e.data.u8, e.count, nullptr) == 0);
        if (e.count > 0) {
            // Fewer values of its own: the data area shrinks and moves.
            require(update_camera_metadata_entry(clone, count - 1, e.data.u8, e.count / 2,
                                                 nullptr) == 0);
        }
        require(delete_camera_metadata_entry(clone, 0) == 0);
        require(valid(clone) && get_camera_metadata_entry_count(clone) == count - 1);
    }
    free_camera_metadata(clone);
}

void exerciseAppend(const camera_metadata_t* m) {
    camera_metadata_t* dst = allocate_camera_metadata(get_camera_metadata_entry_count(m),
                                                      get_camera_metadata_data_count(m));
    require(dst != nullptr);
    require(append_camera_metadata(dst, m) == 0 && valid(dst));
    require(get_camera_metadata_entry_count(dst) == get_camera_metadata_entry_count(m));
    free_camera_metadata(dst);
}

void exerciseContainer(const camera_metadata_t* m) {
    CameraMetadata container(clone_camera_metadata(m));
    require(container.entryCount() == get_camera_metadata_entry_count(m));
    free_camera_metadata(container.release());
}

int devNull() {
    static const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_camera_metadata_vendor_ops(&kVendorOps);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly size bytes, so that any read past the blob is reported.
    void* copy = malloc(size == 0 ? 1 : size);
    require(copy != nullptr && reinterpret_cast<uintptr_t>(copy) % 8 == 0);
    if (size > 0) {
        memcpy(copy, data, size);
    }
    const camera_metadata_t* m = static_cast<const camera_metadata_t*>(copy);
    if (validate_camera_metadata_structure(m, &size) == 0) {
        exerciseFind(m);
        exerciseChanges(m);
        exerciseAppend(m);
        dump_indented_camera_metadata(m, devNull(), 2, 2);
        exerciseContainer(m);
    }
    free(copy);
    return 0;
}
