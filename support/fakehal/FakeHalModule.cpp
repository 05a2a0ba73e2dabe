// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/FakeHalModule.h"

#include <errno.h>

#include <cstdlib>

#include "support/ModuleRecord.h"

namespace camdev34::test {
namespace {

// Implements a scripted camera module whose C entry points answer from state that a test sets up
// beforehand. The setters fill tables of cameras, metadata and result codes; the static entries
// find the single shared instance, count the call, and answer from those tables; the getters let
// the test read back what was called. One mutex guards the scripted state and the call records,
// and helpers with the suffix Locked expect it to be held. Metadata and name arrays are handed to
// the client as bare pointers, so the module keeps them alive until reset.
const char kModuleName[] = "camdev34 fake camera module";
const char kModuleAuthor[] = "camdev34 tests";

// Module entries have no context argument; they reach the one instance through this.
FakeHalModule& instance() {
    return fakeHalModule();
}

// A camera id as open receives it: a decimal number and nothing else.
bool parseCameraId(const char* text, int* id) {
    // Refused before strtol, which would consume nothing from an empty text, leave end at the
    // terminator and yield 0, so "" would pass as camera 0.
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // otherwise look like a failure here.
    errno = 0;
    long value = strtol(text, &end, 10);
    // The text must be used up to its terminator: "3" gives 3, while "3x" leaves end at the x and
    // is refused. The upper bound matters where long has 64 bits: 2147483648 parses without an
    // error there but would not fit the int it is cast to.
    if (errno != 0 || *end != '\0' || value < 0 || value > INT32_MAX || text[0] == '+' ||
        text[0] == ' ') {
        return false;
    }
    *id = static_cast<int>(value);
    return true;
}

}  // namespace

// What the module knows of one camera id. Both pointers are borrowed: characteristics points into
// a buffer held by keptMetadata, and device belongs to whoever called addCamera, so it must
// outlive its use through open. A null device still has camera info but cannot be opened.
struct FakeHalModule::Camera {
    uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_4;
    camera_metadata_t* characteristics = nullptr;
    FakeHalDevice* device = nullptr;
    int resourceCost = 50;
};

void FakeHalModule::MetadataDeleter::operator()(camera_metadata_t* buffer) const {
    free_camera_metadata(buffer);
}

FakeHalModule& fakeHalModule() {
    // Built on the first call, which the language makes safe when several threads arrive at once.
    // Its address stays the same, so the record inside it can be handed out for the life of the
    // process.
    static FakeHalModule module;
    return module;
}

FakeHalModule::FakeHalModule() {
    std::lock_guard<std::mutex> guard(lock);
    resetRecordLocked();
}

camera_module_t* FakeHalModule::module() {
    return &record;
}

// Rebuilds the record in place, so a pointer obtained from module() stays valid and sees the
// restored entries. Changes made through that pointer, such as an entry set to null, are undone.
void FakeHalModule::resetRecordLocked() {
    // Static because the module header is given its address and is used long after this function
    // returns.
    static hw_module_methods_t methods = {&FakeHalModule::sOpen};
    record = {};
    record.common = cameraModuleHeader(CAMERA_MODULE_API_VERSION_2_5, 0, kModuleName, kModuleAuthor,
                                       &methods, nullptr);
    record.get_number_of_cameras = &FakeHalModule::sGetNumberOfCameras;
    record.get_camera_info = &FakeHalModule::sGetCameraInfo;
    record.set_callbacks = &FakeHalModule::sSetCallbacks;
    record.get_vendor_tag_ops = &FakeHalModule::sGetVendorTagOps;
    record.open_legacy = &FakeHalModule::sOpenLegacy;
    record.set_torch_mode = &FakeHalModule::sSetTorchMode;
    record.init = &FakeHalModule::sInit;
    record.get_physical_camera_info = &FakeHalModule::sGetPhysicalCameraInfo;
    record.is_stream_combination_supported = &FakeHalModule::sIsStreamCombinationSupported;
    record.notify_device_state_change = &FakeHalModule::sNotifyDeviceStateChange;
}

// Puts scripts, counters and records back to their defaults in one hold of the lock. Metadata and
// conflict name pointers handed out earlier are freed here, so a client must not use them
// afterwards. The fake devices are neither closed nor changed; the module only forgets them.
void FakeHalModule::reset() {
    std::lock_guard<std::mutex> guard(lock);
    resetRecordLocked();
    cameras.clear();
    physicalCameras.clear();
    conflictingDevices.clear();
    keptMetadata.clear();
    keptNames.clear();
    keptNameArrays.clear();
    // Negative means that no count is scripted, so the number of added cameras is answered; a
    // scripted 0 therefore stays distinct from the default.
    numberOfCameras = -1;
    openResult = 0;
    torchResult = 0;
    initResult = 0;
    streamCombinationResult = 0;
    hasVendorTagOps = false;
    vendorTagOps = {};
    openCount = numberOfCamerasCount = cameraInfoCount = physicalInfoCount = 0;
    setCallbacksCount = vendorTagOpsCount = openLegacyCount = initCount = 0;
    streamCombinationCount = deviceStateCount = 0;
    openIds.clear();
    torchRecords.clear();
    moduleCallbacks = nullptr;
    deviceState = 0;
    streamCombinationCamera = -1;
}

// Takes the buffer out of the container, leaving the container empty, and stores it until reset.
// The returned pointer stays owned by the module.
camera_metadata_t* FakeHalModule::keepLocked(CameraMetadata& metadata) {
    OwnedMetadata buffer(metadata.release());
    if (buffer == nullptr) {
        // An empty container still describes a camera: it answers an empty buffer.
        buffer.reset(allocate_camera_metadata(0, 0));
    }
    camera_metadata_t* kept = buffer.get();
    keptMetadata.push_back(std::move(buffer));
    return kept;
}

// ---- Set-up ---------------------------------------------------------------------------------

void FakeHalModule::addCamera(int id, uint32_t deviceVersion, CameraMetadata characteristics,
                              FakeHalDevice* device, int resourceCost) {
    std::lock_guard<std::mutex> guard(lock);
    auto camera = std::make_unique<Camera>();
    camera->deviceVersion = deviceVersion;
    camera->characteristics = keepLocked(characteristics);
    camera->device = device;
    camera->resourceCost = resourceCost;
    // Adding an id again replaces its entry, but the earlier characteristics stay in keptMetadata,
    // so a client that already fetched them can still read them.
    cameras[id] = std::move(camera);
}

void FakeHalModule::setConflictingDevices(int id, std::vector<std::string> names) {
    std::lock_guard<std::mutex> guard(lock);
    auto kept = std::make_unique<std::vector<std::string>>(std::move(names));
    auto pointers = std::make_unique<std::vector<char*>>();
    for (std::string& name : *kept) {
        // Taken only after the strings reached their final place on the heap. A short string may
        // hold its characters inside the string object itself, so moving the strings later would
        // leave these pointers dangling.
        pointers->push_back(name.data());
    }
    conflictingDevices[id] = pointers.get();
    keptNames.push_back(std::move(kept));
    keptNameArrays.push_back(std::move(pointers));
}

// Physical cameras live in a table of their own: they do not add to the default camera count, and
// neither open nor getCameraInfo finds them unless the same id was also given to addCamera.
void FakeHalModule::addPhysicalCamera(int id, CameraMetadata characteristics) {
    std::lock_guard<std::mutex> guard(lock);
    physicalCameras[id] = keepLocked(characteristics);
}

void FakeHalModule::setNumberOfCameras(int count) {
    std::lock_guard<std::mutex> guard(lock);
    numberOfCameras = count;
}

void FakeHalModule::setOpenResult(int result) {
    std::lock_guard<std::mutex> guard(lock);
    openResult = result;
}

void FakeHalModule::setTorchResult(int result) {
    std::lock_guard<std::mutex> guard(lock);
    torchResult = result;
}

void FakeHalModule::setInitResult(int result) {
    std::lock_guard<std::mutex> guard(lock);
    initResult = result;
}

void FakeHalModule::setStreamCombinationResult(int result) {
    std::lock_guard<std::mutex> guard(lock);
    streamCombinationResult = result;
}

void FakeHalModule::setVendorTagOps(const vendor_tag_ops_t& ops) {
    std::lock_guard<std::mutex> guard(lock);
    vendorTagOps = ops;
    hasVendorTagOps = true;
}

// ---- Entries --------------------------------------------------------------------------------

int FakeHalModule::sOpen(const hw_module_t*, const char* id, hw_device_t** device) {
    return instance().open(id, device);
}

// Every attempt is counted and its id recorded before any check, so refused opens show up too. A
// bad argument wins over the scripted result, and the scripted result wins over the lookup: with
// openResult set to -EBUSY, even an unknown id such as "7" answers -EBUSY. On failure *device is
// left untouched.
int FakeHalModule::open(const char* id, hw_device_t** device) {
    FakeHalDevice* fake = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        ++openCount;
        openIds.emplace_back(id != nullptr ? id : "");
        int cameraId = 0;
        if (device == nullptr || !parseCameraId(id, &cameraId)) {
            return -EINVAL;
        }
        if (openResult != 0) {
            return openResult;
        }
        auto it = cameras.find(cameraId);
        if (it == cameras.end()) {
            return -EINVAL;
        }
        fake = it->second->device;
        if (fake == nullptr) {
            return -ENODEV;
        }
    }
    // A fresh open of a closed device gives a usable device again.
    if (fake->isClosed()) {
        fake->reopen();
    }
    *device = fake->common();
    return 0;
}

