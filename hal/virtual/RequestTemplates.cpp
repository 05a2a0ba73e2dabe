// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/RequestTemplates.h"

#include <algorithm>

#include "hal/virtual/VirtualVendorTags.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::hal::virtualcamera {

namespace {

// Holds just the controls that differ from template to template; buildRequestTemplate sets the
// rest to the same values for each type.
struct TemplateChoice {
    uint8_t intent;
    uint8_t controlMode;
    uint8_t aeMode;
    uint8_t afMode;  // for a camera with auto focus; fixed focus is always OFF
    uint8_t awbMode;
    // Lower end of the target frame rate range, whose upper end is fixed at 30: a 15 here gives
    // {15, 30}, letting the rate fall, while the 30 of the video templates gives the constant
    // range {30, 30}.
    int32_t minFps;
};

// The choices of each template, indexed by template type minus one.
constexpr TemplateChoice kTemplateChoices[] = {
    {ANDROID_CONTROL_CAPTURE_INTENT_PREVIEW, ANDROID_CONTROL_MODE_AUTO, ANDROID_CONTROL_AE_MODE_ON,
     ANDROID_CONTROL_AF_MODE_CONTINUOUS_PICTURE, ANDROID_CONTROL_AWB_MODE_AUTO, 15},
    {ANDROID_CONTROL_CAPTURE_INTENT_STILL_CAPTURE, ANDROID_CONTROL_MODE_AUTO,
     ANDROID_CONTROL_AE_MODE_ON, ANDROID_CONTROL_AF_MODE_AUTO, ANDROID_CONTROL_AWB_MODE_AUTO, 15},
    {ANDROID_CONTROL_CAPTURE_INTENT_VIDEO_RECORD, ANDROID_CONTROL_MODE_AUTO,
     ANDROID_CONTROL_AE_MODE_ON, ANDROID_CONTROL_AF_MODE_CONTINUOUS_VIDEO,
     ANDROID_CONTROL_AWB_MODE_AUTO, 30},
    {ANDROID_CONTROL_CAPTURE_INTENT_VIDEO_SNAPSHOT, ANDROID_CONTROL_MODE_AUTO,
     ANDROID_CONTROL_AE_MODE_ON, ANDROID_CONTROL_AF_MODE_CONTINUOUS_VIDEO,
     ANDROID_CONTROL_AWB_MODE_AUTO, 30},
    {ANDROID_CONTROL_CAPTURE_INTENT_ZERO_SHUTTER_LAG, ANDROID_CONTROL_MODE_AUTO,
     ANDROID_CONTROL_AE_MODE_ON, ANDROID_CONTROL_AF_MODE_CONTINUOUS_PICTURE,
     ANDROID_CONTROL_AWB_MODE_AUTO, 15},
    {ANDROID_CONTROL_CAPTURE_INTENT_MANUAL, ANDROID_CONTROL_MODE_OFF, ANDROID_CONTROL_AE_MODE_OFF,
     ANDROID_CONTROL_AF_MODE_OFF, ANDROID_CONTROL_AWB_MODE_OFF, 15},
};
// Rows are found by position, so a missing or extra one must stop the build. The check covers only
// the number of rows, not their order: a new row has to sit at its template's own position.
static_assert(sizeof(kTemplateChoices) / sizeof(kTemplateChoices[0]) ==
                  CAMERA3_TEMPLATE_MANUAL - CAMERA3_TEMPLATE_PREVIEW + 1,
              "one choice per standard template");

// The standard controls every template sets, in the order the metadata table has them.
const int32_t kTemplateKeys[] = {
    ANDROID_CONTROL_MODE,
    ANDROID_CONTROL_CAPTURE_INTENT,
    ANDROID_CONTROL_AE_MODE,
    ANDROID_CONTROL_AE_LOCK,
    ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER,
    ANDROID_CONTROL_AE_TARGET_FPS_RANGE,
    ANDROID_CONTROL_AE_EXPOSURE_COMPENSATION,
    ANDROID_CONTROL_AE_ANTIBANDING_MODE,
    ANDROID_CONTROL_AF_MODE,
    ANDROID_CONTROL_AF_TRIGGER,
    ANDROID_CONTROL_AWB_MODE,
    ANDROID_CONTROL_AWB_LOCK,
    ANDROID_CONTROL_SCENE_MODE,
    ANDROID_CONTROL_EFFECT_MODE,
    ANDROID_FLASH_MODE,
    ANDROID_JPEG_ORIENTATION,
    ANDROID_JPEG_QUALITY,
    ANDROID_JPEG_THUMBNAIL_SIZE,
    ANDROID_SENSOR_EXPOSURE_TIME,
    ANDROID_SENSOR_FRAME_DURATION,
    ANDROID_SENSOR_SENSITIVITY,
    ANDROID_SENSOR_TEST_PATTERN_MODE,
};

// What only results carry, beyond the echoed controls.
const int32_t kResultOnlyKeys[] = {
    ANDROID_CONTROL_AE_STATE,
    ANDROID_CONTROL_AF_STATE,
    ANDROID_CONTROL_AWB_STATE,
    ANDROID_FLASH_STATE,
    ANDROID_LENS_STATE,
    ANDROID_REQUEST_FRAME_COUNT,
    ANDROID_REQUEST_PIPELINE_DEPTH,
    ANDROID_SENSOR_TIMESTAMP,
    ANDROID_SENSOR_ROLLING_SHUTTER_SKEW,
};

}  // namespace

