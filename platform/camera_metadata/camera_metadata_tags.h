// SPDX-License-Identifier: Apache-2.0
/*
 * Standard sections and tags of the camera metadata library.
 *
 * Section i holds the tags (i << 16) up to its _END value (exclusive); every id
 * in that range has a name and a type in the library's tag table, and the
 * enums below list them in id order. A tag's name is its constant without the
 * section prefix in lower camel case: ANDROID_CONTROL_AE_MODE is "aeMode" in
 * "android.control". The comment beside each tag gives its id and value type,
 * and, where it helps, the layout and unit of its values (on the line above
 * when it is long); "static" marks a characteristic of the camera, "result" a
 * value only results carry, the rest are request controls that results echo.
 *
 * After each section come the values of its enumerated tags. The file is long
 * because it is the whole table; it is plain C so that C sources can use it.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Standard sections, in number order. */
typedef enum camera_metadata_section {
    ANDROID_COLOR_CORRECTION,
    ANDROID_CONTROL,
    ANDROID_DEMOSAIC,
    ANDROID_EDGE,
    ANDROID_FLASH,
    ANDROID_FLASH_INFO,
    ANDROID_HOT_PIXEL,
    ANDROID_JPEG,
    ANDROID_LENS,
    ANDROID_LENS_INFO,
    ANDROID_NOISE_REDUCTION,
    ANDROID_QUIRKS,
    ANDROID_REQUEST,
    ANDROID_SCALER,
    ANDROID_SENSOR,
    ANDROID_SENSOR_INFO,
    ANDROID_SHADING,
    ANDROID_STATISTICS,
    ANDROID_STATISTICS_INFO,
    ANDROID_TONEMAP,
    ANDROID_LED,
    ANDROID_INFO,
    ANDROID_BLACK_LEVEL,
    ANDROID_SYNC,
    ANDROID_REPROCESS,
    ANDROID_DEPTH,
    ANDROID_LOGICAL_MULTI_CAMERA,
    ANDROID_DISTORTION_CORRECTION,
    ANDROID_HEIC,
    ANDROID_HEIC_INFO,
    ANDROID_AUTOMOTIVE,
    ANDROID_AUTOMOTIVE_LENS,
    ANDROID_EXTENSION,
    ANDROID_JPEGR,
    ANDROID_SHARED_SESSION,
    ANDROID_SECTION_COUNT
} camera_metadata_section_t;

/* First tag id of each standard section: the section number shifted left by 16. */
typedef enum camera_metadata_section_start {
    ANDROID_COLOR_CORRECTION_START = ANDROID_COLOR_CORRECTION << 16,
    ANDROID_CONTROL_START = ANDROID_CONTROL << 16,
    ANDROID_DEMOSAIC_START = ANDROID_DEMOSAIC << 16,
    ANDROID_EDGE_START = ANDROID_EDGE << 16,
    ANDROID_FLASH_START = ANDROID_FLASH << 16,
    ANDROID_FLASH_INFO_START = ANDROID_FLASH_INFO << 16,
    ANDROID_HOT_PIXEL_START = ANDROID_HOT_PIXEL << 16,
    ANDROID_JPEG_START = ANDROID_JPEG << 16,
    ANDROID_LENS_START = ANDROID_LENS << 16,
    ANDROID_LENS_INFO_START = ANDROID_LENS_INFO << 16,
    ANDROID_NOISE_REDUCTION_START = ANDROID_NOISE_REDUCTION << 16,
    ANDROID_QUIRKS_START = ANDROID_QUIRKS << 16,
    ANDROID_REQUEST_START = ANDROID_REQUEST << 16,
    ANDROID_SCALER_START = ANDROID_SCALER << 16,
    ANDROID_SENSOR_START = ANDROID_SENSOR << 16,
    ANDROID_SENSOR_INFO_START = ANDROID_SENSOR_INFO << 16,
    ANDROID_SHADING_START = ANDROID_SHADING << 16,
    ANDROID_STATISTICS_START = ANDROID_STATISTICS << 16,
    ANDROID_STATISTICS_INFO_START = ANDROID_STATISTICS_INFO << 16,
    ANDROID_TONEMAP_START = ANDROID_TONEMAP << 16,
    ANDROID_LED_START = ANDROID_LED << 16,
    ANDROID_INFO_START = ANDROID_INFO << 16,
    ANDROID_BLACK_LEVEL_START = ANDROID_BLACK_LEVEL << 16,
    ANDROID_SYNC_START = ANDROID_SYNC << 16,
    ANDROID_REPROCESS_START = ANDROID_REPROCESS << 16,
    ANDROID_DEPTH_START = ANDROID_DEPTH << 16,
    ANDROID_LOGICAL_MULTI_CAMERA_START = ANDROID_LOGICAL_MULTI_CAMERA << 16,
    ANDROID_DISTORTION_CORRECTION_START = ANDROID_DISTORTION_CORRECTION << 16,
    ANDROID_HEIC_START = ANDROID_HEIC << 16,
    ANDROID_HEIC_INFO_START = ANDROID_HEIC_INFO << 16,
    ANDROID_AUTOMOTIVE_START = ANDROID_AUTOMOTIVE << 16,
    ANDROID_AUTOMOTIVE_LENS_START = ANDROID_AUTOMOTIVE_LENS << 16,
    ANDROID_EXTENSION_START = ANDROID_EXTENSION << 16,
    ANDROID_JPEGR_START = ANDROID_JPEGR << 16,
    ANDROID_SHARED_SESSION_START = ANDROID_SHARED_SESSION << 16,
} camera_metadata_section_start_t;

/* ---- android.colorCorrection ----------------------------------------------- */

enum {
    /* How the colour transform is chosen */
    ANDROID_COLOR_CORRECTION_MODE = ANDROID_COLOR_CORRECTION_START, /* 0x0 byte */
    /* 3x3 sensor-to-output colour matrix, row major */
    ANDROID_COLOR_CORRECTION_TRANSFORM,       /* 0x1 rational */
    ANDROID_COLOR_CORRECTION_GAINS,           /* 0x2 float, white balance gains R, Geven, Godd, B */
    ANDROID_COLOR_CORRECTION_ABERRATION_MODE, /* 0x3 byte, chromatic aberration correction */
    /* Static: aberration modes offered */
    ANDROID_COLOR_CORRECTION_AVAILABLE_ABERRATION_MODES, /* 0x4 byte */
    ANDROID_COLOR_CORRECTION_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_COLOR_CORRECTION_MODE_TRANSFORM_MATRIX = 0,
    ANDROID_COLOR_CORRECTION_MODE_FAST = 1,
    ANDROID_COLOR_CORRECTION_MODE_HIGH_QUALITY = 2,

    ANDROID_COLOR_CORRECTION_ABERRATION_MODE_OFF = 0,
    ANDROID_COLOR_CORRECTION_ABERRATION_MODE_FAST = 1,
    ANDROID_COLOR_CORRECTION_ABERRATION_MODE_HIGH_QUALITY = 2,
};

/* ---- android.control ------------------------------------------------------- */

