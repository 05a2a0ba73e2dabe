// SPDX-License-Identifier: Apache-2.0
#include "hal/virtual/StaticCharacteristics.h"

#include <mutex>

#include "hal/virtual/RequestTemplates.h"
#include "helper/module/legacy_camera_hal.h"

namespace camdev34::hal::virtualcamera {

namespace {

// Fills three flat lists in step, four values per output size: format, width, height and then the
// direction, the minimum duration or the stall. A 640 x 480 output thus adds {format, 640, 480,
// OUTPUT}, {format, 640, 480, 33333333} and a matching stall entry. An output missing from one
// list would leave clients without its timing.
void addStreamConfigurations(const CameraProfile& profile, MetadataBuilder* chars) {
    std::vector<int32_t> configurations;
    std::vector<int64_t> durations;
    std::vector<int64_t> stalls;
    for (const StreamSize& size : profile.outputs) {
        const int32_t width = static_cast<int32_t>(size.width);
        const int32_t height = static_cast<int32_t>(size.height);
        configurations.insert(
            configurations.end(),
            {size.format, width, height, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT});
        durations.insert(durations.end(), {size.format, width, height, kMinFrameDurationNs});
        // Only BLOB outputs stall. The others still get an entry with 0, so that each size is
        // covered.
        stalls.insert(stalls.end(), {size.format, width, height,
                                     size.format == HAL_PIXEL_FORMAT_BLOB ? kJpegStallNs : 0});
    }
    chars->set(ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, configurations);
    chars->set(ANDROID_SCALER_AVAILABLE_MIN_FRAME_DURATIONS, durations);
    chars->set(ANDROID_SCALER_AVAILABLE_STALL_DURATIONS, stalls);
    // The tag is left out, not written empty, when there are no such configurations.
    // addRequestInfo tests the same list before it claims the high-speed capability, so the two
    // appear together or not at all. Each configuration takes five integers.
    if (!profile.highSpeed.empty()) {
        std::vector<int32_t> highSpeed;
        for (const HighSpeedConfiguration& c : profile.highSpeed) {
            highSpeed.insert(highSpeed.end(),
                             {static_cast<int32_t>(c.width), static_cast<int32_t>(c.height),
                              c.fpsMin, c.fpsMax, c.batchSizeMax});
        }
        chars->set(ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS, highSpeed);
    }
}

void addControls(const CameraProfile& profile, MetadataBuilder* chars) {
    // Auto flash is listed only for a camera with a flash unit, in line with
    // ANDROID_FLASH_INFO_AVAILABLE in addLensAndFlash.
    chars->set<uint8_t>(
        ANDROID_CONTROL_AE_AVAILABLE_MODES,
        profile.hasFlash
            ? std::vector<uint8_t>{ANDROID_CONTROL_AE_MODE_OFF, ANDROID_CONTROL_AE_MODE_ON,
                                   ANDROID_CONTROL_AE_MODE_ON_AUTO_FLASH}
            : std::vector<uint8_t>{ANDROID_CONTROL_AE_MODE_OFF, ANDROID_CONTROL_AE_MODE_ON});
    // A fixed-focus camera can list nothing but OFF. addLensAndFlash takes its minimum focus
    // distance from the same flag, so both describe the same lens.
    chars->set<uint8_t>(
        ANDROID_CONTROL_AF_AVAILABLE_MODES,
        profile.autoFocus
            ? std::vector<uint8_t>{ANDROID_CONTROL_AF_MODE_OFF, ANDROID_CONTROL_AF_MODE_AUTO,
                                   ANDROID_CONTROL_AF_MODE_CONTINUOUS_VIDEO,
                                   ANDROID_CONTROL_AF_MODE_CONTINUOUS_PICTURE}
            : std::vector<uint8_t>{ANDROID_CONTROL_AF_MODE_OFF});
    chars->set<uint8_t>(ANDROID_CONTROL_AWB_AVAILABLE_MODES,
                        {ANDROID_CONTROL_AWB_MODE_OFF, ANDROID_CONTROL_AWB_MODE_AUTO,
                         ANDROID_CONTROL_AWB_MODE_INCANDESCENT, ANDROID_CONTROL_AWB_MODE_DAYLIGHT});
    // The front camera offers no scene modes, so a client deriving its control modes sees only
    // AUTO (and OFF) there; the back camera has two.
    chars->set<uint8_t>(ANDROID_CONTROL_AVAILABLE_SCENE_MODES,
                        profile.autoFocus
                            ? std::vector<uint8_t>{ANDROID_CONTROL_SCENE_MODE_FACE_PRIORITY,
                                                   ANDROID_CONTROL_SCENE_MODE_NIGHT}
                            : std::vector<uint8_t>{ANDROID_CONTROL_SCENE_MODE_DISABLED});
    // A list holding only OFF tells clients that the feature does not exist. The tag is still
    // written, because clients expect to find it.
    chars->set<uint8_t>(ANDROID_CONTROL_AVAILABLE_EFFECTS, {ANDROID_CONTROL_EFFECT_MODE_OFF});
    chars->set<uint8_t>(ANDROID_CONTROL_AVAILABLE_VIDEO_STABILIZATION_MODES,
                        {ANDROID_CONTROL_VIDEO_STABILIZATION_MODE_OFF});
    chars->set<uint8_t>(
        ANDROID_CONTROL_AE_AVAILABLE_ANTIBANDING_MODES,
        {ANDROID_CONTROL_AE_ANTIBANDING_MODE_OFF, ANDROID_CONTROL_AE_ANTIBANDING_MODE_AUTO});
    // Pairs of minimum and maximum: a variable 15 to 30 range and a fixed 30. The upper limit
    // matches kMinFrameDurationNs, so raising one calls for raising the other.
    chars->set<int32_t>(ANDROID_CONTROL_AE_AVAILABLE_TARGET_FPS_RANGES, {15, 30, 30, 30});
    // Counted in steps, not in EV. With the step of 1/2 set next, -4 to 4 means -2 EV to +2 EV.
    chars->set<int32_t>(ANDROID_CONTROL_AE_COMPENSATION_RANGE, {-4, 4});
    // The inner braces make one rational, numerator 1 and denominator 2; the outer ones are the
    // list.
    chars->set<camera_metadata_rational_t>(ANDROID_CONTROL_AE_COMPENSATION_STEP, {{1, 2}});
    // No metering regions for AE, AWB or AF, in that order.
    chars->set<int32_t>(ANDROID_CONTROL_MAX_REGIONS, {0, 0, 0});
    if (profile.deviceVersion != CAMERA_DEVICE_API_VERSION_3_2) {
        // A 3.2 device leaves these to its client, which derives them from the lists above.
        chars->set<uint8_t>(ANDROID_CONTROL_AE_LOCK_AVAILABLE,
                            {ANDROID_CONTROL_AE_LOCK_AVAILABLE_TRUE});
        chars->set<uint8_t>(ANDROID_CONTROL_AWB_LOCK_AVAILABLE,
                            {ANDROID_CONTROL_AWB_LOCK_AVAILABLE_TRUE});
        chars->set<uint8_t>(ANDROID_CONTROL_AVAILABLE_MODES,
                            {ANDROID_CONTROL_MODE_OFF, ANDROID_CONTROL_MODE_AUTO,
                             ANDROID_CONTROL_MODE_USE_SCENE_MODE});
    }
}

void addSensor(const CameraProfile& profile, MetadataBuilder* chars) {
    const int32_t width = static_cast<int32_t>(profile.pixelWidth);
    const int32_t height = static_cast<int32_t>(profile.pixelHeight);
    // Left, top, width and height. The active array covers the whole pixel array, and the
    // pre-correction array is identical because no distortion correction crops it.
    chars->set<int32_t>(ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE, {0, 0, width, height});
    chars->set<int32_t>(ANDROID_SENSOR_INFO_PRE_CORRECTION_ACTIVE_ARRAY_SIZE,
                        {0, 0, width, height});
    chars->set<int32_t>(ANDROID_SENSOR_INFO_PIXEL_ARRAY_SIZE, {width, height});
    chars->set<float>(ANDROID_SENSOR_INFO_PHYSICAL_SIZE,
                      {profile.physicalWidthMm, profile.physicalHeightMm});
    // The default sensitivity of 100 in the request templates sits on the lower bound, so raising
    // that bound would put the default out of range.
    chars->set<int32_t>(ANDROID_SENSOR_INFO_SENSITIVITY_RANGE, {100, 1600});
    // From 100 microseconds to 100 ms, in nanoseconds. The default exposure of 10 ms has to stay
    // inside it.
    chars->set<int64_t>(ANDROID_SENSOR_INFO_EXPOSURE_TIME_RANGE, {100'000, 100'000'000});
    chars->set<int64_t>(ANDROID_SENSOR_INFO_MAX_FRAME_DURATION, {1'000'000'000});
    // REALTIME promises timestamps on the CLOCK_BOOTTIME base, which is the clock
    // FrameFacts::timestamp is documented to use. Changing one without the other would break
    // clients that compare frames with other sensors.
    chars->set<uint8_t>(ANDROID_SENSOR_INFO_TIMESTAMP_SOURCE,
                        {ANDROID_SENSOR_INFO_TIMESTAMP_SOURCE_REALTIME});
    chars->set<int32_t>(ANDROID_SENSOR_ORIENTATION, {profile.orientation});
    chars->set<uint8_t>(ANDROID_SENSOR_AVAILABLE_TEST_PATTERN_MODES,
                        {ANDROID_SENSOR_TEST_PATTERN_MODE_OFF});
    // The sensor's colour layout and levels are needed only to interpret RAW samples. The same
    // flag adds the RAW capability and the RAW stream count in addRequestInfo.
    if (profile.raw) {
        chars->set<uint8_t>(ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT,
                            {ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_RGGB});
        chars->set<int32_t>(ANDROID_SENSOR_INFO_WHITE_LEVEL, {kRawWhiteLevel});
        // One black level for each position of the 2 x 2 colour filter, all equal here.
        chars->set<int32_t>(ANDROID_SENSOR_BLACK_LEVEL_PATTERN,
                            {kRawBlackLevel, kRawBlackLevel, kRawBlackLevel, kRawBlackLevel});
    }
}

void addLensAndFlash(const CameraProfile& profile, MetadataBuilder* chars) {
    // Any facing other than front is reported as back. The casts sit inside the branches because
    // the choice is made at run time, and braces do not allow an enum to be narrowed to a byte
    // then.
    chars->set<uint8_t>(ANDROID_LENS_FACING, {profile.facing == CAMERA_FACING_FRONT
                                                  ? uint8_t{ANDROID_LENS_FACING_FRONT}
                                                  : uint8_t{ANDROID_LENS_FACING_BACK}});
    chars->set<float>(ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS, {profile.focalLengthMm});
    chars->set<float>(ANDROID_LENS_INFO_AVAILABLE_APERTURES, {2.0f});
    // In dioptres, so 10 means the lens focuses as near as 10 cm. Zero is the standard way to say
    // that the focus is fixed.
    chars->set<float>(ANDROID_LENS_INFO_MINIMUM_FOCUS_DISTANCE, {profile.autoFocus ? 10.0f : 0.0f});
    chars->set<uint8_t>(ANDROID_FLASH_INFO_AVAILABLE,
                        {profile.hasFlash ? uint8_t{ANDROID_FLASH_INFO_AVAILABLE_TRUE}
                                          : uint8_t{ANDROID_FLASH_INFO_AVAILABLE_FALSE}});
}

// Capabilities are collected first and written once, since several depend on the profile. Each
// optional one goes with the tags that describe it, and a client finding one without the other
// would be misled.
void addRequestInfo(const CameraProfile& profile, MetadataBuilder* chars) {
    std::vector<uint8_t> capabilities = {
        ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE};
    if (profile.raw) {
        capabilities.push_back(ANDROID_REQUEST_AVAILABLE_CAPABILITIES_RAW);
    }
    if (!profile.highSpeed.empty()) {
        capabilities.push_back(ANDROID_REQUEST_AVAILABLE_CAPABILITIES_CONSTRAINED_HIGH_SPEED_VIDEO);
    }
    if (profile.isLogical()) {
        capabilities.push_back(ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA);
        // The ids are stored as text, each ended by a zero byte. Physical ids 2 and 3 would become
        // '2', 0, '3', 0, and a client splits the array at the zeros.
        std::vector<uint8_t> ids;
        for (int id : profile.physicalIds) {
            for (char c : std::to_string(id)) {
                ids.push_back(static_cast<uint8_t>(c));
            }
            ids.push_back(0);
        }
        chars->set(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, ids);
        chars->set<uint8_t>(ANDROID_LOGICAL_MULTI_CAMERA_SENSOR_SYNC_TYPE,
                            {ANDROID_LOGICAL_MULTI_CAMERA_SENSOR_SYNC_TYPE_CALIBRATED});
    }
    chars->set(ANDROID_REQUEST_AVAILABLE_CAPABILITIES, capabilities);
    // Has to match the way results are delivered: ResultMetadata builds a first partial with the
    // 3A states and a final one with the rest.
    chars->set<int32_t>(ANDROID_REQUEST_PARTIAL_RESULT_COUNT, {kPartialResultCount});
    // The same constant is the pipeline depth finalPartial reports, so a result cannot exceed this
    // maximum.
    chars->set<int32_t>(ANDROID_REQUEST_PIPELINE_MAX_DEPTH, {kPipelineDepth});
    // Maximum RAW, processed and stalling streams, in that order: at most three processed outputs
    // and one JPEG, plus one RAW where supported.
    chars->set<int32_t>(ANDROID_REQUEST_MAX_NUM_OUTPUT_STREAMS, {profile.raw ? 1 : 0, 3, 1});
    // Agrees with checkStreamConfiguration, which refuses input streams.
    chars->set<int32_t>(ANDROID_REQUEST_MAX_NUM_INPUT_STREAMS, {0});
    // Promises that a request's settings take effect on its own frame. ResultMetadata relies on
    // the same idea when it derives states and exposure from that request alone.
    chars->set<int32_t>(ANDROID_SYNC_MAX_LATENCY, {ANDROID_SYNC_MAX_LATENCY_PER_FRAME_CONTROL});
    chars->set<uint8_t>(ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL,
                        {ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL_LIMITED});
    chars->set<int32_t>(ANDROID_JPEG_MAX_SIZE, {jpegMaxSize(profile)});
    // The single size 0 x 0 means that no thumbnail is made.
    chars->set<int32_t>(ANDROID_JPEG_AVAILABLE_THUMBNAIL_SIZES, {0, 0});
    chars->set<float>(ANDROID_SCALER_AVAILABLE_MAX_DIGITAL_ZOOM, {1.0f});
    chars->set<uint8_t>(ANDROID_SCALER_CROPPING_TYPE, {ANDROID_SCALER_CROPPING_TYPE_CENTER_ONLY});
    chars->set(ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, availableRequestKeys(profile));
    chars->set(ANDROID_REQUEST_AVAILABLE_RESULT_KEYS, availableResultKeys(profile));
}

}  // namespace

// The helpers write separate groups of tags, but all of them must run before the key list is taken
// below.
MetadataPtr buildCharacteristics(const CameraProfile& profile) {
    MetadataBuilder chars;
    addStreamConfigurations(profile, &chars);
    addControls(profile, &chars);
    addSensor(profile, &chars);
    addLensAndFlash(profile, &chars);
    addRequestInfo(profile, &chars);
    // The characteristics keys are exactly what the buffer holds, this list included.
    std::vector<int32_t> keys = chars.tags();
    // The list's own tag is not in the buffer yet when the tags are read, so it is added by hand.
    // A tag set after this point would be missing from the list.
    keys.push_back(ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS);
    chars.set(ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, keys);
    return chars.build();
}

const camera_metadata_t* staticCharacteristics(int id) {
    constexpr int kCameraCount = kPublicCameraCount + kPhysicalCameraCount;
    // Built once per camera and never replaced, so the raw pointers handed out stay valid and
    // callers must not free them.
    static MetadataPtr built[kCameraCount];
    static std::once_flag once[kCameraCount];
    const CameraProfile* profile = findCameraProfile(id);
    // The id indexes both arrays, so the range check has to come before that. A new camera needs
    // an id below the sum of the two counts.
    if (profile == nullptr || id < 0 || id >= kCameraCount) {
        return nullptr;
    }
    // Concurrent first callers for the same camera wait here until the build has finished, so the
    // read below needs no lock. Each camera has its own flag, and building one does not hold up
    // another.
    std::call_once(once[id], [profile, id] { built[id] = buildCharacteristics(*profile); });
    return built[id].get();
}

}  // namespace camdev34::hal::virtualcamera