// Returns an owned buffer, or nullptr both for a type outside the standard templates and when the
// buffer cannot be allocated. The type check must come before the table lookup, which has no
// bounds check of its own.
MetadataPtr buildRequestTemplate(const CameraProfile& profile, int type) {
    if (type < CAMERA3_TEMPLATE_PREVIEW || type > CAMERA3_TEMPLATE_MANUAL) {
        return nullptr;
    }
    // Preview is type 1 and lands on row 0; still capture is type 2 and lands on row 1, with plain
    // auto focus and a minimum of 15 frames per second.
    const TemplateChoice& choice = kTemplateChoices[type - CAMERA3_TEMPLATE_PREVIEW];
    // The order of the set calls does not matter, since the builder keeps entries by tag. A set
    // that fails leaves its tag out of the template and does not stop the rest, so a control added
    // here should also go into kTemplateKeys to be advertised.
    MetadataBuilder settings;
    settings.set<uint8_t>(ANDROID_CONTROL_MODE, {choice.controlMode});
    settings.set<uint8_t>(ANDROID_CONTROL_CAPTURE_INTENT, {choice.intent});
    settings.set<uint8_t>(ANDROID_CONTROL_AE_MODE, {choice.aeMode});
    settings.set<uint8_t>(ANDROID_CONTROL_AE_LOCK, {ANDROID_CONTROL_AE_LOCK_OFF});
    settings.set<uint8_t>(ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER,
                          {ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_IDLE});
    settings.set<int32_t>(ANDROID_CONTROL_AE_TARGET_FPS_RANGE, {choice.minFps, 30});
    settings.set<int32_t>(ANDROID_CONTROL_AE_EXPOSURE_COMPENSATION, {0});
    settings.set<uint8_t>(ANDROID_CONTROL_AE_ANTIBANDING_MODE,
                          {ANDROID_CONTROL_AE_ANTIBANDING_MODE_AUTO});
    // The braces around the constant keep both arms of the conditional uint8_t. With the bare enum
    // value the result would be an int, which a braced list of uint8_t rejects as narrowing.
    settings.set<uint8_t>(
        ANDROID_CONTROL_AF_MODE,
        {profile.autoFocus ? choice.afMode : uint8_t{ANDROID_CONTROL_AF_MODE_OFF}});
    settings.set<uint8_t>(ANDROID_CONTROL_AF_TRIGGER, {ANDROID_CONTROL_AF_TRIGGER_IDLE});
    settings.set<uint8_t>(ANDROID_CONTROL_AWB_MODE, {choice.awbMode});
    settings.set<uint8_t>(ANDROID_CONTROL_AWB_LOCK, {ANDROID_CONTROL_AWB_LOCK_OFF});
    settings.set<uint8_t>(ANDROID_CONTROL_SCENE_MODE, {ANDROID_CONTROL_SCENE_MODE_DISABLED});
    settings.set<uint8_t>(ANDROID_CONTROL_EFFECT_MODE, {ANDROID_CONTROL_EFFECT_MODE_OFF});
    settings.set<uint8_t>(ANDROID_FLASH_MODE, {ANDROID_FLASH_MODE_OFF});
    settings.set<int32_t>(ANDROID_JPEG_ORIENTATION, {0});
    settings.set<uint8_t>(ANDROID_JPEG_QUALITY, {kDefaultJpegQuality});
    // A size of 0 x 0 is the Android convention for a JPEG without a thumbnail.
    settings.set<int32_t>(ANDROID_JPEG_THUMBNAIL_SIZE, {0, 0});
    // By the Android metadata rules, exposure time, frame duration and sensitivity take effect
    // when auto exposure is off, as in the manual template; the other templates carry them as
    // starting values.
    settings.set<int64_t>(ANDROID_SENSOR_EXPOSURE_TIME, {kDefaultExposureNs});
    settings.set<int64_t>(ANDROID_SENSOR_FRAME_DURATION, {kDefaultFrameDurationNs});
    settings.set<int32_t>(ANDROID_SENSOR_SENSITIVITY, {kDefaultSensitivity});
    settings.set<uint8_t>(ANDROID_SENSOR_TEST_PATTERN_MODE, {ANDROID_SENSOR_TEST_PATTERN_MODE_OFF});
    // Known only once the vendor tags are registered; a template without it runs at the
    // default rate all the same.
    settings.set<int32_t>(kTagSensorFrameRate, {kDefaultFrameRate});
    return settings.build();
}