enum {
    ANDROID_CONTROL_MODE = ANDROID_CONTROL_START, /* 0x10000 byte, overall 3A control */
    ANDROID_CONTROL_CAPTURE_INTENT,               /* 0x10001 byte, purpose of the request */
    ANDROID_CONTROL_AE_MODE,                      /* 0x10002 byte */
    ANDROID_CONTROL_AE_LOCK,                      /* 0x10003 byte */
    ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER,        /* 0x10004 byte */
    ANDROID_CONTROL_AE_TARGET_FPS_RANGE,          /* 0x10005 int32, min, max frames per second */
    ANDROID_CONTROL_AE_EXPOSURE_COMPENSATION,     /* 0x10006 int32, in compensation steps */
    ANDROID_CONTROL_AE_ANTIBANDING_MODE,          /* 0x10007 byte */
    ANDROID_CONTROL_AE_REGIONS,  /* 0x10008 int32, quintuples xmin, ymin, xmax, ymax, weight */
    ANDROID_CONTROL_AF_MODE,     /* 0x10009 byte */
    ANDROID_CONTROL_AF_TRIGGER,  /* 0x1000a byte */
    ANDROID_CONTROL_AF_REGIONS,  /* 0x1000b int32, quintuples as for AE */
    ANDROID_CONTROL_AWB_MODE,    /* 0x1000c byte */
    ANDROID_CONTROL_AWB_LOCK,    /* 0x1000d byte */
    ANDROID_CONTROL_AWB_REGIONS, /* 0x1000e int32, quintuples as for AE */
    ANDROID_CONTROL_SCENE_MODE,  /* 0x1000f byte */
    ANDROID_CONTROL_EFFECT_MODE, /* 0x10010 byte */
    ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, /* 0x10011 byte */
    ANDROID_CONTROL_ZOOM_RATIO,         /* 0x10012 float, requested zoom over the active array */
    ANDROID_CONTROL_AE_AVAILABLE_MODES, /* 0x10013 byte, static */
    ANDROID_CONTROL_AE_AVAILABLE_TARGET_FPS_RANGES, /* 0x10014 int32, static: min, max pairs */
    ANDROID_CONTROL_AE_COMPENSATION_RANGE,          /* 0x10015 int32, static: min, max steps */
    ANDROID_CONTROL_AE_COMPENSATION_STEP,           /* 0x10016 rational, static: EV of one step */
    ANDROID_CONTROL_AF_AVAILABLE_MODES,             /* 0x10017 byte, static */
    ANDROID_CONTROL_AVAILABLE_EFFECTS,              /* 0x10018 byte, static */
    ANDROID_CONTROL_AVAILABLE_SCENE_MODES,          /* 0x10019 byte, static */
    ANDROID_CONTROL_AVAILABLE_VIDEO_STABILIZATION_MODES, /* 0x1001a byte, static */
    ANDROID_CONTROL_AWB_AVAILABLE_MODES,                 /* 0x1001b byte, static */
    ANDROID_CONTROL_AE_AVAILABLE_ANTIBANDING_MODES,      /* 0x1001c byte, static */
    ANDROID_CONTROL_MAX_REGIONS, /* 0x1001d int32, static: AE, AWB, AF region counts */
    /* Static: AE, AWB, AF mode triples per scene mode */
    ANDROID_CONTROL_SCENE_MODE_OVERRIDES, /* 0x1001e byte */
    ANDROID_CONTROL_AE_STATE,             /* 0x1001f byte, result */
    ANDROID_CONTROL_AF_STATE,             /* 0x10020 byte, result */
    ANDROID_CONTROL_AWB_STATE,            /* 0x10021 byte, result */
    ANDROID_CONTROL_ZOOM_RATIO_RANGE,     /* 0x10022 float, static: min, max zoom ratio */
    /* Static: width, height, fps min, fps max[, batch] */
    ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS, /* 0x10023 int32 */
    ANDROID_CONTROL_AE_LOCK_AVAILABLE,                         /* 0x10024 byte, static */
    ANDROID_CONTROL_AWB_LOCK_AVAILABLE,                        /* 0x10025 byte, static */
    ANDROID_CONTROL_AVAILABLE_MODES, /* 0x10026 byte, static: control modes offered */
    /* Static: min, max in ISO units x 100 */
    ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE, /* 0x10027 int32 */
    ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST,       /* 0x10028 int32, ISO units x 100 */
    ANDROID_CONTROL_ENABLE_ZSL,                       /* 0x10029 byte, zero shutter lag allowed */
    ANDROID_CONTROL_AF_SCENE_CHANGE,                  /* 0x1002a byte, result */
    ANDROID_CONTROL_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_CONTROL_MODE_OFF = 0,
    ANDROID_CONTROL_MODE_AUTO = 1,
    ANDROID_CONTROL_MODE_USE_SCENE_MODE = 2,
    ANDROID_CONTROL_MODE_OFF_KEEP_STATE = 3,

    ANDROID_CONTROL_CAPTURE_INTENT_CUSTOM = 0,
    ANDROID_CONTROL_CAPTURE_INTENT_PREVIEW = 1,
    ANDROID_CONTROL_CAPTURE_INTENT_STILL_CAPTURE = 2,
    ANDROID_CONTROL_CAPTURE_INTENT_VIDEO_RECORD = 3,
    ANDROID_CONTROL_CAPTURE_INTENT_VIDEO_SNAPSHOT = 4,
    ANDROID_CONTROL_CAPTURE_INTENT_ZERO_SHUTTER_LAG = 5,
    ANDROID_CONTROL_CAPTURE_INTENT_MANUAL = 6,
    ANDROID_CONTROL_CAPTURE_INTENT_MOTION_TRACKING = 7,

    ANDROID_CONTROL_AE_MODE_OFF = 0,
    ANDROID_CONTROL_AE_MODE_ON = 1,
    ANDROID_CONTROL_AE_MODE_ON_AUTO_FLASH = 2,
    ANDROID_CONTROL_AE_MODE_ON_ALWAYS_FLASH = 3,
    ANDROID_CONTROL_AE_MODE_ON_AUTO_FLASH_REDEYE = 4,
    ANDROID_CONTROL_AE_MODE_ON_EXTERNAL_FLASH = 5,

    ANDROID_CONTROL_AE_LOCK_OFF = 0,
    ANDROID_CONTROL_AE_LOCK_ON = 1,

    ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_IDLE = 0,
    ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_START = 1,
    ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER_CANCEL = 2,

    ANDROID_CONTROL_AE_ANTIBANDING_MODE_OFF = 0,
    ANDROID_CONTROL_AE_ANTIBANDING_MODE_50HZ = 1,
    ANDROID_CONTROL_AE_ANTIBANDING_MODE_60HZ = 2,
    ANDROID_CONTROL_AE_ANTIBANDING_MODE_AUTO = 3,

    ANDROID_CONTROL_AF_MODE_OFF = 0,
    ANDROID_CONTROL_AF_MODE_AUTO = 1,
    ANDROID_CONTROL_AF_MODE_MACRO = 2,
    ANDROID_CONTROL_AF_MODE_CONTINUOUS_VIDEO = 3,
    ANDROID_CONTROL_AF_MODE_CONTINUOUS_PICTURE = 4,
    ANDROID_CONTROL_AF_MODE_EDOF = 5,

    ANDROID_CONTROL_AF_TRIGGER_IDLE = 0,
    ANDROID_CONTROL_AF_TRIGGER_START = 1,
    ANDROID_CONTROL_AF_TRIGGER_CANCEL = 2,

