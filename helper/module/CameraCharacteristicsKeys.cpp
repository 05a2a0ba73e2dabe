// SPDX-License-Identifier: Apache-2.0
// CameraModule::deriveCameraCharacteristicsKeys and its helper
// appendAvailableKeys: completes the static characteristics of devices older
// than API 3.4 with the entries newer framework code expects, derived from
// what the device lists. Members of CameraModule (CameraModule.h declares
// them), in a file of their own because they are a table of derivation rules
// about metadata keys, not module wrapping; CameraModule.cpp calls them once
// per camera when getCameraInfo first caches the camera's characteristics.
#include <utils/Vector.h>

#include "helper/module/CameraModule.h"
#include "helper/module/ScopedCameraTrace.h"

namespace android::hardware::camera::common::helper {
namespace {

// Enumerated values of the entries read and written here.
constexpr uint8_t kControlModeOff = 0;
constexpr uint8_t kControlModeAuto = 1;
constexpr uint8_t kControlModeUseSceneMode = 2;
constexpr uint8_t kSceneModeDisabled = 0;
constexpr uint8_t kModeOff = 0;  // AE, AF and AWB modes alike
constexpr uint8_t kLockAvailable = 1;
constexpr uint8_t kShadingModeOff = 0;
constexpr uint8_t kShadingModeFast = 1;
constexpr uint8_t kShadingModeHighQuality = 2;
constexpr uint8_t kLensShadingMapModeOff = 0;
constexpr uint8_t kLensShadingMapModeOn = 1;
constexpr int32_t kStreamConfigurationOutput = 0;
constexpr int32_t kMaxHighSpeedBatchSize = 1;
constexpr int32_t kDefaultBoost = 100;

// Keeps the first failed status of a run of updates.
class FirstFailure {
public:
    void note(status_t res) {
        if (status == OK) {
            status = res;
        }
    }
    status_t get() const { return status; }

private:
    status_t status = OK;
};

bool containsByte(const camera_metadata_entry_t& entry, uint8_t value) {
    for (size_t i = 0; i < entry.count; ++i) {
        if (entry.data.u8[i] == value) {
            return true;
        }
    }
    return false;
}

bool containsInt32(const camera_metadata_entry_t& entry, int32_t value) {
    for (size_t i = 0; i < entry.count; ++i) {
        if (entry.data.i32[i] == value) {
            return true;
        }
    }
    return false;
}

// AUTO always; USE_SCENE_MODE when a real scene mode is listed; OFF when AE, AF and AWB can
// all be switched off.
Vector<uint8_t> deriveControlModes(CameraMetadata& chars) {
    Vector<uint8_t> modes;
    modes.add(kControlModeAuto);
    camera_metadata_entry_t scenes = chars.find(ANDROID_CONTROL_AVAILABLE_SCENE_MODES);
    if (scenes.count > 1 || (scenes.count == 1 && scenes.data.u8[0] != kSceneModeDisabled)) {
        modes.add(kControlModeUseSceneMode);
    }
    bool manualAe = containsByte(chars.find(ANDROID_CONTROL_AE_AVAILABLE_MODES), kModeOff);
    bool manualAf = containsByte(chars.find(ANDROID_CONTROL_AF_AVAILABLE_MODES), kModeOff);
    bool manualAwb = containsByte(chars.find(ANDROID_CONTROL_AWB_AVAILABLE_MODES), kModeOff);
    if (manualAwb && manualAe && manualAf) {
        modes.add(kControlModeOff);
    }
    return modes;
}

// Each (width, height, min fps, max fps) group gains a maximum batch size; an incomplete
// trailing group is dropped.
void deriveHighSpeedConfigurations(CameraMetadata& chars, FirstFailure& failure) {
    camera_metadata_entry_t configs =
        chars.find(ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS);
    if (configs.count == 0) {
        return;
    }
    Vector<int32_t> rebuilt;
    rebuilt.setCapacity(configs.count / 4 * 5);
    for (size_t i = 0; i + 4 <= configs.count; i += 4) {
        rebuilt.appendArray(configs.data.i32 + i, 4);
        rebuilt.add(kMaxHighSpeedBatchSize);
    }
    failure.note(chars.update(ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS, rebuilt));
}

// Device API 3.0 to 3.2: locks, control modes, shading modes and high speed batch sizes.
void deriveControlAndShadingKeys(CameraMetadata& chars, Vector<int32_t>& charKeys,
                                 FirstFailure& failure) {
    failure.note(chars.update(ANDROID_CONTROL_AE_LOCK_AVAILABLE, &kLockAvailable, 1));
    failure.note(chars.update(ANDROID_CONTROL_AWB_LOCK_AVAILABLE, &kLockAvailable, 1));
    failure.note(chars.update(ANDROID_CONTROL_AVAILABLE_MODES, deriveControlModes(chars)));

    bool lensShadingSupported =
        containsInt32(chars.find(ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS), ANDROID_SHADING_MODE);
    Vector<uint8_t> shadingModes;
    shadingModes.add(kShadingModeFast);
    shadingModes.add(kShadingModeHighQuality);
    Vector<uint8_t> mapModes;
    mapModes.add(kLensShadingMapModeOff);
    if (lensShadingSupported) {
        shadingModes.add(kShadingModeOff);
        mapModes.add(kLensShadingMapModeOn);
    }
    failure.note(chars.update(ANDROID_SHADING_AVAILABLE_MODES, shadingModes));
    failure.note(chars.update(ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES, mapModes));

    charKeys.add(ANDROID_CONTROL_AE_LOCK_AVAILABLE);
    charKeys.add(ANDROID_CONTROL_AWB_LOCK_AVAILABLE);
    charKeys.add(ANDROID_CONTROL_AVAILABLE_MODES);
    charKeys.add(ANDROID_SHADING_AVAILABLE_MODES);
    charKeys.add(ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES);

    deriveHighSpeedConfigurations(chars, failure);
}

// Device API 3.0 to 3.3: the opaque raw sizes and the post-raw sensitivity boost range of
// devices with raw outputs, when the device does not list them itself.
void deriveRawKeys(CameraMetadata& chars, Vector<int32_t>& charKeys, Vector<int32_t>& requestKeys,
                   Vector<int32_t>& resultKeys, FirstFailure& failure) {
    camera_metadata_entry_t configs = chars.find(ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS);
    if (configs.count == 0) {
        return;
    }
    bool rawOpaqueSupported = false;
    bool rawSupported = false;
    Vector<int32_t> rawOpaqueSizes;
    for (size_t i = 0; i + 4 <= configs.count; i += 4) {
        int32_t format = configs.data.i32[i];
        int32_t width = configs.data.i32[i + 1];
        int32_t height = configs.data.i32[i + 2];
        int32_t direction = configs.data.i32[i + 3];
        if (direction != kStreamConfigurationOutput) {
            continue;
        }
        if (format == HAL_PIXEL_FORMAT_RAW_OPAQUE) {
            rawOpaqueSupported = true;
            rawSupported = true;
            // Two bytes a pixel; the 32-bit product wraps as the entry's type does.
            uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 2u;
            rawOpaqueSizes.add(width);
            rawOpaqueSizes.add(height);
            rawOpaqueSizes.add(static_cast<int32_t>(bytes));
        } else if (format == HAL_PIXEL_FORMAT_RAW16 || format == HAL_PIXEL_FORMAT_RAW10 ||
                   format == HAL_PIXEL_FORMAT_RAW12) {
            rawSupported = true;
        }
    }

    if (rawOpaqueSupported && chars.find(ANDROID_SENSOR_OPAQUE_RAW_SIZE).count == 0) {
        failure.note(chars.update(ANDROID_SENSOR_OPAQUE_RAW_SIZE, rawOpaqueSizes));
        charKeys.add(ANDROID_SENSOR_OPAQUE_RAW_SIZE);
    }

    if (rawSupported && chars.find(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE).count == 0) {
        const int32_t range[2] = {kDefaultBoost, kDefaultBoost};
        failure.note(chars.update(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE, range, 2));
        charKeys.add(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE);
        requestKeys.add(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST);
        resultKeys.add(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST);
    }
}

}  // namespace

status_t CameraModule::deriveCameraCharacteristicsKeys(uint32_t deviceVersion,
                                                       CameraMetadata& chars) {
    ScopedCameraTrace trace("deriveCameraCharacteristicsKeys");
    FirstFailure failure;
    Vector<int32_t> derivedCharKeys;
    Vector<int32_t> derivedRequestKeys;
    Vector<int32_t> derivedResultKeys;

    if (deviceVersion < CAMERA_DEVICE_API_VERSION_3_3) {
        deriveControlAndShadingKeys(chars, derivedCharKeys, failure);
    }
    if (deviceVersion < CAMERA_DEVICE_API_VERSION_3_4) {
        deriveRawKeys(chars, derivedCharKeys, derivedRequestKeys, derivedResultKeys, failure);
    }

    if (!derivedCharKeys.isEmpty()) {
        failure.note(appendAvailableKeys(chars, ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS,
                                         derivedCharKeys));
    }
    if (!derivedRequestKeys.isEmpty()) {
        failure.note(
            appendAvailableKeys(chars, ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, derivedRequestKeys));
    }
    if (!derivedResultKeys.isEmpty()) {
        failure.note(
            appendAvailableKeys(chars, ANDROID_REQUEST_AVAILABLE_RESULT_KEYS, derivedResultKeys));
    }
    return failure.get();
}

status_t CameraModule::appendAvailableKeys(CameraMetadata& chars, int32_t keyTag,
                                           const Vector<int32_t>& appendKeys) {
    camera_metadata_entry_t current = chars.find(static_cast<uint32_t>(keyTag));
    Vector<int32_t> keys;
    keys.setCapacity(current.count + appendKeys.size());
    if (current.count > 0) {
        keys.appendArray(current.data.i32, current.count);
    }
    keys.appendVector(appendKeys);
    return chars.update(static_cast<uint32_t>(keyTag), keys);
}

}  // namespace android::hardware::camera::common::helper
