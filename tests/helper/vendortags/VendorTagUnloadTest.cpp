// SPDX-License-Identifier: Apache-2.0
// Vendor tag lookups made by destructors of static objects that outlive the
// vendor tag registration. Its own program: the probe below is process-wide.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/support/FakeVendorTagOps.h"

namespace camdev34::test {
namespace {

constexpr uint32_t kModeTag = 0x80000004;
constexpr metadata_vendor_id_t kVendorId = 7;

// Constructed before every object of default priority, the registration's
// included, so destroyed after them. When armed, its destructor looks the
// vendor tag up through the metadata library the way any late destructor
// could, and ends the process with a non-zero status on a wrong answer.
class LateLookupProbe {
public:
    ~LateLookupProbe() {
        if (!armed) {
            return;
        }
        if (get_camera_metadata_tag_name(kModeTag) != nullptr ||
            get_camera_metadata_tag_type(kModeTag) != -1) {
            _exit(2);
        }
        if (get_local_camera_metadata_tag_name(kModeTag, buffer) != nullptr ||
            get_local_camera_metadata_tag_type(kModeTag, buffer) != 0) {
            _exit(3);
        }
        if (HelperDescriptor::getGlobalVendorTagDescriptor() != nullptr ||
            HelperCache::getGlobalVendorTagCache() != nullptr) {
            _exit(4);
        }
        if (HelperDescriptor::setAsGlobalVendorTagDescriptor(new HelperDescriptor()) !=
            ::android::NO_INIT) {
            _exit(5);
        }
        free_camera_metadata(buffer);
    }

    bool armed = false;
    camera_metadata_t* buffer = nullptr;
};

__attribute__((init_priority(101))) LateLookupProbe probe;

// In a child process: registers both, arms the probe and exits normally.
[[noreturn]] void registerAndExit() {
    FakeVendorTagOps hal({{kModeTag, "vendor.cam", "mode", TYPE_INT32}});
    sp<HelperDescriptor> desc = hal.build();
    sp<HelperCache> cache = new HelperCache();
    cache->addVendorDescriptor(kVendorId, desc);
    if (HelperDescriptor::setAsGlobalVendorTagDescriptor(desc) != ::android::OK ||
        HelperCache::setAsGlobalVendorTagCache(cache) != ::android::OK ||
        get_camera_metadata_tag_type(kModeTag) != TYPE_INT32) {
        _exit(1);
    }
    // The registration now holds the only references.
    desc.clear();
    cache.clear();
    probe.buffer = allocate_camera_metadata(1, 0);
    set_camera_metadata_vendor_id(probe.buffer, kVendorId);
    probe.armed = true;
    exit(0);
}

TEST(VendorTagUnloadTest, LookupsAfterTheRegistrationIsGoneAnswerNotInitialized) {
    EXPECT_EXIT(registerAndExit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace camdev34::test