    ANDROID_CONTROL_AWB_MODE_OFF = 0,
    ANDROID_CONTROL_AWB_MODE_AUTO = 1,
    ANDROID_CONTROL_AWB_MODE_INCANDESCENT = 2,
    ANDROID_CONTROL_AWB_MODE_FLUORESCENT = 3,
    ANDROID_CONTROL_AWB_MODE_WARM_FLUORESCENT = 4,
    ANDROID_CONTROL_AWB_MODE_DAYLIGHT = 5,
    ANDROID_CONTROL_AWB_MODE_CLOUDY_DAYLIGHT = 6,
    ANDROID_CONTROL_AWB_MODE_TWILIGHT = 7,
    ANDROID_CONTROL_AWB_MODE_SHADE = 8,

    ANDROID_CONTROL_AWB_LOCK_OFF = 0,
    ANDROID_CONTROL_AWB_LOCK_ON = 1,

    ANDROID_CONTROL_SCENE_MODE_DISABLED = 0,
    ANDROID_CONTROL_SCENE_MODE_FACE_PRIORITY = 1,
    ANDROID_CONTROL_SCENE_MODE_ACTION = 2,
    ANDROID_CONTROL_SCENE_MODE_PORTRAIT = 3,
    ANDROID_CONTROL_SCENE_MODE_LANDSCAPE = 4,
    ANDROID_CONTROL_SCENE_MODE_NIGHT = 5,
    ANDROID_CONTROL_SCENE_MODE_NIGHT_PORTRAIT = 6,
    ANDROID_CONTROL_SCENE_MODE_THEATRE = 7,
    ANDROID_CONTROL_SCENE_MODE_BEACH = 8,
    ANDROID_CONTROL_SCENE_MODE_SNOW = 9,
    ANDROID_CONTROL_SCENE_MODE_SUNSET = 10,
    ANDROID_CONTROL_SCENE_MODE_STEADYPHOTO = 11,
    ANDROID_CONTROL_SCENE_MODE_FIREWORKS = 12,
    ANDROID_CONTROL_SCENE_MODE_SPORTS = 13,
    ANDROID_CONTROL_SCENE_MODE_PARTY = 14,
    ANDROID_CONTROL_SCENE_MODE_CANDLELIGHT = 15,
    ANDROID_CONTROL_SCENE_MODE_BARCODE = 16,
    ANDROID_CONTROL_SCENE_MODE_HDR = 17,

    ANDROID_CONTROL_EFFECT_MODE_OFF = 0,
    ANDROID_CONTROL_EFFECT_MODE_MONO = 1,
    ANDROID_CONTROL_EFFECT_MODE_NEGATIVE = 2,
    ANDROID_CONTROL_EFFECT_MODE_SOLARIZE = 3,
    ANDROID_CONTROL_EFFECT_MODE_SEPIA = 4,
    ANDROID_CONTROL_EFFECT_MODE_POSTERIZE = 5,
    ANDROID_CONTROL_EFFECT_MODE_WHITEBOARD = 6,
    ANDROID_CONTROL_EFFECT_MODE_BLACKBOARD = 7,
    ANDROID_CONTROL_EFFECT_MODE_AQUA = 8,

    ANDROID_CONTROL_VIDEO_STABILIZATION_MODE_OFF = 0,
    ANDROID_CONTROL_VIDEO_STABILIZATION_MODE_ON = 1,
    ANDROID_CONTROL_VIDEO_STABILIZATION_MODE_PREVIEW_STABILIZATION = 2,

    ANDROID_CONTROL_AE_STATE_INACTIVE = 0,
    ANDROID_CONTROL_AE_STATE_SEARCHING = 1,
    ANDROID_CONTROL_AE_STATE_CONVERGED = 2,
    ANDROID_CONTROL_AE_STATE_LOCKED = 3,
    ANDROID_CONTROL_AE_STATE_FLASH_REQUIRED = 4,
    ANDROID_CONTROL_AE_STATE_PRECAPTURE = 5,

    ANDROID_CONTROL_AF_STATE_INACTIVE = 0,
    ANDROID_CONTROL_AF_STATE_PASSIVE_SCAN = 1,
    ANDROID_CONTROL_AF_STATE_PASSIVE_FOCUSED = 2,
    ANDROID_CONTROL_AF_STATE_ACTIVE_SCAN = 3,
    ANDROID_CONTROL_AF_STATE_FOCUSED_LOCKED = 4,
    ANDROID_CONTROL_AF_STATE_NOT_FOCUSED_LOCKED = 5,
    ANDROID_CONTROL_AF_STATE_PASSIVE_UNFOCUSED = 6,

    ANDROID_CONTROL_AWB_STATE_INACTIVE = 0,
    ANDROID_CONTROL_AWB_STATE_SEARCHING = 1,
    ANDROID_CONTROL_AWB_STATE_CONVERGED = 2,
    ANDROID_CONTROL_AWB_STATE_LOCKED = 3,

    ANDROID_CONTROL_AE_LOCK_AVAILABLE_FALSE = 0,
    ANDROID_CONTROL_AE_LOCK_AVAILABLE_TRUE = 1,

    ANDROID_CONTROL_AWB_LOCK_AVAILABLE_FALSE = 0,
    ANDROID_CONTROL_AWB_LOCK_AVAILABLE_TRUE = 1,

    ANDROID_CONTROL_ENABLE_ZSL_FALSE = 0,
    ANDROID_CONTROL_ENABLE_ZSL_TRUE = 1,

    ANDROID_CONTROL_AF_SCENE_CHANGE_NOT_DETECTED = 0,
    ANDROID_CONTROL_AF_SCENE_CHANGE_DETECTED = 1,
};

/* ---- android.demosaic ------------------------------------------------------ */

enum {
    ANDROID_DEMOSAIC_MODE = ANDROID_DEMOSAIC_START, /* 0x20000 byte */
    ANDROID_DEMOSAIC_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_DEMOSAIC_MODE_FAST = 0,
    ANDROID_DEMOSAIC_MODE_HIGH_QUALITY = 1,
};

/* ---- android.edge ---------------------------------------------------------- */

enum {
    ANDROID_EDGE_MODE = ANDROID_EDGE_START, /* 0x30000 byte */
    ANDROID_EDGE_STRENGTH,                  /* 0x30001 byte, 1 (weakest) to 10 */
    ANDROID_EDGE_AVAILABLE_EDGE_MODES,      /* 0x30002 byte, static */
    ANDROID_EDGE_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_EDGE_MODE_OFF = 0,
    ANDROID_EDGE_MODE_FAST = 1,
    ANDROID_EDGE_MODE_HIGH_QUALITY = 2,
    ANDROID_EDGE_MODE_ZERO_SHUTTER_LAG = 3,
};

/* ---- android.flash --------------------------------------------------------- */

enum {
    ANDROID_FLASH_MODE = ANDROID_FLASH_START, /* 0x40000 byte */
    ANDROID_FLASH_STATE,                      /* 0x40001 byte, result */
    ANDROID_FLASH_FIRING_POWER,               /* 0x40002 byte, 1 (weakest) to 10 */
    ANDROID_FLASH_FIRING_TIME,                /* 0x40003 int64, ns after the start of exposure */
    ANDROID_FLASH_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_FLASH_MODE_OFF = 0,
    ANDROID_FLASH_MODE_SINGLE = 1,
    ANDROID_FLASH_MODE_TORCH = 2,

    ANDROID_FLASH_STATE_UNAVAILABLE = 0,
    ANDROID_FLASH_STATE_CHARGING = 1,
    ANDROID_FLASH_STATE_READY = 2,
    ANDROID_FLASH_STATE_FIRED = 3,
    ANDROID_FLASH_STATE_PARTIAL = 4,
};

