// SPDX-License-Identifier: Apache-2.0
// Uses an installed camdev34 as a provider would: fills a CameraMetadata,
// sends its bytes through the check a received blob gets, looks tags up by
// name, and, given a HAL module's path, loads the module, registers its
// vendor tags and reads its camera's characteristics through CameraModule.
// Prints one line per check and exits non-zero when one fails.

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/CameraModule.h"
#include "helper/module/legacy_camera_hal.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "platform/Version.h"
#include "platform/camera_metadata/camera_metadata.h"

using android::OK;
using android::sp;
using android::hardware::camera::common::helper::CameraMetadata;
using android::hardware::camera::common::helper::CameraModule;
using android::hardware::camera::common::helper::VendorTagDescriptor;

namespace {

// Counts passed and failed checks in two globals that check updates, and turns them into the exit
// status. checkMetadata works on a buffer built in this process. checkModule runs when a path is
// given and follows a provider's sequence: load the module, wrap it in CameraModule, register its
// vendor tags, read the camera info, then tear down. A failed check is recorded and the run goes
// on, except where the module or its record is missing and nothing further could be called.
int gPassed = 0;
int gFailed = 0;

void check(bool ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    (ok ? gPassed : gFailed)++;
}

void checkMetadata() {
    CameraMetadata meta;
    const uint8_t aeMode = 1;
    const int32_t sensitivity = 400;
    const int64_t exposure = 10000000;
    check(meta.update(ANDROID_CONTROL_AE_MODE, &aeMode, 1) == OK &&
              meta.update(ANDROID_SENSOR_SENSITIVITY, &sensitivity, 1) == OK &&
              meta.update(ANDROID_SENSOR_EXPOSURE_TIME, &exposure, 1) == OK,
          "CameraMetadata takes three entries");

    const camera_metadata_t* buffer = meta.getAndLock();
    const size_t size = get_camera_metadata_size(buffer);
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    // Copied before unlock, while the buffer is still held. The checks below work on this copy, as
    // a receiver would, and not on meta.
    std::vector<uint8_t> blob(bytes, bytes + size);
    meta.unlock(buffer);

    auto* received = reinterpret_cast<camera_metadata_t*>(blob.data());
    check(validate_camera_metadata_structure(received, &size) == 0,
          "the blob validates with its own size");
    // The check above would also pass with a validator that ignored the size it is given; this one
    // would not.
    const size_t truncated = size - 1;
    check(validate_camera_metadata_structure(received, &truncated) != 0,
          "the blob is refused one byte short");
    camera_metadata_ro_entry_t entry;
    // The order of the conditions matters: entry has no initial value, so its count and data are
    // read after find has returned 0.
    check(find_camera_metadata_ro_entry(received, ANDROID_SENSOR_SENSITIVITY, &entry) == 0 &&
              entry.count == 1 && entry.data.i32[0] == sensitivity,
          "the blob's entry reads back");

    uint32_t tag = 0;
    check(CameraMetadata::getTagFromName("android.control.aeMode", nullptr, &tag) == OK &&
              tag == ANDROID_CONTROL_AE_MODE,
          "android.control.aeMode is found by name");
    check(CameraMetadata::getTagFromName("android.control.noSuchTag", nullptr, &tag) != OK,
          "an unknown name is not found");
}

void checkModule(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    check(handle != nullptr, "the module loads");
    if (handle == nullptr) {
        fprintf(stderr, "%s\n", dlerror());
        return;
    }
    auto* hmi = static_cast<camera_module_t*>(dlsym(handle, HAL_MODULE_INFO_SYM_AS_STR));
    check(hmi != nullptr, "the module exports " HAL_MODULE_INFO_SYM_AS_STR);
    if (hmi == nullptr) {
        return;
    }
    check(hmi->common.tag == HARDWARE_MODULE_TAG &&
              hmi->common.hal_api_version == HARDWARE_HAL_API_VERSION,
          "the module record has the tag and the header version");

    sp<CameraModule> module = new CameraModule(hmi);
    // The camera count is asked for once init has returned 0.
    check(module->init() == 0 && module->getNumberOfCameras() == 1, "CameraModule sees one camera");

    vendor_tag_ops_t ops = {};
    module->getVendorTagOps(&ops);
    sp<VendorTagDescriptor> desc;
    check(VendorTagDescriptor::createDescriptorFromOps(&ops, desc) == OK &&
              VendorTagDescriptor::setAsGlobalVendorTagDescriptor(desc) == OK,
          "the module's vendor tags are registered");

    // The module adds its vendor tag to the characteristics, which needs the
    // registration above to reach its copy of the metadata library.
    camera_info_t info = {};
    // Kept for the later check, so that the characteristics are searched only when the call filled
    // info.
    const bool haveInfo = module->getCameraInfo(0, &info) == 0;
    check(haveInfo, "the module's camera info is read, vendor tag included");
    uint32_t gain = 0;
    // The full name is the module's section, com.example.consumer, and its tag name, gain, joined
    // by a dot. desc supplies the vendor names for the search.
    check(CameraMetadata::getTagFromName("com.example.consumer.gain", desc.get(), &gain) == OK,
          "the vendor tag is found by name");
    camera_metadata_ro_entry_t entry;
    check(haveInfo &&
              find_camera_metadata_ro_entry(info.static_camera_characteristics, gain, &entry) ==
                  0 &&
              entry.count == 1 && entry.data.i32[0] == 4,
          "the characteristics carry the vendor tag's value");
    const char* name = get_camera_metadata_tag_name(gain);
    check(name != nullptr && strcmp(name, "gain") == 0,
          "the metadata library names the vendor tag");

    // The global registration and the CameraModule go before dlclose, which can unmap the module's
    // functions and the record behind hmi. Closing first would leave module built on memory that
    // is gone.
    VendorTagDescriptor::clearGlobalVendorTagDescriptor();
    module.clear();
    dlclose(handle);
}

}  // namespace

int main(int argc, char** argv) {
    check(strcmp(CAMDEV34_VERSION_STRING, CONSUMER_PACKAGE_VERSION) == 0,
          "the headers' version is the package's");
    checkMetadata();
    if (argc > 1) {
        checkModule(argv[1]);
    }
    printf("consumer: %d passed, %d failed\n", gPassed, gFailed);
    // Failures become a plain 1, not their count, because an exit status keeps 8 bits and 256
    // failures would read as success.
    return gFailed == 0 ? 0 : 1;
}
