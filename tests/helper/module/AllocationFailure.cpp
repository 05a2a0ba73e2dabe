// SPDX-License-Identifier: Apache-2.0
#include "tests/helper/module/AllocationFailure.h"

#include <atomic>

#include "platform/camera_metadata/camera_metadata.h"

// Stands in for allocate_camera_metadata at link time: arming resets a call count and picks the
// call that fails, and the other calls go on to the real allocator.
extern "C" camera_metadata_t* __real_allocate_camera_metadata(size_t entry_capacity,
                                                              size_t data_capacity);

namespace camdev34::test {
namespace {

std::atomic<int> gCalls{0};
std::atomic<int> gFailingCall{0};

}  // namespace

void failMetadataAllocation(int nth) {
    gCalls = 0;
    gFailingCall = nth;
}

int metadataAllocationsSince() {
    return gCalls;
}

}  // namespace camdev34::test

extern "C" camera_metadata_t* __wrap_allocate_camera_metadata(size_t entry_capacity,
                                                              size_t data_capacity) {
    // Counted before comparing, so the first call is number 1 and an armed 0 matches none of them.
    int call = ++camdev34::test::gCalls;
    if (call == camdev34::test::gFailingCall) {
        return nullptr;
    }
    return __real_allocate_camera_metadata(entry_capacity, data_capacity);
}