/* ---- android.flash.info ---------------------------------------------------- */

enum {
    ANDROID_FLASH_INFO_AVAILABLE = ANDROID_FLASH_INFO_START, /* 0x50000 byte, static */
    ANDROID_FLASH_INFO_CHARGE_DURATION,                      /* 0x50001 int64, static: ns */
    ANDROID_FLASH_INFO_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_FLASH_INFO_AVAILABLE_FALSE = 0,
    ANDROID_FLASH_INFO_AVAILABLE_TRUE = 1,
};

/* ---- android.hotPixel ------------------------------------------------------ */

enum {
    ANDROID_HOT_PIXEL_MODE = ANDROID_HOT_PIXEL_START, /* 0x60000 byte */
    ANDROID_HOT_PIXEL_AVAILABLE_HOT_PIXEL_MODES,      /* 0x60001 byte, static */
    ANDROID_HOT_PIXEL_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_HOT_PIXEL_MODE_OFF = 0,
    ANDROID_HOT_PIXEL_MODE_FAST = 1,
    ANDROID_HOT_PIXEL_MODE_HIGH_QUALITY = 2,
};

/* ---- android.jpeg ---------------------------------------------------------- */

enum {
    /* Degrees clockwise: 0, 90, 180, 270 */
    ANDROID_JPEG_ORIENTATION = ANDROID_JPEG_START, /* 0x70000 int32 */
    ANDROID_JPEG_QUALITY,                          /* 0x70001 byte, 1 to 100 */
    ANDROID_JPEG_THUMBNAIL_SIZE,                   /* 0x70002 int32, width, height; 0, 0 for none */
    ANDROID_JPEG_THUMBNAIL_QUALITY,                /* 0x70003 byte, 1 to 100 */
    ANDROID_JPEG_GPS_COORDINATES,           /* 0x70004 double, latitude, longitude, altitude */
    ANDROID_JPEG_GPS_PROCESSING_METHOD,     /* 0x70005 byte, text */
    ANDROID_JPEG_GPS_TIMESTAMP,             /* 0x70006 int64, seconds since the epoch (UTC) */
    ANDROID_JPEG_AVAILABLE_THUMBNAIL_SIZES, /* 0x70007 int32, static: width, height pairs */
    ANDROID_JPEG_MAX_SIZE, /* 0x70008 int32, static: bytes of the largest JPEG buffer */
    ANDROID_JPEG_SIZE,     /* 0x70009 int32, result: bytes of the encoded image */
    ANDROID_JPEG_END
};

/* ---- android.lens ---------------------------------------------------------- */

enum {
    ANDROID_LENS_APERTURE = ANDROID_LENS_START, /* 0x80000 float, f-number */
    ANDROID_LENS_FILTER_DENSITY,                /* 0x80001 float, EV */
    ANDROID_LENS_FOCAL_LENGTH,                  /* 0x80002 float, mm */
    ANDROID_LENS_FOCUS_DISTANCE,                /* 0x80003 float, diopters */
    ANDROID_LENS_OPTICAL_STABILIZATION_MODE,    /* 0x80004 byte */
    ANDROID_LENS_FOCUS_RANGE,                   /* 0x80005 float, result: near, far in diopters */
    ANDROID_LENS_STATE,                         /* 0x80006 byte, result */
    ANDROID_LENS_FACING,                        /* 0x80007 byte, static */
    ANDROID_LENS_POSE_ROTATION,                 /* 0x80008 float, static: quaternion x, y, z, w */
    ANDROID_LENS_POSE_TRANSLATION,              /* 0x80009 float, static: x, y, z in metres */
    ANDROID_LENS_INTRINSIC_CALIBRATION, /* 0x8000a float, static: fx, fy, cx, cy, s in pixels */
    ANDROID_LENS_DISTORTION,     /* 0x8000b float, static: radial and tangential coefficients */
    ANDROID_LENS_POSE_REFERENCE, /* 0x8000c byte, static */
    ANDROID_LENS_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_LENS_OPTICAL_STABILIZATION_MODE_OFF = 0,
    ANDROID_LENS_OPTICAL_STABILIZATION_MODE_ON = 1,

    ANDROID_LENS_STATE_STATIONARY = 0,
    ANDROID_LENS_STATE_MOVING = 1,

    ANDROID_LENS_FACING_BACK = 0,
    ANDROID_LENS_FACING_FRONT = 1,
    ANDROID_LENS_FACING_EXTERNAL = 2,

    ANDROID_LENS_POSE_REFERENCE_PRIMARY_CAMERA = 0,
    ANDROID_LENS_POSE_REFERENCE_GYROSCOPE = 1,
    ANDROID_LENS_POSE_REFERENCE_UNDEFINED = 2,
};

/* ---- android.lens.info ----------------------------------------------------- */

enum {
    /* Static: f-numbers */
    ANDROID_LENS_INFO_AVAILABLE_APERTURES = ANDROID_LENS_INFO_START, /* 0x90000 float */
    ANDROID_LENS_INFO_AVAILABLE_FILTER_DENSITIES,                    /* 0x90001 float, static: EV */
    ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS,                       /* 0x90002 float, static: mm */
    ANDROID_LENS_INFO_AVAILABLE_OPTICAL_STABILIZATION,               /* 0x90003 byte, static */
    ANDROID_LENS_INFO_HYPERFOCAL_DISTANCE, /* 0x90004 float, static: diopters */
    /* Static: diopters; 0 for fixed focus */
    ANDROID_LENS_INFO_MINIMUM_FOCUS_DISTANCE,     /* 0x90005 float */
    ANDROID_LENS_INFO_SHADING_MAP_SIZE,           /* 0x90006 int32, static: columns, rows */
    ANDROID_LENS_INFO_FOCUS_DISTANCE_CALIBRATION, /* 0x90007 byte, static */
    ANDROID_LENS_INFO_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_LENS_INFO_FOCUS_DISTANCE_CALIBRATION_UNCALIBRATED = 0,
    ANDROID_LENS_INFO_FOCUS_DISTANCE_CALIBRATION_APPROXIMATE = 1,
    ANDROID_LENS_INFO_FOCUS_DISTANCE_CALIBRATION_CALIBRATED = 2,
};

/* ---- android.noiseReduction ------------------------------------------------ */

enum {
    ANDROID_NOISE_REDUCTION_MODE = ANDROID_NOISE_REDUCTION_START, /* 0xa0000 byte */
    ANDROID_NOISE_REDUCTION_STRENGTH,                        /* 0xa0001 byte, 1 (weakest) to 10 */
    ANDROID_NOISE_REDUCTION_AVAILABLE_NOISE_REDUCTION_MODES, /* 0xa0002 byte, static */
    ANDROID_NOISE_REDUCTION_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_NOISE_REDUCTION_MODE_OFF = 0,
    ANDROID_NOISE_REDUCTION_MODE_FAST = 1,
    ANDROID_NOISE_REDUCTION_MODE_HIGH_QUALITY = 2,
    ANDROID_NOISE_REDUCTION_MODE_MINIMAL = 3,
    ANDROID_NOISE_REDUCTION_MODE_ZERO_SHUTTER_LAG = 4,
};

/* ---- android.quirks -------------------------------------------------------- */

/* No standard tags. */
enum { ANDROID_QUIRKS_END = ANDROID_QUIRKS_START };

/* ---- android.request ------------------------------------------------------- */