int FakeHalModule::sGetNumberOfCameras() {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.numberOfCamerasCount;
    // A scripted count need not match the table: with two cameras and a count of 3 the answer is
    // 3, and getCameraInfo still refuses ids that were not added.
    return self.numberOfCameras >= 0 ? self.numberOfCameras : static_cast<int>(self.cameras.size());
}

int FakeHalModule::sGetCameraInfo(int id, camera_info_t* info) {
    return instance().getCameraInfo(id, info);
}

// Fills info with pointers to memory the module owns; the client must not free them and may read
// them until reset. Facing and orientation are the same for every camera.
int FakeHalModule::getCameraInfo(int id, camera_info_t* info) {
    std::lock_guard<std::mutex> guard(lock);
    ++cameraInfoCount;
    auto it = cameras.find(id);
    if (info == nullptr || it == cameras.end()) {
        return -EINVAL;
    }
    const Camera& camera = *it->second;
    info->facing = CAMERA_FACING_BACK;
    info->orientation = 90;
    info->device_version = camera.deviceVersion;
    info->static_camera_characteristics = camera.characteristics;
    info->resource_cost = camera.resourceCost;
    auto conflicts = conflictingDevices.find(id);
    // A missing entry and an empty name list both answer a null array with length 0.
    if (conflicts != conflictingDevices.end() && !conflicts->second->empty()) {
        info->conflicting_devices = conflicts->second->data();
        info->conflicting_devices_length = conflicts->second->size();
    } else {
        info->conflicting_devices = nullptr;
        info->conflicting_devices_length = 0;
    }
    return 0;
}

