// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/ResultMetadata.h"

#include "hal/virtual/RequestTemplates.h"
#include "hal/virtual/StaticCharacteristics.h"
#include "hal/virtual/VirtualVendorTags.h"

namespace camdev34::hal::virtualcamera {

namespace {

// The first value of an entry of type T, or fallback when the entry is absent, empty or of
// another type.
template <typename T>
T valueOr(const camera_metadata_t* settings, uint32_t tag, T fallback) {
    // Zero-filled so that no stray count or pointer is left in the entry.
    camera_metadata_ro_entry_t entry{};
    // The type is compared before the cast below, so an entry stored as int32 under a tag read as
    // a byte gives the fallback instead of misread data. The count is tested too, since element 0
    // of an empty entry must not be read.
    if (find_camera_metadata_ro_entry(settings, tag, &entry) != 0 ||
        entry.type != metadataTypeOf<T>() || entry.count == 0) {
        return fallback;
    }
    return reinterpret_cast<const T*>(entry.data.u8)[0];
}

// The mode, lock and trigger controls read here are byte enums. The fallback a caller passes
// decides how a missing control is treated.
uint8_t byteOr(const camera_metadata_t* settings, uint32_t tag, uint8_t fallback) {
    return valueOr<uint8_t>(settings, tag, fallback);
}

// The order of the tests is the precedence: AE off beats a precapture trigger, and the trigger
// beats the lock. Settings with AE on, trigger START and lock ON therefore report PRECAPTURE, not
// LOCKED. The state depends on this request alone; nothing is carried over from earlier frames. A
// missing mode counts as ON.
uint8_t aeState(const camera_metadata_t* settings) {
    if (byteOr(settings, ANDROID_CONTROL_AE_MODE, ANDROID_CONTROL_AE_MODE_ON) ==
        ANDROID_CONTROL_AE_MODE_OFF) {
        return ANDROID_CONTROL_AE_STATE_INACTIVE;
    }
    if (byteOr(settings, ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, 0) ==
        ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_START) {
        return ANDROID_CONTROL_AE_STATE_PRECAPTURE;
    }
    if (byteOr(settings, ANDROID_CONTROL_AE_LOCK, 0) == ANDROID_CONTROL_AE_LOCK_ON) {
        return ANDROID_CONTROL_AE_STATE_LOCKED;
    }
    return ANDROID_CONTROL_AE_STATE_CONVERGED;
}

// A missing mode counts as OFF and ends as INACTIVE. The continuous modes report focus without
// looking at the trigger; only AUTO and MACRO depend on it, and only on the trigger in this very
// request.
uint8_t afState(const camera_metadata_t* settings) {
    switch (byteOr(settings, ANDROID_CONTROL_AF_MODE, ANDROID_CONTROL_AF_MODE_OFF)) {
        case ANDROID_CONTROL_AF_MODE_CONTINUOUS_PICTURE:
        case ANDROID_CONTROL_AF_MODE_CONTINUOUS_VIDEO:
            return ANDROID_CONTROL_AF_STATE_PASSIVE_FOCUSED;
        case ANDROID_CONTROL_AF_MODE_AUTO:
        case ANDROID_CONTROL_AF_MODE_MACRO:
            // The virtual lens focuses at once when asked to.
            return byteOr(settings, ANDROID_CONTROL_AF_TRIGGER, 0) ==
                           ANDROID_CONTROL_AF_TRIGGER_START
                       ? ANDROID_CONTROL_AF_STATE_FOCUSED_LOCKED
                       : ANDROID_CONTROL_AF_STATE_INACTIVE;
        default:
            return ANDROID_CONTROL_AF_STATE_INACTIVE;
    }
}

// The lock matters only in AUTO mode. A fixed mode such as DAYLIGHT reports INACTIVE even when the
// request also sets the lock.
uint8_t awbState(const camera_metadata_t* settings) {
    if (byteOr(settings, ANDROID_CONTROL_AWB_MODE, ANDROID_CONTROL_AWB_MODE_AUTO) !=
        ANDROID_CONTROL_AWB_MODE_AUTO) {
        return ANDROID_CONTROL_AWB_STATE_INACTIVE;
    }
    return byteOr(settings, ANDROID_CONTROL_AWB_LOCK, 0) == ANDROID_CONTROL_AWB_LOCK_ON
               ? ANDROID_CONTROL_AWB_STATE_LOCKED
               : ANDROID_CONTROL_AWB_STATE_CONVERGED;
}

// Exposure and sensitivity are the request's under manual exposure, the defaults under AE.
void addExposure(const camera_metadata_t* settings, const FrameFacts& facts,
                 MetadataBuilder* result) {
    // Uses the same default mode as aeState, so the exposure values agree with the AE state sent
    // in the first partial. With AE on, a request asking for 20 ms is still reported as 10 ms.
    const bool manual = byteOr(settings, ANDROID_CONTROL_AE_MODE, ANDROID_CONTROL_AE_MODE_ON) ==
                        ANDROID_CONTROL_AE_MODE_OFF;
    const int64_t exposure =
        manual ? valueOr<int64_t>(settings, ANDROID_SENSOR_EXPOSURE_TIME, kDefaultExposureNs)
               : kDefaultExposureNs;
    const int32_t sensitivity =
        manual ? valueOr<int32_t>(settings, ANDROID_SENSOR_SENSITIVITY, kDefaultSensitivity)
               : kDefaultSensitivity;
    // The tag holds signed 64-bit values, hence the cast from the unsigned timestamp.
    result->set<int64_t>(ANDROID_SENSOR_TIMESTAMP, {static_cast<int64_t>(facts.timestamp)});
    result->set<int64_t>(ANDROID_SENSOR_EXPOSURE_TIME, {exposure});
    result->set<int32_t>(ANDROID_SENSOR_SENSITIVITY, {sensitivity});
    // The duration is the one measured for the frame, even when a manual request asks for another.
    result->set<int64_t>(ANDROID_SENSOR_FRAME_DURATION, {facts.frameDurationNs});
}

// Faults belong to the request that carried them: no result echoes one.
void eraseFaults(MetadataBuilder* result) {
    // Relies on the fault tags being consecutive, with kTagFaultEnd one past the last. A new fault
    // tag has to lie inside this range to be kept out of results.
    for (uint32_t tag = kTagFaultDropBuffer; tag < kTagFaultEnd; ++tag) {
        result->erase(tag);
    }
}

}  // namespace

// For camera 1 at frame 25, 25 % 20 is 5, giving 38 + 1 + 0.5 = 39.5. The camera id shifts the
// whole curve, so cameras reporting the same frame differ by whole degrees.
float ResultMetadata::temperature(int cameraId, int64_t frameCounter) {
    // Warms up by a tenth of a degree a frame over twenty frames, then starts again.
    return 38.0f + static_cast<float>(cameraId) + 0.1f * static_cast<float>(frameCounter % 20);
}

MetadataPtr ResultMetadata::firstPartial(const CaptureRequest& request) {
    const camera_metadata_t* settings = request.settings.get();
    MetadataBuilder result;
    result.set<uint8_t>(ANDROID_CONTROL_AE_STATE, {aeState(settings)});
    result.set<uint8_t>(ANDROID_CONTROL_AF_STATE, {afState(settings)});
    result.set<uint8_t>(ANDROID_CONTROL_AWB_STATE, {awbState(settings)});
    return result.build();
}

MetadataPtr ResultMetadata::finalPartial(const CameraProfile& profile,
                                         const CaptureRequest& request, const FrameFacts& facts) {
    const camera_metadata_t* settings = request.settings.get();
    MetadataBuilder result;
    // The echo goes in first, so that the erasures and the values set below act on top of what the
    // client sent.
    result.merge(settings);
    // Faults belong to the request that carried them, and 3A states to the first partial.
    eraseFaults(&result);
    result.erase(ANDROID_CONTROL_AE_STATE);
    result.erase(ANDROID_CONTROL_AF_STATE);
    result.erase(ANDROID_CONTROL_AWB_STATE);
    addExposure(settings, facts, &result);
    // This is the framework's number for the request, narrowed to the tag's 32 bits. The vendor
    // frame counter below is a separate count, kept since the camera was opened.
    result.set<int32_t>(ANDROID_REQUEST_FRAME_COUNT, {static_cast<int32_t>(request.frameNumber)});
    result.set<int32_t>(ANDROID_REQUEST_PIPELINE_DEPTH, {kPipelineDepth});
    // Integer division: a frame of 33,333,333 ns reports a skew of 8,333,333 ns.
    result.set<int64_t>(ANDROID_SENSOR_ROLLING_SHUTTER_SKEW, {facts.frameDurationNs / 4});
    result.set<uint8_t>(ANDROID_FLASH_STATE,
                        {profile.hasFlash ? uint8_t{ANDROID_FLASH_STATE_READY}
                                          : uint8_t{ANDROID_FLASH_STATE_UNAVAILABLE}});
    result.set<uint8_t>(ANDROID_LENS_STATE, {ANDROID_LENS_STATE_STATIONARY});
    if (profile.isLogical()) {
        // The first physical camera the request streams from leads; the wide one otherwise.
        std::string active = std::to_string(profile.physicalIds.front());
        // The order of the outputs decides. With outputs naming "", "3" and "2", the active camera
        // is "3".
        for (const OutputBuffer& output : request.outputs) {
            if (!output.physicalId.empty()) {
                active = output.physicalId;
                break;
            }
        }
        std::vector<uint8_t> text(active.begin(), active.end());
        // The tag is a byte array holding C text, so the terminating zero has to be stored as
        // well.
        text.push_back(0);
        result.set(ANDROID_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, text);
    }
    result.set<float>(kTagSensorTemperature, {temperature(profile.id, facts.frameCounter)});
    result.set<int64_t>(kTagSensorFrameCounter, {facts.frameCounter});
    result.set<int32_t>(kTagSensorFrameRate, {request.frameRate});
    return result.build();
}

MetadataPtr ResultMetadata::physicalResult(const CaptureRequest& request, const std::string& id,
                                           const FrameFacts& facts) {
    MetadataBuilder result;
    const camera_metadata_t* settings = request.settings.get();
    // When no entry matches the id, nothing is echoed and the request's main settings decide the
    // exposure.
    for (const auto& [physicalId, physicalSettings] : request.physicalSettings) {
        if (physicalId == id) {
            result.merge(physicalSettings.get());
            // Switching the pointer as well makes addExposure follow this camera's own AE mode,
            // exposure and sensitivity.
            settings = physicalSettings.get();
        }
    }
    eraseFaults(&result);
    addExposure(settings, facts, &result);
    const CameraProfile* profile = findCameraProfile(id.c_str());
    // An id without a profile gets the temperature of camera 0.
    result.set<float>(kTagSensorTemperature,
                      {temperature(profile != nullptr ? profile->id : 0, facts.frameCounter)});
    return result.build();
}

}  // namespace camdev34::hal::virtualcamera