enum {
    /* Chosen by the client, echoed in the result */
    ANDROID_REQUEST_ID = ANDROID_REQUEST_START, /* 0xc0000 int32 */
    ANDROID_REQUEST_FRAME_COUNT,                /* 0xc0001 int32, result: frame number */
    ANDROID_REQUEST_METADATA_MODE,              /* 0xc0002 byte */
    ANDROID_REQUEST_OUTPUT_STREAMS,             /* 0xc0003 int32, stream ids */
    ANDROID_REQUEST_INPUT_STREAMS,              /* 0xc0004 int32, stream ids */
    ANDROID_REQUEST_TYPE,                       /* 0xc0005 byte */
    /* Static: raw, processed, stalling processed */
    ANDROID_REQUEST_MAX_NUM_OUTPUT_STREAMS, /* 0xc0006 int32 */
    ANDROID_REQUEST_MAX_NUM_INPUT_STREAMS,  /* 0xc0007 int32, static */
    /* Result: frames this capture spent in the pipeline */
    ANDROID_REQUEST_PIPELINE_DEPTH,       /* 0xc0008 int32 */
    ANDROID_REQUEST_PIPELINE_MAX_DEPTH,   /* 0xc0009 int32, static */
    ANDROID_REQUEST_PARTIAL_RESULT_COUNT, /* 0xc000a int32, static: partial results per frame */
    /* Static: tags taken as session parameters */
    ANDROID_REQUEST_AVAILABLE_SESSION_KEYS,         /* 0xc000b int32 */
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES,         /* 0xc000c byte, static */
    ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS,         /* 0xc000d int32, static: tags */
    ANDROID_REQUEST_AVAILABLE_RESULT_KEYS,          /* 0xc000e int32, static: tags */
    ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, /* 0xc000f int32, static: tags */
    /* Static: tags settable per physical camera */
    ANDROID_REQUEST_AVAILABLE_PHYSICAL_CAMERA_REQUEST_KEYS, /* 0xc0010 int32 */
    ANDROID_REQUEST_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_REQUEST_METADATA_MODE_NONE = 0,
    ANDROID_REQUEST_METADATA_MODE_FULL = 1,

    ANDROID_REQUEST_TYPE_CAPTURE = 0,
    ANDROID_REQUEST_TYPE_REPROCESS = 1,

    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE = 0,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_MANUAL_SENSOR = 1,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_MANUAL_POST_PROCESSING = 2,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_RAW = 3,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_READ_SENSOR_SETTINGS = 4,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BURST_CAPTURE = 5,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_PRIVATE_REPROCESSING = 6,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_YUV_REPROCESSING = 7,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_DEPTH_OUTPUT = 8,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_CONSTRAINED_HIGH_SPEED_VIDEO = 9,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_MOTION_TRACKING = 10,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA = 11,
    ANDROID_REQUEST_AVAILABLE_CAPABILITIES_MONOCHROME = 12,
};

/* ---- android.scaler -------------------------------------------------------- */

enum {
    /* X, y, width, height on the active array */
    ANDROID_SCALER_CROP_REGION = ANDROID_SCALER_START, /* 0xd0000 int32 */
    ANDROID_SCALER_ROTATE_AND_CROP,                    /* 0xd0001 byte */
    ANDROID_SCALER_AVAILABLE_MAX_DIGITAL_ZOOM,         /* 0xd0002 float, static */
    ANDROID_SCALER_CROPPING_TYPE,                      /* 0xd0003 byte, static */
    ANDROID_SCALER_AVAILABLE_ROTATE_AND_CROP_MODES,    /* 0xd0004 byte, static */
    /* Static: input format, count, output formats... */
    ANDROID_SCALER_AVAILABLE_INPUT_OUTPUT_FORMATS_MAP, /* 0xd0005 int32 */
    /* Static: format, width, height, ns */
    ANDROID_SCALER_AVAILABLE_MIN_FRAME_DURATIONS, /* 0xd0006 int64 */
    ANDROID_SCALER_AVAILABLE_STALL_DURATIONS, /* 0xd0007 int64, static: format, width, height, ns */
    ANDROID_SCALER_DEFAULT_SECURE_IMAGE_SIZE, /* 0xd0008 int32, static: width, height */
    ANDROID_SCALER_MULTI_RESOLUTION_STREAM_SUPPORTED, /* 0xd0009 byte, static */
    /* Static: format, width, height, direction */
    ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, /* 0xd000a int32 */
    ANDROID_SCALER_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_SCALER_ROTATE_AND_CROP_NONE = 0,
    ANDROID_SCALER_ROTATE_AND_CROP_90 = 1,
    ANDROID_SCALER_ROTATE_AND_CROP_180 = 2,
    ANDROID_SCALER_ROTATE_AND_CROP_270 = 3,
    ANDROID_SCALER_ROTATE_AND_CROP_AUTO = 4,

    ANDROID_SCALER_CROPPING_TYPE_CENTER_ONLY = 0,
    ANDROID_SCALER_CROPPING_TYPE_FREEFORM = 1,

    ANDROID_SCALER_MULTI_RESOLUTION_STREAM_SUPPORTED_FALSE = 0,
    ANDROID_SCALER_MULTI_RESOLUTION_STREAM_SUPPORTED_TRUE = 1,

    ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT = 0,
    ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_INPUT = 1,
};

/* ---- android.sensor -------------------------------------------------------- */

enum {
    ANDROID_SENSOR_EXPOSURE_TIME = ANDROID_SENSOR_START, /* 0xe0000 int64, ns */
    ANDROID_SENSOR_FRAME_DURATION,       /* 0xe0001 int64, ns from start of one frame to the next */
    ANDROID_SENSOR_SENSITIVITY,          /* 0xe0002 int32, ISO */
    ANDROID_SENSOR_TIMESTAMP,            /* 0xe0003 int64, result: ns, start of exposure */
    ANDROID_SENSOR_ROLLING_SHUTTER_SKEW, /* 0xe0004 int64, result: ns */
    ANDROID_SENSOR_ORIENTATION,          /* 0xe0005 int32, static: degrees clockwise */
    ANDROID_SENSOR_TEST_PATTERN_MODE,    /* 0xe0006 byte */
    /* R, Geven, Godd, B for the solid colour pattern */
    ANDROID_SENSOR_TEST_PATTERN_DATA,            /* 0xe0007 int32 */
    ANDROID_SENSOR_AVAILABLE_TEST_PATTERN_MODES, /* 0xe0008 byte, static */
    ANDROID_SENSOR_NEUTRAL_COLOR_POINT,          /* 0xe0009 rational, result: R, G, B */
    ANDROID_SENSOR_NOISE_PROFILE,          /* 0xe000a double, result: S, O pairs per channel */
    ANDROID_SENSOR_GREEN_SPLIT,            /* 0xe000b float, result */
    ANDROID_SENSOR_DYNAMIC_BLACK_LEVEL,    /* 0xe000c float, result: per CFA channel */
    ANDROID_SENSOR_DYNAMIC_WHITE_LEVEL,    /* 0xe000d int32, result */
    ANDROID_SENSOR_REFERENCE_ILLUMINANT1,  /* 0xe000e byte, static */
    ANDROID_SENSOR_REFERENCE_ILLUMINANT2,  /* 0xe000f byte, static */
    ANDROID_SENSOR_CALIBRATION_TRANSFORM1, /* 0xe0010 rational, static: 3x3 */
    ANDROID_SENSOR_CALIBRATION_TRANSFORM2, /* 0xe0011 rational, static: 3x3 */
    ANDROID_SENSOR_COLOR_TRANSFORM1,       /* 0xe0012 rational, static: 3x3 */
    ANDROID_SENSOR_COLOR_TRANSFORM2,       /* 0xe0013 rational, static: 3x3 */
    ANDROID_SENSOR_FORWARD_MATRIX1,        /* 0xe0014 rational, static: 3x3 */
    ANDROID_SENSOR_FORWARD_MATRIX2,        /* 0xe0015 rational, static: 3x3 */
    ANDROID_SENSOR_BASE_GAIN_FACTOR,       /* 0xe0016 rational, static */
    ANDROID_SENSOR_BLACK_LEVEL_PATTERN,    /* 0xe0017 int32, static: per CFA channel */
    ANDROID_SENSOR_MAX_ANALOG_SENSITIVITY, /* 0xe0018 int32, static: ISO */
    /* Static: x, y, width, height quadruples */
    ANDROID_SENSOR_OPTICAL_BLACK_REGIONS, /* 0xe0019 int32 */
    ANDROID_SENSOR_TEMPERATURE,           /* 0xe001a float, result: degrees Celsius */
    ANDROID_SENSOR_PROFILE_HUE_SAT_MAP,   /* 0xe001b float, result */
    ANDROID_SENSOR_PROFILE_TONE_CURVE,    /* 0xe001c float, result: in, out pairs */
    /* Static: the lens shading map is already applied to RAW */
    ANDROID_SENSOR_LENS_SHADING_APPLIED, /* 0xe001d byte */
    ANDROID_SENSOR_OPAQUE_RAW_SIZE,      /* 0xe001e int32, static: width, height, bytes per frame */
    ANDROID_SENSOR_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_SENSOR_TEST_PATTERN_MODE_OFF = 0,
    ANDROID_SENSOR_TEST_PATTERN_MODE_SOLID_COLOR = 1,
    ANDROID_SENSOR_TEST_PATTERN_MODE_COLOR_BARS = 2,
    ANDROID_SENSOR_TEST_PATTERN_MODE_COLOR_BARS_FADE_TO_GRAY = 3,
    ANDROID_SENSOR_TEST_PATTERN_MODE_PN9 = 4,