// The profile is unnamed because the list is the same for every camera. Keys come out as template
// controls, request id, then vendor tags in table order, without a final sort.
std::vector<int32_t> availableRequestKeys(const CameraProfile&) {
    std::vector<int32_t> keys(std::begin(kTemplateKeys), std::end(kTemplateKeys));
    keys.push_back(ANDROID_REQUEST_ID);
    for (size_t i = 0; i < kVendorTagCount; ++i) {
        // These two are readings that availableResultKeys lists instead. Any other tag in the
        // vendor table becomes a request key by itself, so a new result-only tag needs its own
        // exclusion here.
        if (kVendorTags[i].tag != kTagSensorTemperature &&
            kVendorTags[i].tag != kTagSensorFrameCounter) {
            keys.push_back(static_cast<int32_t>(kVendorTags[i].tag));
        }
    }
    return keys;
}

// Starts from the same template controls as the request list, because results echo them, then adds
// the state and the readings that only a result has.
std::vector<int32_t> availableResultKeys(const CameraProfile& profile) {
    std::vector<int32_t> keys(std::begin(kTemplateKeys), std::end(kTemplateKeys));
    keys.push_back(ANDROID_REQUEST_ID);
    keys.insert(keys.end(), std::begin(kResultOnlyKeys), std::end(kResultOnlyKeys));
    // Only a logical camera has physical cameras to choose between, so other cameras do not list
    // this key.
    if (profile.isLogical()) {
        keys.push_back(ANDROID_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID);
    }
    keys.push_back(static_cast<int32_t>(kTagSensorTemperature));
    keys.push_back(static_cast<int32_t>(kTagSensorFrameCounter));
    // The frame rate is the one vendor control listed for results; the fault tags are request keys
    // only.
    keys.push_back(static_cast<int32_t>(kTagSensorFrameRate));
    // Tags are unsigned, but the list holds them as int32_t. Vendor tags start at 0x80000000,
    // which is negative as an int32_t, so a plain sort would put them ahead of the standard tags.
    // Comparing as uint32_t puts them last, the same order MetadataBuilder::tags gives.
    std::sort(keys.begin(), keys.end(), [](int32_t a, int32_t b) {
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
    });
    return keys;
}

}  // namespace camdev34::hal::virtualcamera
