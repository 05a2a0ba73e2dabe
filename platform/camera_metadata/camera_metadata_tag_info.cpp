// SPDX-License-Identifier: Apache-2.0
// The standard tag table: names, value types and bounds of the 35 standard sections.
//
// Each section's rows are in id order, row k describing tag (section << 16) + k,
// exactly as the enums of camera_metadata_tags.h list them; the static_asserts
// below keep each table as long as its section's id range.
#include "platform/camera_metadata/camera_metadata_tag_info.h"

#include <cstddef>

#include "platform/camera_metadata/camera_metadata.h"

namespace {

// True when a section table has exactly one row per id of [start, end).
template <size_t N>
constexpr bool coversSection(const tag_info_t (&)[N], uint32_t start, uint32_t end) {
    return start <= end && N == end - start;
}

// android.colorCorrection
const tag_info_t kColorCorrection[] = {
    {"mode", TYPE_BYTE},
    {"transform", TYPE_RATIONAL},
    {"gains", TYPE_FLOAT},
    {"aberrationMode", TYPE_BYTE},
    {"availableAberrationModes", TYPE_BYTE},
};
static_assert(coversSection(kColorCorrection, ANDROID_COLOR_CORRECTION_START,
                            ANDROID_COLOR_CORRECTION_END),
              "android.colorCorrection table and tags differ");

// android.control
const tag_info_t kControl[] = {
    {"mode", TYPE_BYTE},
    {"captureIntent", TYPE_BYTE},
    {"aeMode", TYPE_BYTE},
    {"aeLock", TYPE_BYTE},
    {"aePrecaptureTrigger", TYPE_BYTE},
    {"aeTargetFpsRange", TYPE_INT32},
    {"aeExposureCompensation", TYPE_INT32},
    {"aeAntibandingMode", TYPE_BYTE},
    {"aeRegions", TYPE_INT32},
    {"afMode", TYPE_BYTE},
    {"afTrigger", TYPE_BYTE},
    {"afRegions", TYPE_INT32},
    {"awbMode", TYPE_BYTE},
    {"awbLock", TYPE_BYTE},
    {"awbRegions", TYPE_INT32},
    {"sceneMode", TYPE_BYTE},
    {"effectMode", TYPE_BYTE},
    {"videoStabilizationMode", TYPE_BYTE},
    {"zoomRatio", TYPE_FLOAT},
    {"aeAvailableModes", TYPE_BYTE},
    {"aeAvailableTargetFpsRanges", TYPE_INT32},
    {"aeCompensationRange", TYPE_INT32},
    {"aeCompensationStep", TYPE_RATIONAL},
    {"afAvailableModes", TYPE_BYTE},
    {"availableEffects", TYPE_BYTE},
    {"availableSceneModes", TYPE_BYTE},
    {"availableVideoStabilizationModes", TYPE_BYTE},
    {"awbAvailableModes", TYPE_BYTE},
    {"aeAvailableAntibandingModes", TYPE_BYTE},
    {"maxRegions", TYPE_INT32},
    {"sceneModeOverrides", TYPE_BYTE},
    {"aeState", TYPE_BYTE},
    {"afState", TYPE_BYTE},
    {"awbState", TYPE_BYTE},
    {"zoomRatioRange", TYPE_FLOAT},
    {"availableHighSpeedVideoConfigurations", TYPE_INT32},
    {"aeLockAvailable", TYPE_BYTE},
    {"awbLockAvailable", TYPE_BYTE},
    {"availableModes", TYPE_BYTE},
    {"postRawSensitivityBoostRange", TYPE_INT32},
    {"postRawSensitivityBoost", TYPE_INT32},
    {"enableZsl", TYPE_BYTE},
    {"afSceneChange", TYPE_BYTE},
};
static_assert(coversSection(kControl, ANDROID_CONTROL_START, ANDROID_CONTROL_END),
              "android.control table and tags differ");

// android.demosaic
const tag_info_t kDemosaic[] = {
    {"mode", TYPE_BYTE},
};
static_assert(coversSection(kDemosaic, ANDROID_DEMOSAIC_START, ANDROID_DEMOSAIC_END),
              "android.demosaic table and tags differ");

// android.edge
const tag_info_t kEdge[] = {
    {"mode", TYPE_BYTE},
    {"strength", TYPE_BYTE},
    {"availableEdgeModes", TYPE_BYTE},
};
static_assert(coversSection(kEdge, ANDROID_EDGE_START, ANDROID_EDGE_END),
              "android.edge table and tags differ");

// android.flash
const tag_info_t kFlash[] = {
    {"mode", TYPE_BYTE},
    {"state", TYPE_BYTE},
    {"firingPower", TYPE_BYTE},
    {"firingTime", TYPE_INT64},
};
static_assert(coversSection(kFlash, ANDROID_FLASH_START, ANDROID_FLASH_END),
              "android.flash table and tags differ");

// android.flash.info
const tag_info_t kFlashInfo[] = {
    {"available", TYPE_BYTE},
    {"chargeDuration", TYPE_INT64},
};
static_assert(coversSection(kFlashInfo, ANDROID_FLASH_INFO_START, ANDROID_FLASH_INFO_END),
              "android.flash.info table and tags differ");

// android.hotPixel
const tag_info_t kHotPixel[] = {
    {"mode", TYPE_BYTE},
    {"availableHotPixelModes", TYPE_BYTE},
};
static_assert(coversSection(kHotPixel, ANDROID_HOT_PIXEL_START, ANDROID_HOT_PIXEL_END),
              "android.hotPixel table and tags differ");

// android.jpeg
const tag_info_t kJpeg[] = {
    {"orientation", TYPE_INT32},     {"quality", TYPE_BYTE},
    {"thumbnailSize", TYPE_INT32},   {"thumbnailQuality", TYPE_BYTE},
    {"gpsCoordinates", TYPE_DOUBLE}, {"gpsProcessingMethod", TYPE_BYTE},
    {"gpsTimestamp", TYPE_INT64},    {"availableThumbnailSizes", TYPE_INT32},
    {"maxSize", TYPE_INT32},         {"size", TYPE_INT32},
};
static_assert(coversSection(kJpeg, ANDROID_JPEG_START, ANDROID_JPEG_END),
              "android.jpeg table and tags differ");

// android.lens
const tag_info_t kLens[] = {
    {"aperture", TYPE_FLOAT},
    {"filterDensity", TYPE_FLOAT},
    {"focalLength", TYPE_FLOAT},
    {"focusDistance", TYPE_FLOAT},
    {"opticalStabilizationMode", TYPE_BYTE},
    {"focusRange", TYPE_FLOAT},
    {"state", TYPE_BYTE},
    {"facing", TYPE_BYTE},
    {"poseRotation", TYPE_FLOAT},
    {"poseTranslation", TYPE_FLOAT},
    {"intrinsicCalibration", TYPE_FLOAT},
    {"distortion", TYPE_FLOAT},
    {"poseReference", TYPE_BYTE},
};
static_assert(coversSection(kLens, ANDROID_LENS_START, ANDROID_LENS_END),
              "android.lens table and tags differ");

// android.lens.info
const tag_info_t kLensInfo[] = {
    {"availableApertures", TYPE_FLOAT},    {"availableFilterDensities", TYPE_FLOAT},
    {"availableFocalLengths", TYPE_FLOAT}, {"availableOpticalStabilization", TYPE_BYTE},
    {"hyperfocalDistance", TYPE_FLOAT},    {"minimumFocusDistance", TYPE_FLOAT},
    {"shadingMapSize", TYPE_INT32},        {"focusDistanceCalibration", TYPE_BYTE},
};
static_assert(coversSection(kLensInfo, ANDROID_LENS_INFO_START, ANDROID_LENS_INFO_END),
              "android.lens.info table and tags differ");

// android.noiseReduction
const tag_info_t kNoiseReduction[] = {
    {"mode", TYPE_BYTE},
    {"strength", TYPE_BYTE},
    {"availableNoiseReductionModes", TYPE_BYTE},
};
static_assert(coversSection(kNoiseReduction, ANDROID_NOISE_REDUCTION_START,
                            ANDROID_NOISE_REDUCTION_END),
              "android.noiseReduction table and tags differ");

// android.quirks has no standard tags.

// android.request
const tag_info_t kRequest[] = {
    {"id", TYPE_INT32},
    {"frameCount", TYPE_INT32},
    {"metadataMode", TYPE_BYTE},
    {"outputStreams", TYPE_INT32},
    {"inputStreams", TYPE_INT32},
    {"type", TYPE_BYTE},
    {"maxNumOutputStreams", TYPE_INT32},
    {"maxNumInputStreams", TYPE_INT32},
    {"pipelineDepth", TYPE_INT32},
    {"pipelineMaxDepth", TYPE_INT32},
    {"partialResultCount", TYPE_INT32},
    {"availableSessionKeys", TYPE_INT32},
    {"availableCapabilities", TYPE_BYTE},
    {"availableRequestKeys", TYPE_INT32},
    {"availableResultKeys", TYPE_INT32},
    {"availableCharacteristicsKeys", TYPE_INT32},
    {"availablePhysicalCameraRequestKeys", TYPE_INT32},
};
static_assert(coversSection(kRequest, ANDROID_REQUEST_START, ANDROID_REQUEST_END),
              "android.request table and tags differ");

// android.scaler
const tag_info_t kScaler[] = {
    {"cropRegion", TYPE_INT32},
    {"rotateAndCrop", TYPE_BYTE},
    {"availableMaxDigitalZoom", TYPE_FLOAT},
    {"croppingType", TYPE_BYTE},
    {"availableRotateAndCropModes", TYPE_BYTE},
    {"availableInputOutputFormatsMap", TYPE_INT32},
    {"availableMinFrameDurations", TYPE_INT64},
    {"availableStallDurations", TYPE_INT64},
    {"defaultSecureImageSize", TYPE_INT32},
    {"multiResolutionStreamSupported", TYPE_BYTE},
    {"availableStreamConfigurations", TYPE_INT32},
};
static_assert(coversSection(kScaler, ANDROID_SCALER_START, ANDROID_SCALER_END),
              "android.scaler table and tags differ");

// android.sensor
const tag_info_t kSensor[] = {
    {"exposureTime", TYPE_INT64},
    {"frameDuration", TYPE_INT64},
    {"sensitivity", TYPE_INT32},
    {"timestamp", TYPE_INT64},
    {"rollingShutterSkew", TYPE_INT64},
    {"orientation", TYPE_INT32},
    {"testPatternMode", TYPE_BYTE},
    {"testPatternData", TYPE_INT32},
    {"availableTestPatternModes", TYPE_BYTE},
    {"neutralColorPoint", TYPE_RATIONAL},
    {"noiseProfile", TYPE_DOUBLE},
    {"greenSplit", TYPE_FLOAT},
    {"dynamicBlackLevel", TYPE_FLOAT},
    {"dynamicWhiteLevel", TYPE_INT32},
    {"referenceIlluminant1", TYPE_BYTE},
    {"referenceIlluminant2", TYPE_BYTE},
    {"calibrationTransform1", TYPE_RATIONAL},
    {"calibrationTransform2", TYPE_RATIONAL},
    {"colorTransform1", TYPE_RATIONAL},
    {"colorTransform2", TYPE_RATIONAL},
    {"forwardMatrix1", TYPE_RATIONAL},
    {"forwardMatrix2", TYPE_RATIONAL},
    {"baseGainFactor", TYPE_RATIONAL},
    {"blackLevelPattern", TYPE_INT32},
    {"maxAnalogSensitivity", TYPE_INT32},
    {"opticalBlackRegions", TYPE_INT32},
    {"temperature", TYPE_FLOAT},
    {"profileHueSatMap", TYPE_FLOAT},
    {"profileToneCurve", TYPE_FLOAT},
    {"lensShadingApplied", TYPE_BYTE},
    {"opaqueRawSize", TYPE_INT32},
};
static_assert(coversSection(kSensor, ANDROID_SENSOR_START, ANDROID_SENSOR_END),
              "android.sensor table and tags differ");

// android.sensor.info
const tag_info_t kSensorInfo[] = {
    {"activeArraySize", TYPE_INT32},  {"pixelArraySize", TYPE_INT32},
    {"sensitivityRange", TYPE_INT32}, {"exposureTimeRange", TYPE_INT64},
    {"maxFrameDuration", TYPE_INT64}, {"timestampSource", TYPE_BYTE},
    {"physicalSize", TYPE_FLOAT},     {"colorFilterArrangement", TYPE_BYTE},
    {"whiteLevel", TYPE_INT32},       {"preCorrectionActiveArraySize", TYPE_INT32},
};
static_assert(coversSection(kSensorInfo, ANDROID_SENSOR_INFO_START, ANDROID_SENSOR_INFO_END),
              "android.sensor.info table and tags differ");

// android.shading
const tag_info_t kShading[] = {
    {"mode", TYPE_BYTE},
    {"strength", TYPE_BYTE},
    {"availableModes", TYPE_BYTE},
};
static_assert(coversSection(kShading, ANDROID_SHADING_START, ANDROID_SHADING_END),
              "android.shading table and tags differ");

// android.statistics
const tag_info_t kStatistics[] = {
    {"faceDetectMode", TYPE_BYTE},  {"faceRectangles", TYPE_INT32},
    {"faceScores", TYPE_BYTE},      {"faceIds", TYPE_INT32},
    {"faceLandmarks", TYPE_INT32},  {"histogramMode", TYPE_BYTE},
    {"histogram", TYPE_INT32},      {"sharpnessMapMode", TYPE_BYTE},
    {"sharpnessMap", TYPE_INT32},   {"lensShadingMapMode", TYPE_BYTE},
    {"lensShadingMap", TYPE_FLOAT}, {"sceneFlicker", TYPE_BYTE},
    {"hotPixelMapMode", TYPE_BYTE}, {"hotPixelMap", TYPE_INT32},
    {"oisDataMode", TYPE_BYTE},
};
static_assert(coversSection(kStatistics, ANDROID_STATISTICS_START, ANDROID_STATISTICS_END),
              "android.statistics table and tags differ");

// android.statistics.info
const tag_info_t kStatisticsInfo[] = {
    {"availableFaceDetectModes", TYPE_BYTE},  {"maxFaceCount", TYPE_INT32},
    {"availableHotPixelMapModes", TYPE_BYTE}, {"histogramBucketCount", TYPE_INT32},
    {"maxHistogramCount", TYPE_INT32},        {"sharpnessMapSize", TYPE_INT32},
    {"maxSharpnessMapValue", TYPE_INT32},     {"availableLensShadingMapModes", TYPE_BYTE},
    {"availableOisDataModes", TYPE_BYTE},
};
static_assert(coversSection(kStatisticsInfo, ANDROID_STATISTICS_INFO_START,
                            ANDROID_STATISTICS_INFO_END),
              "android.statistics.info table and tags differ");

// android.tonemap
const tag_info_t kTonemap[] = {
    {"mode", TYPE_BYTE},
    {"curveRed", TYPE_FLOAT},
    {"curveGreen", TYPE_FLOAT},
    {"curveBlue", TYPE_FLOAT},
    {"gamma", TYPE_FLOAT},
    {"presetCurve", TYPE_BYTE},
    {"maxCurvePoints", TYPE_INT32},
    {"availableToneMapModes", TYPE_BYTE},
};
static_assert(coversSection(kTonemap, ANDROID_TONEMAP_START, ANDROID_TONEMAP_END),
              "android.tonemap table and tags differ");

// android.led
const tag_info_t kLed[] = {
    {"transmit", TYPE_BYTE},
    {"availableLeds", TYPE_BYTE},
};
static_assert(coversSection(kLed, ANDROID_LED_START, ANDROID_LED_END),
              "android.led table and tags differ");

// android.info
const tag_info_t kInfo[] = {
    {"supportedHardwareLevel", TYPE_BYTE},
    {"version", TYPE_BYTE},
};
static_assert(coversSection(kInfo, ANDROID_INFO_START, ANDROID_INFO_END),
              "android.info table and tags differ");

// android.blackLevel
const tag_info_t kBlackLevel[] = {
    {"lock", TYPE_BYTE},
};
static_assert(coversSection(kBlackLevel, ANDROID_BLACK_LEVEL_START, ANDROID_BLACK_LEVEL_END),
              "android.blackLevel table and tags differ");

// android.sync
const tag_info_t kSync[] = {
    {"frameNumber", TYPE_INT64},
    {"maxLatency", TYPE_INT32},
};
static_assert(coversSection(kSync, ANDROID_SYNC_START, ANDROID_SYNC_END),
              "android.sync table and tags differ");

// android.reprocess
const tag_info_t kReprocess[] = {
    {"effectiveExposureFactor", TYPE_FLOAT},
    {"maxCaptureStall", TYPE_INT32},
};
static_assert(coversSection(kReprocess, ANDROID_REPROCESS_START, ANDROID_REPROCESS_END),
              "android.reprocess table and tags differ");

// android.depth
const tag_info_t kDepth[] = {
    {"maxDepthSamples", TYPE_INT32},
    {"availableDepthStreamConfigurations", TYPE_INT32},
    {"availableDepthMinFrameDurations", TYPE_INT64},
    {"availableDepthStallDurations", TYPE_INT64},
    {"depthIsExclusive", TYPE_BYTE},
};
static_assert(coversSection(kDepth, ANDROID_DEPTH_START, ANDROID_DEPTH_END),
              "android.depth table and tags differ");

// android.logicalMultiCamera
const tag_info_t kLogicalMultiCamera[] = {
    {"physicalIds", TYPE_BYTE},
    {"sensorSyncType", TYPE_BYTE},
    {"activePhysicalId", TYPE_BYTE},
};
static_assert(coversSection(kLogicalMultiCamera, ANDROID_LOGICAL_MULTI_CAMERA_START,
                            ANDROID_LOGICAL_MULTI_CAMERA_END),
              "android.logicalMultiCamera table and tags differ");

// android.distortionCorrection
const tag_info_t kDistortionCorrection[] = {
    {"mode", TYPE_BYTE},
    {"availableModes", TYPE_BYTE},
};
static_assert(coversSection(kDistortionCorrection, ANDROID_DISTORTION_CORRECTION_START,
                            ANDROID_DISTORTION_CORRECTION_END),
              "android.distortionCorrection table and tags differ");

// android.heic
const tag_info_t kHeic[] = {
    {"availableHeicStreamConfigurations", TYPE_INT32},
    {"availableHeicMinFrameDurations", TYPE_INT64},
    {"availableHeicStallDurations", TYPE_INT64},
};
static_assert(coversSection(kHeic, ANDROID_HEIC_START, ANDROID_HEIC_END),
              "android.heic table and tags differ");

// android.heic.info
const tag_info_t kHeicInfo[] = {
    {"supported", TYPE_BYTE},
    {"maxJpegAppSegmentsCount", TYPE_BYTE},
};
static_assert(coversSection(kHeicInfo, ANDROID_HEIC_INFO_START, ANDROID_HEIC_INFO_END),
              "android.heic.info table and tags differ");

// android.automotive
const tag_info_t kAutomotive[] = {
    {"location", TYPE_BYTE},
};
static_assert(coversSection(kAutomotive, ANDROID_AUTOMOTIVE_START, ANDROID_AUTOMOTIVE_END),
              "android.automotive table and tags differ");

// android.automotive.lens
const tag_info_t kAutomotiveLens[] = {
    {"facing", TYPE_BYTE},
};
static_assert(coversSection(kAutomotiveLens, ANDROID_AUTOMOTIVE_LENS_START,
                            ANDROID_AUTOMOTIVE_LENS_END),
              "android.automotive.lens table and tags differ");

// android.extension
const tag_info_t kExtension[] = {
    {"currentType", TYPE_BYTE},
    {"strength", TYPE_INT32},
};
static_assert(coversSection(kExtension, ANDROID_EXTENSION_START, ANDROID_EXTENSION_END),
              "android.extension table and tags differ");

// android.jpegr
const tag_info_t kJpegr[] = {
    {"availableJpegRStreamConfigurations", TYPE_INT32},
    {"availableJpegRMinFrameDurations", TYPE_INT64},
    {"availableJpegRStallDurations", TYPE_INT64},
};
static_assert(coversSection(kJpegr, ANDROID_JPEGR_START, ANDROID_JPEGR_END),
              "android.jpegr table and tags differ");

// android.sharedSession
const tag_info_t kSharedSession[] = {
    {"colorSpace", TYPE_BYTE},
    {"outputConfigurations", TYPE_INT64},
};
static_assert(coversSection(kSharedSession, ANDROID_SHARED_SESSION_START,
                            ANDROID_SHARED_SESSION_END),
              "android.sharedSession table and tags differ");

}  // namespace