    ANDROID_SENSOR_REFERENCE_ILLUMINANT1_DAYLIGHT = 1,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT1_FLUORESCENT = 2,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT1_TUNGSTEN = 3,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT1_FLASH = 4,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT1_STANDARD_A = 17,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT1_D65 = 21,

    ANDROID_SENSOR_REFERENCE_ILLUMINANT2_DAYLIGHT = 1,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT2_FLUORESCENT = 2,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT2_TUNGSTEN = 3,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT2_FLASH = 4,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT2_STANDARD_A = 17,
    ANDROID_SENSOR_REFERENCE_ILLUMINANT2_D65 = 21,

    ANDROID_SENSOR_LENS_SHADING_APPLIED_FALSE = 0,
    ANDROID_SENSOR_LENS_SHADING_APPLIED_TRUE = 1,
};

/* ---- android.sensor.info --------------------------------------------------- */

enum {
    /* Static: x, y, width, height */
    ANDROID_SENSOR_INFO_ACTIVE_ARRAY_SIZE = ANDROID_SENSOR_INFO_START, /* 0xf0000 int32 */
    ANDROID_SENSOR_INFO_PIXEL_ARRAY_SIZE,         /* 0xf0001 int32, static: width, height */
    ANDROID_SENSOR_INFO_SENSITIVITY_RANGE,        /* 0xf0002 int32, static: min, max ISO */
    ANDROID_SENSOR_INFO_EXPOSURE_TIME_RANGE,      /* 0xf0003 int64, static: min, max ns */
    ANDROID_SENSOR_INFO_MAX_FRAME_DURATION,       /* 0xf0004 int64, static: ns */
    ANDROID_SENSOR_INFO_TIMESTAMP_SOURCE,         /* 0xf0005 byte, static */
    ANDROID_SENSOR_INFO_PHYSICAL_SIZE,            /* 0xf0006 float, static: width, height in mm */
    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT, /* 0xf0007 byte, static */
    ANDROID_SENSOR_INFO_WHITE_LEVEL,              /* 0xf0008 int32, static */
    /* Static: x, y, width, height */
    ANDROID_SENSOR_INFO_PRE_CORRECTION_ACTIVE_ARRAY_SIZE, /* 0xf0009 int32 */
    ANDROID_SENSOR_INFO_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_SENSOR_INFO_TIMESTAMP_SOURCE_UNKNOWN = 0,
    ANDROID_SENSOR_INFO_TIMESTAMP_SOURCE_REALTIME = 1,

    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_RGGB = 0,
    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_GRBG = 1,
    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_GBRG = 2,
    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_BGGR = 3,
    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_RGB = 4,
    ANDROID_SENSOR_INFO_COLOR_FILTER_ARRANGEMENT_MONO = 5,
};

/* ---- android.shading ------------------------------------------------------- */

enum {
    ANDROID_SHADING_MODE = ANDROID_SHADING_START, /* 0x100000 byte */
    ANDROID_SHADING_STRENGTH,                     /* 0x100001 byte, 1 (weakest) to 10 */
    ANDROID_SHADING_AVAILABLE_MODES,              /* 0x100002 byte, static */
    ANDROID_SHADING_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_SHADING_MODE_OFF = 0,
    ANDROID_SHADING_MODE_FAST = 1,
    ANDROID_SHADING_MODE_HIGH_QUALITY = 2,
};

/* ---- android.statistics ---------------------------------------------------- */

enum {
    ANDROID_STATISTICS_FACE_DETECT_MODE = ANDROID_STATISTICS_START, /* 0x110000 byte */
    /* Result: xmin, ymin, xmax, ymax per face */
    ANDROID_STATISTICS_FACE_RECTANGLES,    /* 0x110001 int32 */
    ANDROID_STATISTICS_FACE_SCORES,        /* 0x110002 byte, result: 1 to 100 per face */
    ANDROID_STATISTICS_FACE_IDS,           /* 0x110003 int32, result */
    ANDROID_STATISTICS_FACE_LANDMARKS,     /* 0x110004 int32, result: eyes and mouth, x, y each */
    ANDROID_STATISTICS_HISTOGRAM_MODE,     /* 0x110005 byte */
    ANDROID_STATISTICS_HISTOGRAM,          /* 0x110006 int32, result: bucket counts per channel */
    ANDROID_STATISTICS_SHARPNESS_MAP_MODE, /* 0x110007 byte */
    ANDROID_STATISTICS_SHARPNESS_MAP,      /* 0x110008 int32, result: R, G, B per cell */
    ANDROID_STATISTICS_LENS_SHADING_MAP_MODE, /* 0x110009 byte */
    ANDROID_STATISTICS_LENS_SHADING_MAP,   /* 0x11000a float, result: gains per cell and channel */
    ANDROID_STATISTICS_SCENE_FLICKER,      /* 0x11000b byte, result */
    ANDROID_STATISTICS_HOT_PIXEL_MAP_MODE, /* 0x11000c byte */
    ANDROID_STATISTICS_HOT_PIXEL_MAP,      /* 0x11000d int32, result: x, y pairs */
    ANDROID_STATISTICS_OIS_DATA_MODE,      /* 0x11000e byte */
    ANDROID_STATISTICS_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_STATISTICS_FACE_DETECT_MODE_OFF = 0,
    ANDROID_STATISTICS_FACE_DETECT_MODE_SIMPLE = 1,
    ANDROID_STATISTICS_FACE_DETECT_MODE_FULL = 2,