int FakeHalModule::sSetCallbacks(const camera_module_callbacks_t* callbacks) {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.setCallbacksCount;
    // Only the pointer is kept, so the client's table must stay alive for as long as the test
    // calls through callbacks().
    self.moduleCallbacks = callbacks;
    return 0;
}

void FakeHalModule::sGetVendorTagOps(vendor_tag_ops_t* ops) {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.vendorTagOpsCount;
    // With no table set, the caller's struct is left as it was, so the caller should clear it
    // beforehand to be able to tell.
    if (ops != nullptr && self.hasVendorTagOps) {
        *ops = self.vendorTagOps;
    }
}

int FakeHalModule::sOpenLegacy(const hw_module_t*, const char*, uint32_t, hw_device_t**) {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.openLegacyCount;
    // Only camera3 devices are served.
    return -ENOSYS;
}

int FakeHalModule::sSetTorchMode(const char* id, bool enabled) {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    // Recorded before the id is judged: a null id appears in torchCalls as an empty string and is
    // answered -EINVAL whatever result is scripted. The id is not looked up among the cameras.
    self.torchRecords.push_back({id != nullptr ? id : "", enabled});
    return id != nullptr ? self.torchResult : -EINVAL;
}

int FakeHalModule::sInit() {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.initCount;
    return self.initResult;
}

