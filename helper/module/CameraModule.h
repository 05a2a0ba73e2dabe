// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_set>

#include <utils/Errors.h>
#include <utils/KeyedVector.h>
#include <utils/Mutex.h>
#include <utils/RefBase.h>
#include <utils/Vector.h>

#include "helper/metadata/CameraMetadata.h"
#include "helper/module/legacy_camera_hal.h"
#include "platform/Export.h"
#include "platform/ThreadAnnotations.h"

namespace android::hardware::camera::common::helper {

/**
 * Wraps one legacy camera module for the provider and the camera devices.
 *
 * Each module call is made only when the module's API version has it, and is
 * traced. Camera information is fetched from the module once per camera and
 * then answered from a cache, whose static characteristics of devices older
 * than API 3.4 are completed with derived keys; the characteristics of
 * physical cameras are cached the same way. Pointers to cached
 * characteristics stay valid until their camera is removed or the module
 * wrapper is destroyed.
 *
 * The module is outside code: an entry it lacks is never called. A module
 * without one of the entries every caller relies on (get_number_of_cameras,
 * get_camera_info, methods->open) is refused as a whole, whether init ran or
 * not: init fails, it has no cameras, and neither information nor devices
 * are asked of it.
 *
 * Locking: one lock, infoCacheLock, taken by getCameraInfo and
 * getPhysicalCameraInfo for their whole run (module calls included), and by
 * removeCamera while it drops characteristics. Nothing is locked while it is
 * held. getDeviceVersion and removeCamera change the device version cache
 * without it: callers must not run them concurrently with any other call on
 * the same wrapper.
 */
class CAMDEV34_EXPORT CameraModule : public RefBase {
public:
    /** Wraps module, which is not owned and must outlive the wrapper; null is a caller error
     * and is only logged (the wrapper then acts as a module with no entries). */
    explicit CameraModule(camera_module_t* module);
    /** Frees every cached characteristics copy; the module is left alone. */
    virtual ~CameraModule();

    /** Calls the module's init (from API 2.4, when set) and reads the camera count. Returns
     * init's status, 0 when it was not called; NO_INIT, with the count left 0 and nothing of
     * the module called, when it lacks a mandatory entry. Call once, before using the cameras. */
    int init();

    /** The camera's information; its characteristics stay the wrapper's. 0, BAD_VALUE for a
     * negative id or a refused module, NO_MEMORY when they could not be copied, or the
     * module's failure. */
    int getCameraInfo(int cameraId, camera_info_t* info) EXCLUDES(infoCacheLock);
    /** The camera count the module reports now (asked on every call); 0 for a refused module. */
    int getNumberOfCameras();
    /** Opens a camera device; 0, -EBUSY, -EINVAL, -EUSERS, or -ENODEV (NO_INIT) for any other
     * failure, a refused module included. */
    int open(const char* id, hw_device_t** device);
    /** True when the module can open devices of older API versions (openLegacy). */
    bool isOpenLegacyDefined() const;
    /** Opens a device of API version halVersion; the module's status, unfiltered. Only after
     * isOpenLegacyDefined() said true; INVALID_OPERATION when the module has no open_legacy. */
    int openLegacy(const char* id, uint32_t halVersion, hw_device_t** device);
    /** Hands the module its status callbacks (from API 2.1); 0 when the module is older,
     * INVALID_OPERATION when it is not but lacks set_callbacks. */
    int setCallbacks(const camera_module_callbacks_t* callbacks);
    /** True when the module has vendor tags. */
    bool isVendorTagDefined() const;
    /** Fills ops with the module's vendor tag queries; untouched when it has none. */
    void getVendorTagOps(vendor_tag_ops_t* ops);
    /** True when the module can switch torches (from API 2.4, where it must). */
    bool isSetTorchModeSupported() const;
    /** Switches a camera's torch; INVALID_OPERATION when the module cannot. */
    int setTorchMode(const char* cameraId, bool enable);
    /** 0 when the camera can stream the combination; INVALID_OPERATION when the module
     * cannot tell, otherwise its answer. */
    int isStreamCombinationSupported(int cameraId, camera_stream_combination_t* streams);
    /** Tells the module (from API 2.5, when it listens) the physical device state. */
    void notifyDeviceStateChange(uint64_t deviceState);
    /** Static characteristics of a physical camera (id of cameraCount or more); the buffer
     * stays the wrapper's. 0, BAD_VALUE, NO_INIT, NO_MEMORY or the module's failure. */
    int getPhysicalCameraInfo(int physicalCameraId, camera_metadata_t** physicalInfo)
        EXCLUDES(infoCacheLock);

    /** True when the characteristics describe a logical multi-camera; its physical camera
     * ids are then added to *physicalCameraIds (which is not cleared). */
    static bool isLogicalMultiCamera(const CameraMetadata& metadata,
                                     std::unordered_set<std::string>* physicalCameraIds);

    /** Drops the camera, and the physical cameras it lists, from the caches. */
    void removeCamera(int cameraId) EXCLUDES(infoCacheLock);

    /** Maps a module open failure to the few codes callers tell apart. */
    static status_t filterOpenErrorCode(status_t err);

    /** The camera's device API version, cached. 0x100 below module API 2.0; a negative
     * status when its information cannot be read or the module is refused (nothing is cached
     * then). */
    int getDeviceVersion(int cameraId);

    /** The module record's fields, unchanged; 0 and null without a record. */
    uint16_t getModuleApiVersion() const;
    const char* getModuleName() const;
    uint16_t getHalApiVersion() const;
    const char* getModuleAuthor() const;
    void* getDso();

private:
    /** Completes the characteristics of a device older than API 3.4 with derived entries and
     * lists them in the available-keys entries. OK, or the first failed update's status
     * (every step still runs). */
    static status_t deriveCameraCharacteristicsKeys(uint32_t deviceVersion, CameraMetadata& chars);
    /** Replaces the int32 list under keyTag with its values followed by appendKeys. */
    static status_t appendAvailableKeys(CameraMetadata& chars, int32_t keyTag,
                                        const Vector<int32_t>& appendKeys);

    camera_module_t* halModule;
    int cameraCount;
    KeyedVector<int, camera_info_t> cachedCameraInfo GUARDED_BY(infoCacheLock);
    // Changed by getDeviceVersion and removeCamera only, which callers serialise.
    KeyedVector<int, int> cachedDeviceVersions;
    KeyedVector<int, camera_metadata_t*> cachedPhysicalCharacteristics GUARDED_BY(infoCacheLock);
    Mutex infoCacheLock;
};

}  // namespace android::hardware::camera::common::helper