    ANDROID_STATISTICS_HISTOGRAM_MODE_OFF = 0,
    ANDROID_STATISTICS_HISTOGRAM_MODE_ON = 1,

    ANDROID_STATISTICS_SHARPNESS_MAP_MODE_OFF = 0,
    ANDROID_STATISTICS_SHARPNESS_MAP_MODE_ON = 1,

    ANDROID_STATISTICS_LENS_SHADING_MAP_MODE_OFF = 0,
    ANDROID_STATISTICS_LENS_SHADING_MAP_MODE_ON = 1,

    ANDROID_STATISTICS_SCENE_FLICKER_NONE = 0,
    ANDROID_STATISTICS_SCENE_FLICKER_50HZ = 1,
    ANDROID_STATISTICS_SCENE_FLICKER_60HZ = 2,

    ANDROID_STATISTICS_HOT_PIXEL_MAP_MODE_OFF = 0,
    ANDROID_STATISTICS_HOT_PIXEL_MAP_MODE_ON = 1,

    ANDROID_STATISTICS_OIS_DATA_MODE_OFF = 0,
    ANDROID_STATISTICS_OIS_DATA_MODE_ON = 1,
};

/* ---- android.statistics.info ----------------------------------------------- */

enum {
    /* Static */
    ANDROID_STATISTICS_INFO_AVAILABLE_FACE_DETECT_MODES =
        ANDROID_STATISTICS_INFO_START,                     /* 0x120000 byte */
    ANDROID_STATISTICS_INFO_MAX_FACE_COUNT,                /* 0x120001 int32, static */
    ANDROID_STATISTICS_INFO_AVAILABLE_HOT_PIXEL_MAP_MODES, /* 0x120002 byte, static */
    ANDROID_STATISTICS_INFO_HISTOGRAM_BUCKET_COUNT,        /* 0x120003 int32, static */
    ANDROID_STATISTICS_INFO_MAX_HISTOGRAM_COUNT,           /* 0x120004 int32, static */
    ANDROID_STATISTICS_INFO_SHARPNESS_MAP_SIZE,      /* 0x120005 int32, static: columns, rows */
    ANDROID_STATISTICS_INFO_MAX_SHARPNESS_MAP_VALUE, /* 0x120006 int32, static */
    ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES, /* 0x120007 byte, static */
    ANDROID_STATISTICS_INFO_AVAILABLE_OIS_DATA_MODES,         /* 0x120008 byte, static */
    ANDROID_STATISTICS_INFO_END
};

/* ---- android.tonemap ------------------------------------------------------- */

enum {
    ANDROID_TONEMAP_MODE = ANDROID_TONEMAP_START, /* 0x130000 byte */
    ANDROID_TONEMAP_CURVE_RED,                    /* 0x130001 float, in, out pairs */
    ANDROID_TONEMAP_CURVE_GREEN,                  /* 0x130002 float, in, out pairs */
    ANDROID_TONEMAP_CURVE_BLUE,                   /* 0x130003 float, in, out pairs */
    ANDROID_TONEMAP_GAMMA,                        /* 0x130004 float */
    ANDROID_TONEMAP_PRESET_CURVE,                 /* 0x130005 byte */
    ANDROID_TONEMAP_MAX_CURVE_POINTS,             /* 0x130006 int32, static */
    ANDROID_TONEMAP_AVAILABLE_TONE_MAP_MODES,     /* 0x130007 byte, static */
    ANDROID_TONEMAP_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_TONEMAP_MODE_CONTRAST_CURVE = 0,
    ANDROID_TONEMAP_MODE_FAST = 1,
    ANDROID_TONEMAP_MODE_HIGH_QUALITY = 2,
    ANDROID_TONEMAP_MODE_GAMMA_VALUE = 3,
    ANDROID_TONEMAP_MODE_PRESET_CURVE = 4,

    ANDROID_TONEMAP_PRESET_CURVE_SRGB = 0,
    ANDROID_TONEMAP_PRESET_CURVE_REC709 = 1,
};

/* ---- android.led ----------------------------------------------------------- */

enum {
    ANDROID_LED_TRANSMIT = ANDROID_LED_START, /* 0x140000 byte */
    ANDROID_LED_AVAILABLE_LEDS,               /* 0x140001 byte, static */
    ANDROID_LED_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_LED_TRANSMIT_OFF = 0,
    ANDROID_LED_TRANSMIT_ON = 1,

    ANDROID_LED_AVAILABLE_LEDS_TRANSMIT = 0,
};

/* ---- android.info ---------------------------------------------------------- */

enum {
    ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL = ANDROID_INFO_START, /* 0x150000 byte, static */
    ANDROID_INFO_VERSION,                                       /* 0x150001 byte, static: text */
    ANDROID_INFO_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL_LEGACY = 0,
    ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL_LIMITED = 1,
    ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL_FULL = 2,
    ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL_LEVEL_3 = 3,
    ANDROID_INFO_SUPPORTED_HARDWARE_LEVEL_EXTERNAL = 4,
};

/* ---- android.blackLevel ---------------------------------------------------- */

enum {
    ANDROID_BLACK_LEVEL_LOCK = ANDROID_BLACK_LEVEL_START, /* 0x160000 byte */
    ANDROID_BLACK_LEVEL_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_BLACK_LEVEL_LOCK_OFF = 0,
    ANDROID_BLACK_LEVEL_LOCK_ON = 1,
};

/* ---- android.sync ---------------------------------------------------------- */

enum {
    /* Result: last frame whose settings are all applied */
    ANDROID_SYNC_FRAME_NUMBER = ANDROID_SYNC_START, /* 0x170000 int64 */
    ANDROID_SYNC_MAX_LATENCY, /* 0x170001 int32, static: frames until settings take effect */
    ANDROID_SYNC_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_SYNC_FRAME_NUMBER_CONVERGING = -1,
    ANDROID_SYNC_FRAME_NUMBER_UNKNOWN = -2,

    ANDROID_SYNC_MAX_LATENCY_PER_FRAME_CONTROL = 0,
    ANDROID_SYNC_MAX_LATENCY_UNKNOWN = -1,
};

/* ---- android.reprocess ----------------------------------------------------- */

enum {
    ANDROID_REPROCESS_EFFECTIVE_EXPOSURE_FACTOR = ANDROID_REPROCESS_START, /* 0x180000 float */
    ANDROID_REPROCESS_MAX_CAPTURE_STALL, /* 0x180001 int32, static: frames */
    ANDROID_REPROCESS_END
};

/* ---- android.depth --------------------------------------------------------- */

enum {
    ANDROID_DEPTH_MAX_DEPTH_SAMPLES = ANDROID_DEPTH_START, /* 0x190000 int32, static */
    /* Static: format, width, height, direction */
    ANDROID_DEPTH_AVAILABLE_DEPTH_STREAM_CONFIGURATIONS, /* 0x190001 int32 */
    /* Static: format, width, height, ns */
    ANDROID_DEPTH_AVAILABLE_DEPTH_MIN_FRAME_DURATIONS, /* 0x190002 int64 */
    /* Static: format, width, height, ns */
    ANDROID_DEPTH_AVAILABLE_DEPTH_STALL_DURATIONS, /* 0x190003 int64 */
    ANDROID_DEPTH_DEPTH_IS_EXCLUSIVE,              /* 0x190004 byte, static */
    ANDROID_DEPTH_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_DEPTH_AVAILABLE_DEPTH_STREAM_CONFIGURATIONS_OUTPUT = 0,
    ANDROID_DEPTH_AVAILABLE_DEPTH_STREAM_CONFIGURATIONS_INPUT = 1,

