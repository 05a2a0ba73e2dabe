// SPDX-License-Identifier: Apache-2.0
// Looks fuzz-chosen names up with CameraMetadata::getTagFromName, with and
// without a vendor descriptor whose sections overlap one another and a
// standard section. A name that resolves must end in the tag's own name, and
// every standard tag's full name must resolve to that tag. A crash, a
// sanitizer report or a broken invariant (checked with abort()) is a finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "helper/metadata/CameraMetadata.h"
#include "helper/vendortags/VendorTagDescriptor.h"

namespace {

using android::OK;
using android::sp;
using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::VendorTagDescriptor;

void require(bool condition) {
    if (!condition) {
        abort();
    }
}

struct VendorTag {
    uint32_t tag;
    const char* section;
    const char* name;
};
const VendorTag kVendorTags[] = {
    {0x80000000, "vendor.cam", "mode"},
    {0x80000001, "vendor.cam.ext", "mode"},
    {0x80000002, "vendor.cam", "ext.gain"},
    {0x80000003, "android.control", "mode"},
    {0x80010000, "v", "x"},
};

const VendorTag* vendorTag(uint32_t tag) {
    for (const VendorTag& t : kVendorTags) {
        if (t.tag == tag) {
            return &t;
        }
    }
    return nullptr;
}
int count(const vendor_tag_ops*) {
    return sizeof(kVendorTags) / sizeof(kVendorTags[0]);
}
void allTags(const vendor_tag_ops*, uint32_t* tags) {
    for (const VendorTag& t : kVendorTags) {
        *tags++ = t.tag;
    }
}
const char* section(const vendor_tag_ops*, uint32_t tag) {
    const VendorTag* t = vendorTag(tag);
    return t != nullptr ? t->section : nullptr;
}
const char* name(const vendor_tag_ops*, uint32_t tag) {
    const VendorTag* t = vendorTag(tag);
    return t != nullptr ? t->name : nullptr;
}
int type(const vendor_tag_ops*, uint32_t) {
    return TYPE_INT32;
}
const vendor_tag_ops kOps = {count, allTags, section, name, type, {}};

sp<VendorTagDescriptor> gDescriptor;

// The tag's own name, from the descriptor for vendor tags.
const char* tagNameOf(uint32_t tag) {
    return tag >= VENDOR_SECTION_START ? gDescriptor->getTagName(tag)
                                       : get_camera_metadata_tag_name(tag);
}

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return VendorTagDescriptor::createDescriptorFromOps(&kOps, gDescriptor) == OK ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool withVendor = in.ConsumeBool();
    const VendorTagDescriptor* vendor = withVendor ? gDescriptor.get() : nullptr;

    // A standard tag picked by the fuzzer resolves to itself by its full name.
    const uint32_t section = in.ConsumeIntegralInRange<uint32_t>(0, ANDROID_SECTION_COUNT - 1);
    const uint32_t begin = camera_metadata_section_bounds[section][0];
    const uint32_t end = camera_metadata_section_bounds[section][1];
    if (end > begin) {
        const uint32_t tag = begin + in.ConsumeIntegralInRange<uint32_t>(0, end - begin - 1);
        const std::string full =
            std::string(camera_metadata_section_names[section]) + "." + tagNameOf(tag);
        uint32_t found = 0;
        require(CameraMetadata::getTagFromName(full.c_str(), vendor, &found) == OK);
        require(found == tag);
    }

    // Any text: a name that resolves ends in its tag's name; *tag is written only on OK.
    const std::string text = in.ConsumeRemainingBytesAsString();
    uint32_t found = 0xdeadbeef;
    const android::status_t res = CameraMetadata::getTagFromName(text.c_str(), vendor, &found);
    if (res == OK) {
        const char* own = tagNameOf(found);
        require(own != nullptr && endsWith(std::string(text.c_str()), own));
        require(withVendor || found < VENDOR_SECTION_START);
    } else {
        require(found == 0xdeadbeef);
        require(res == android::BAD_VALUE || res == android::NAME_NOT_FOUND);
    }
    require(CameraMetadata::getTagFromName(nullptr, vendor, &found) == android::BAD_VALUE);
    return 0;
}
