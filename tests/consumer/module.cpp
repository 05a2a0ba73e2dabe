// SPDX-License-Identifier: Apache-2.0
// A minimal camera HAL module, written as a HAL author outside the tree
// would: one camera whose static characteristics carry one vendor tag. It
// can add that tag only when the vendor tags its provider registered are
// visible to its copy of the metadata library, so a provider and a module
// with separate copies of the library's state fail here.

#include <errno.h>

#include "helper/module/legacy_camera_hal.h"

namespace {

constexpr uint32_t kVendorSectionStart = 0x80000000u;
constexpr uint32_t kGainTag = kVendorSectionStart;

camera_metadata_t* gCharacteristics = nullptr;

int getTagCount(const vendor_tag_ops_t*) {
    return 1;
}

void getAllTags(const vendor_tag_ops_t*, uint32_t* tags) {
    tags[0] = kGainTag;
}

const char* getSectionName(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kGainTag ? "com.example.consumer" : nullptr;
}

const char* getTagName(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kGainTag ? "gain" : nullptr;
}

int getTagType(const vendor_tag_ops_t*, uint32_t tag) {
    return tag == kGainTag ? TYPE_INT32 : -1;
}

int getNumberOfCameras() {
    return 1;
}

int getCameraInfo(int cameraId, camera_info_t* info) {
    if (cameraId != 0 || info == nullptr) {
        return -EINVAL;
    }
    if (gCharacteristics == nullptr) {
        camera_metadata_t* chars = allocate_camera_metadata(4, 64);
        const int32_t gain = 4;
        const uint8_t facing = 0;  // ANDROID_LENS_FACING_FRONT
        if (chars == nullptr || add_camera_metadata_entry(chars, kGainTag, &gain, 1) != 0 ||
            add_camera_metadata_entry(chars, ANDROID_LENS_FACING, &facing, 1) != 0) {
            free_camera_metadata(chars);
            return -ENODEV;
        }
        gCharacteristics = chars;
    }
    info->facing = CAMERA_FACING_FRONT;
    info->orientation = 0;
    info->device_version = CAMERA_DEVICE_API_VERSION_3_4;
    info->static_camera_characteristics = gCharacteristics;
    info->resource_cost = 50;
    info->conflicting_devices = nullptr;
    info->conflicting_devices_length = 0;
    return 0;
}

void getVendorTagOps(vendor_tag_ops_t* ops) {
    ops->get_tag_count = getTagCount;
    ops->get_all_tags = getAllTags;
    ops->get_section_name = getSectionName;
    ops->get_tag_name = getTagName;
    ops->get_tag_type = getTagType;
}

int openDevice(const hw_module_t*, const char*, hw_device_t**) {
    return -ENODEV;
}

hw_module_methods_t gMethods = {openDevice};

}  // namespace

// No extern "C" block and no attribute: the header's declaration gives the
// record C linkage and default visibility.
camera_module_t HAL_MODULE_INFO_SYM = {
    {HARDWARE_MODULE_TAG, CAMERA_MODULE_API_VERSION_2_4, HARDWARE_HAL_API_VERSION,
     CAMERA_HARDWARE_MODULE_ID, "consumer module", "camdev34 consumer test", &gMethods,
     nullptr},
    getNumberOfCameras,
    getCameraInfo,
    nullptr,
    getVendorTagOps,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};