extern "C" {

const char* camera_metadata_section_names[ANDROID_SECTION_COUNT] = {
    "android.colorCorrection",
    "android.control",
    "android.demosaic",
    "android.edge",
    "android.flash",
    "android.flash.info",
    "android.hotPixel",
    "android.jpeg",
    "android.lens",
    "android.lens.info",
    "android.noiseReduction",
    "android.quirks",
    "android.request",
    "android.scaler",
    "android.sensor",
    "android.sensor.info",
    "android.shading",
    "android.statistics",
    "android.statistics.info",
    "android.tonemap",
    "android.led",
    "android.info",
    "android.blackLevel",
    "android.sync",
    "android.reprocess",
    "android.depth",
    "android.logicalMultiCamera",
    "android.distortionCorrection",
    "android.heic",
    "android.heic.info",
    "android.automotive",
    "android.automotive.lens",
    "android.extension",
    "android.jpegr",
    "android.sharedSession",
};

const uint32_t camera_metadata_section_bounds[ANDROID_SECTION_COUNT][2] = {
    {ANDROID_COLOR_CORRECTION_START, ANDROID_COLOR_CORRECTION_END},
    {ANDROID_CONTROL_START, ANDROID_CONTROL_END},
    {ANDROID_DEMOSAIC_START, ANDROID_DEMOSAIC_END},
    {ANDROID_EDGE_START, ANDROID_EDGE_END},
    {ANDROID_FLASH_START, ANDROID_FLASH_END},
    {ANDROID_FLASH_INFO_START, ANDROID_FLASH_INFO_END},
    {ANDROID_HOT_PIXEL_START, ANDROID_HOT_PIXEL_END},
    {ANDROID_JPEG_START, ANDROID_JPEG_END},
    {ANDROID_LENS_START, ANDROID_LENS_END},
    {ANDROID_LENS_INFO_START, ANDROID_LENS_INFO_END},
    {ANDROID_NOISE_REDUCTION_START, ANDROID_NOISE_REDUCTION_END},
    {ANDROID_QUIRKS_START, ANDROID_QUIRKS_END},
    {ANDROID_REQUEST_START, ANDROID_REQUEST_END},
    {ANDROID_SCALER_START, ANDROID_SCALER_END},
    {ANDROID_SENSOR_START, ANDROID_SENSOR_END},
    {ANDROID_SENSOR_INFO_START, ANDROID_SENSOR_INFO_END},
    {ANDROID_SHADING_START, ANDROID_SHADING_END},
    {ANDROID_STATISTICS_START, ANDROID_STATISTICS_END},
    {ANDROID_STATISTICS_INFO_START, ANDROID_STATISTICS_INFO_END},
    {ANDROID_TONEMAP_START, ANDROID_TONEMAP_END},
    {ANDROID_LED_START, ANDROID_LED_END},
    {ANDROID_INFO_START, ANDROID_INFO_END},
    {ANDROID_BLACK_LEVEL_START, ANDROID_BLACK_LEVEL_END},
    {ANDROID_SYNC_START, ANDROID_SYNC_END},
    {ANDROID_REPROCESS_START, ANDROID_REPROCESS_END},
    {ANDROID_DEPTH_START, ANDROID_DEPTH_END},
    {ANDROID_LOGICAL_MULTI_CAMERA_START, ANDROID_LOGICAL_MULTI_CAMERA_END},
    {ANDROID_DISTORTION_CORRECTION_START, ANDROID_DISTORTION_CORRECTION_END},
    {ANDROID_HEIC_START, ANDROID_HEIC_END},
    {ANDROID_HEIC_INFO_START, ANDROID_HEIC_INFO_END},
    {ANDROID_AUTOMOTIVE_START, ANDROID_AUTOMOTIVE_END},
    {ANDROID_AUTOMOTIVE_LENS_START, ANDROID_AUTOMOTIVE_LENS_END},
    {ANDROID_EXTENSION_START, ANDROID_EXTENSION_END},
    {ANDROID_JPEGR_START, ANDROID_JPEGR_END},
    {ANDROID_SHARED_SESSION_START, ANDROID_SHARED_SESSION_END},
};

// Sections without tags have no rows: their entry is null and their bounds are empty.
const tag_info_t* const tag_info[ANDROID_SECTION_COUNT] = {
    kColorCorrection,
    kControl,
    kDemosaic,
    kEdge,
    kFlash,
    kFlashInfo,
    kHotPixel,
    kJpeg,
    kLens,
    kLensInfo,
    kNoiseReduction,
    nullptr,
    kRequest,
    kScaler,
    kSensor,
    kSensorInfo,
    kShading,
    kStatistics,
    kStatisticsInfo,
    kTonemap,
    kLed,
    kInfo,
    kBlackLevel,
    kSync,
    kReprocess,
    kDepth,
    kLogicalMultiCamera,
    kDistortionCorrection,
    kHeic,
    kHeicInfo,
    kAutomotive,
    kAutomotiveLens,
    kExtension,
    kJpegr,
    kSharedSession,
};

}  // extern "C"