int FakeHalModule::sGetPhysicalCameraInfo(int id, camera_metadata_t** metadata) {
    return instance().getPhysicalCameraInfo(id, metadata);
}

int FakeHalModule::getPhysicalCameraInfo(int id, camera_metadata_t** metadata) {
    std::lock_guard<std::mutex> guard(lock);
    ++physicalInfoCount;
    auto it = physicalCameras.find(id);
    if (metadata == nullptr || it == physicalCameras.end()) {
        return -EINVAL;
    }
    *metadata = it->second;
    return 0;
}

int FakeHalModule::sIsStreamCombinationSupported(int id,
                                                 const camera_stream_combination_t* streams) {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.streamCombinationCount;
    // Stored even when streams is null and the call is refused, and without checking that the
    // camera exists.
    self.streamCombinationCamera = id;
    return streams != nullptr ? self.streamCombinationResult : -EINVAL;
}

void FakeHalModule::sNotifyDeviceStateChange(uint64_t state) {
    FakeHalModule& self = instance();
    std::lock_guard<std::mutex> guard(self.lock);
    ++self.deviceStateCount;
    // Only the latest state is kept; the counter tells a reported state of 0 from no report at
    // all.
    self.deviceState = state;
}

// ---- Records --------------------------------------------------------------------------------

size_t FakeHalModule::openCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return openCount;
}

size_t FakeHalModule::numberOfCamerasCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return numberOfCamerasCount;
}

size_t FakeHalModule::cameraInfoCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return cameraInfoCount;
}

size_t FakeHalModule::physicalCameraInfoCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return physicalInfoCount;
}

size_t FakeHalModule::setCallbacksCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return setCallbacksCount;
}

size_t FakeHalModule::vendorTagOpsCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return vendorTagOpsCount;
}

size_t FakeHalModule::openLegacyCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return openLegacyCount;
}

size_t FakeHalModule::initCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return initCount;
}

size_t FakeHalModule::streamCombinationCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return streamCombinationCount;
}

size_t FakeHalModule::deviceStateCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return deviceStateCount;
}

// Returns a copy, in call order, with one element for each counted open; a null id appears as an
// empty string.
std::vector<std::string> FakeHalModule::openedIds() const {
    std::lock_guard<std::mutex> guard(lock);
    return openIds;
}

std::vector<FakeHalModule::TorchCall> FakeHalModule::torchCalls() const {
    std::lock_guard<std::mutex> guard(lock);
    return torchRecords;
}

const camera_module_callbacks_t* FakeHalModule::callbacks() const {
    std::lock_guard<std::mutex> guard(lock);
    return moduleCallbacks;
}

uint64_t FakeHalModule::lastDeviceState() const {
    std::lock_guard<std::mutex> guard(lock);
    return deviceState;
}

// After a reset this is -1 until the next query.
int FakeHalModule::lastStreamCombinationCamera() const {
    std::lock_guard<std::mutex> guard(lock);
    return streamCombinationCamera;
}

}  // namespace camdev34::test