    ANDROID_DEPTH_DEPTH_IS_EXCLUSIVE_FALSE = 0,
    ANDROID_DEPTH_DEPTH_IS_EXCLUSIVE_TRUE = 1,
};

/* ---- android.logicalMultiCamera -------------------------------------------- */

enum {
    /* Static: NUL-terminated camera ids */
    ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS =
        ANDROID_LOGICAL_MULTI_CAMERA_START,          /* 0x1a0000 byte */
    ANDROID_LOGICAL_MULTI_CAMERA_SENSOR_SYNC_TYPE,   /* 0x1a0001 byte, static */
    ANDROID_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, /* 0x1a0002 byte, result: text */
    ANDROID_LOGICAL_MULTI_CAMERA_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_LOGICAL_MULTI_CAMERA_SENSOR_SYNC_TYPE_APPROXIMATE = 0,
    ANDROID_LOGICAL_MULTI_CAMERA_SENSOR_SYNC_TYPE_CALIBRATED = 1,
};

/* ---- android.distortionCorrection ------------------------------------------ */

enum {
    ANDROID_DISTORTION_CORRECTION_MODE = ANDROID_DISTORTION_CORRECTION_START, /* 0x1b0000 byte */
    ANDROID_DISTORTION_CORRECTION_AVAILABLE_MODES, /* 0x1b0001 byte, static */
    ANDROID_DISTORTION_CORRECTION_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_DISTORTION_CORRECTION_MODE_OFF = 0,
    ANDROID_DISTORTION_CORRECTION_MODE_FAST = 1,
    ANDROID_DISTORTION_CORRECTION_MODE_HIGH_QUALITY = 2,
};

/* ---- android.heic ---------------------------------------------------------- */

enum {
    /* Static: format, width, height, direction */
    ANDROID_HEIC_AVAILABLE_HEIC_STREAM_CONFIGURATIONS = ANDROID_HEIC_START, /* 0x1c0000 int32 */
    /* Static: format, width, height, ns */
    ANDROID_HEIC_AVAILABLE_HEIC_MIN_FRAME_DURATIONS, /* 0x1c0001 int64 */
    /* Static: format, width, height, ns */
    ANDROID_HEIC_AVAILABLE_HEIC_STALL_DURATIONS, /* 0x1c0002 int64 */
    ANDROID_HEIC_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_HEIC_AVAILABLE_HEIC_STREAM_CONFIGURATIONS_OUTPUT = 0,
    ANDROID_HEIC_AVAILABLE_HEIC_STREAM_CONFIGURATIONS_INPUT = 1,
};

/* ---- android.heic.info ----------------------------------------------------- */

enum {
    ANDROID_HEIC_INFO_SUPPORTED = ANDROID_HEIC_INFO_START, /* 0x1d0000 byte, static */
    ANDROID_HEIC_INFO_MAX_JPEG_APP_SEGMENTS_COUNT,         /* 0x1d0001 byte, static */
    ANDROID_HEIC_INFO_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_HEIC_INFO_SUPPORTED_FALSE = 0,
    ANDROID_HEIC_INFO_SUPPORTED_TRUE = 1,
};

/* ---- android.automotive ---------------------------------------------------- */

enum {
    ANDROID_AUTOMOTIVE_LOCATION = ANDROID_AUTOMOTIVE_START, /* 0x1e0000 byte, static */
    ANDROID_AUTOMOTIVE_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_AUTOMOTIVE_LOCATION_INTERIOR = 0,
    ANDROID_AUTOMOTIVE_LOCATION_EXTERIOR_OTHER = 1,
    ANDROID_AUTOMOTIVE_LOCATION_EXTERIOR_FRONT = 2,
    ANDROID_AUTOMOTIVE_LOCATION_EXTERIOR_REAR = 3,
    ANDROID_AUTOMOTIVE_LOCATION_EXTERIOR_LEFT = 4,
    ANDROID_AUTOMOTIVE_LOCATION_EXTERIOR_RIGHT = 5,
};

/* ---- android.automotive.lens ----------------------------------------------- */

enum {
    /* Static: one value per direction the lens sees */
    ANDROID_AUTOMOTIVE_LENS_FACING = ANDROID_AUTOMOTIVE_LENS_START, /* 0x1f0000 byte */
    ANDROID_AUTOMOTIVE_LENS_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_AUTOMOTIVE_LENS_FACING_EXTERIOR_OTHER = 0,
    ANDROID_AUTOMOTIVE_LENS_FACING_EXTERIOR_FRONT = 1,
    ANDROID_AUTOMOTIVE_LENS_FACING_EXTERIOR_REAR = 2,
    ANDROID_AUTOMOTIVE_LENS_FACING_EXTERIOR_LEFT = 3,
    ANDROID_AUTOMOTIVE_LENS_FACING_EXTERIOR_RIGHT = 4,
    ANDROID_AUTOMOTIVE_LENS_FACING_INTERIOR = 5,
};

/* ---- android.extension ----------------------------------------------------- */

enum {
    ANDROID_EXTENSION_CURRENT_TYPE = ANDROID_EXTENSION_START, /* 0x200000 byte, result */
    ANDROID_EXTENSION_STRENGTH,                               /* 0x200001 int32, 0 to 100 */
    ANDROID_EXTENSION_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_EXTENSION_CURRENT_TYPE_AUTOMATIC = 0,
    ANDROID_EXTENSION_CURRENT_TYPE_BOKEH = 1,
    ANDROID_EXTENSION_CURRENT_TYPE_HDR = 2,
    ANDROID_EXTENSION_CURRENT_TYPE_NIGHT = 3,
    ANDROID_EXTENSION_CURRENT_TYPE_FACE_RETOUCH = 4,
};

/* ---- android.jpegr --------------------------------------------------------- */

enum {
    /* Static: format, width, height, direction */
    ANDROID_JPEGR_AVAILABLE_JPEG_R_STREAM_CONFIGURATIONS = ANDROID_JPEGR_START, /* 0x210000 int32 */
    /* Static: format, width, height, ns */
    ANDROID_JPEGR_AVAILABLE_JPEG_R_MIN_FRAME_DURATIONS, /* 0x210001 int64 */
    /* Static: format, width, height, ns */
    ANDROID_JPEGR_AVAILABLE_JPEG_R_STALL_DURATIONS, /* 0x210002 int64 */
    ANDROID_JPEGR_END
};

/* Values of the enumerated tags above. */
enum {
    ANDROID_JPEGR_AVAILABLE_JPEG_R_STREAM_CONFIGURATIONS_OUTPUT = 0,
    ANDROID_JPEGR_AVAILABLE_JPEG_R_STREAM_CONFIGURATIONS_INPUT = 1,
};

/* ---- android.sharedSession ------------------------------------------------- */

enum {
    ANDROID_SHARED_SESSION_COLOR_SPACE = ANDROID_SHARED_SESSION_START, /* 0x220000 byte, static */
    ANDROID_SHARED_SESSION_OUTPUT_CONFIGURATIONS,                      /* 0x220001 int64, static */
    ANDROID_SHARED_SESSION_END
};

#ifdef __cplusplus
}
#endif
