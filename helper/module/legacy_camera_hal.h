// SPDX-License-Identifier: Apache-2.0
/**
 * The legacy camera HAL interface: a hardware module that describes its
 * cameras and opens camera3 devices, and the structures a camera3 device
 * exchanges with its client (stream configurations, capture requests,
 * capture results and notifications).
 *
 * A module shared object exports one camera_module_t under the symbol named
 * by HAL_MODULE_INFO_SYM_AS_STR. Every entry of a module may be called from
 * any thread of the client; a device calls the client's callback table from
 * threads of its own.
 *
 * Versions are the major number shifted left by 8 bits plus the minor number.
 * Module API versions live in hw_module_t::module_api_version, device API
 * versions in camera_info_t::device_version and hw_device_t::version.
 *
 * Writing a module: include this header (it includes everything it uses:
 * the camera metadata library's C API and cutils/native_handle.h, from the
 * platform utilities' headers) and link only the camera metadata library,
 * camdev34::camera_metadata, which the provider shares with the module. In
 * one source file define the module record, in C or C++ alike:
 *     camera_module_t HAL_MODULE_INFO_SYM = {.common = {.tag = HARDWARE_MODULE_TAG,
 *         .module_api_version = CAMERA_MODULE_API_VERSION_2_4,
 *         .hal_api_version = HARDWARE_HAL_API_VERSION, ...}, ...};
 * The declaration below gives the symbol C linkage and default visibility
 * (HAL_MODULE_EXPORT), so it is found by name even when the module is built
 * with -fvisibility=hidden; no extern "C" block or attribute is needed at
 * the definition. Nothing else of the module needs to be visible.
 */
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <cutils/native_handle.h>

#include "platform/Export.h"
#include "platform/camera_metadata/camera_metadata.h"
#include "platform/camera_metadata/camera_vendor_tags.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Versions ----

#define HARDWARE_MAKE_API_VERSION(maj, min) ((((maj)&0xff) << 8) | ((min)&0xff))
#define HARDWARE_MODULE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
#define HARDWARE_DEVICE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)

#define CAMERA_MODULE_API_VERSION_2_0 HARDWARE_MODULE_API_VERSION(2, 0)
#define CAMERA_MODULE_API_VERSION_2_1 HARDWARE_MODULE_API_VERSION(2, 1)
#define CAMERA_MODULE_API_VERSION_2_2 HARDWARE_MODULE_API_VERSION(2, 2)
#define CAMERA_MODULE_API_VERSION_2_3 HARDWARE_MODULE_API_VERSION(2, 3)
#define CAMERA_MODULE_API_VERSION_2_4 HARDWARE_MODULE_API_VERSION(2, 4)
#define CAMERA_MODULE_API_VERSION_2_5 HARDWARE_MODULE_API_VERSION(2, 5)

#define CAMERA_DEVICE_API_VERSION_1_0 HARDWARE_DEVICE_API_VERSION(1, 0)
#define CAMERA_DEVICE_API_VERSION_3_0 HARDWARE_DEVICE_API_VERSION(3, 0)
#define CAMERA_DEVICE_API_VERSION_3_1 HARDWARE_DEVICE_API_VERSION(3, 1)
#define CAMERA_DEVICE_API_VERSION_3_2 HARDWARE_DEVICE_API_VERSION(3, 2)
#define CAMERA_DEVICE_API_VERSION_3_3 HARDWARE_DEVICE_API_VERSION(3, 3)
#define CAMERA_DEVICE_API_VERSION_3_4 HARDWARE_DEVICE_API_VERSION(3, 4)
#define CAMERA_DEVICE_API_VERSION_3_5 HARDWARE_DEVICE_API_VERSION(3, 5)

/** The version of this header, for hw_module_t::hal_api_version of a module built with it. */
#define HARDWARE_HAL_API_VERSION HARDWARE_MAKE_API_VERSION(1, 0)

// ---- Hardware module and device ----

/** Magic values that start every module and device record ("HMOD", "HDEV"). */
#define HARDWARE_MODULE_TAG 0x484d4f44u
#define HARDWARE_DEVICE_TAG 0x48444556u

/** The id of camera modules, and the symbol under which a module .so exports its record. */
#define CAMERA_HARDWARE_MODULE_ID "camera"
#define HAL_MODULE_INFO_SYM HMI
#define HAL_MODULE_INFO_SYM_AS_STR "HMI"
/** Makes a module's record visible outside its shared object (see "Writing a module"). */
#define HAL_MODULE_EXPORT CAMDEV34_EXPORT

typedef struct hw_module hw_module_t;
typedef struct hw_module_methods hw_module_methods_t;
typedef struct hw_device hw_device_t;

struct hw_module_methods {
    /** Opens the device named by id; 0 and *device set, or a negative errno. */
    int (*open)(const hw_module_t* module, const char* id, hw_device_t** device);
};

struct hw_module {
    uint32_t tag;                /* HARDWARE_MODULE_TAG */
    uint16_t module_api_version; /* the module's API, CAMERA_MODULE_API_VERSION_* */
    uint16_t hal_api_version;    /* the version of this header the module was built for */
    const char* id;              /* CAMERA_HARDWARE_MODULE_ID */
    const char* name;
    const char* author;
    hw_module_methods_t* methods;
    void* dso; /* the module's shared object handle, filled by whoever loaded it */
};

struct hw_device {
    uint32_t tag;     /* HARDWARE_DEVICE_TAG */
    uint32_t version; /* the device's API, CAMERA_DEVICE_API_VERSION_* */
    const hw_module_t* module;
    /** Closes the device and frees it; 0 or a negative errno. */
    int (*close)(hw_device_t* device);
};

// ---- Camera module ----

enum {
    CAMERA_FACING_BACK = 0,
    CAMERA_FACING_FRONT = 1,
    CAMERA_FACING_EXTERNAL = 2,
};

typedef struct camera_info {
    int facing;      /* CAMERA_FACING_* */
    int orientation; /* clockwise rotation of the sensor image: 0, 90, 180 or 270 */
    uint32_t device_version;
    /** Owned by the module; stays valid for the module's lifetime. */
    const camera_metadata_t* static_camera_characteristics;
    int resource_cost; /* 0 to 100 */
    char** conflicting_devices;
    size_t conflicting_devices_length;
} camera_info_t;

/** Camera presence, as camera_device_status_change reports it. */
typedef enum camera_device_status {
    CAMERA_DEVICE_STATUS_NOT_PRESENT = 0,
    CAMERA_DEVICE_STATUS_PRESENT = 1,
    CAMERA_DEVICE_STATUS_ENUMERATING = 2,
} camera_device_status_t;

/** Flash unit state, as torch_mode_status_change reports it. */
typedef enum torch_mode_status {
    TORCH_MODE_STATUS_NOT_AVAILABLE = 0,
    TORCH_MODE_STATUS_AVAILABLE_OFF = 1,
    TORCH_MODE_STATUS_AVAILABLE_ON = 2,
} torch_mode_status_t;

/** Bits of the physical device state given to notify_device_state_change. */
enum {
    CAMERA_DEVICE_STATE_NORMAL = 0,
    CAMERA_DEVICE_STATE_BACK_COVERED = 1 << 0,
    CAMERA_DEVICE_STATE_FRONT_COVERED = 1 << 1,
    CAMERA_DEVICE_STATE_FOLDED = 1 << 2,
};

/** Status changes a module reports to its client, from any thread. */
typedef struct camera_module_callbacks camera_module_callbacks_t;
struct camera_module_callbacks {
    void (*camera_device_status_change)(const camera_module_callbacks_t* callbacks, int camera_id,
                                        int new_status);
    void (*torch_mode_status_change)(const camera_module_callbacks_t* callbacks,
                                     const char* camera_id, int new_status);
};

/** One stream of a combination a module is asked about. */
typedef struct camera_stream {
    int stream_type; /* camera3_stream_type_t */
    uint32_t width;
    uint32_t height;
    int format;
    uint32_t usage;
    int32_t data_space;
    int rotation; /* camera3_stream_rotation_t */
    const char* physical_camera_id;
} camera_stream_t;

typedef struct camera_stream_combination {
    uint32_t num_streams;
    const camera_stream_t* streams;
    uint32_t operation_mode; /* camera3_stream_configuration_mode_t */
} camera_stream_combination_t;

typedef struct camera_module {
    hw_module_t common;

    /** Number of public cameras, numbered 0 to count - 1. */
    int (*get_number_of_cameras)(void);
    /** Fills *info for a camera (or, below module API 2.0, a physical camera id too). 0 or a
     * negative errno. */
    int (*get_camera_info)(int camera_id, camera_info_t* info);
    /** From module API 2.1. */
    int (*set_callbacks)(const camera_module_callbacks_t* callbacks);
    /** Fills ops with the module's vendor tag queries; may be NULL. */
    void (*get_vendor_tag_ops)(vendor_tag_ops_t* ops);
    /** Opens a device of an older API version; from module API 2.3, may be NULL. */
    int (*open_legacy)(const hw_module_t* module, const char* id, uint32_t hal_version,
                       hw_device_t** device);
    /** Turns the flash unit of a camera on or off; from module API 2.4, may be NULL. */
    int (*set_torch_mode)(const char* camera_id, bool enabled);
    /** Called once after loading, before anything else; from module API 2.4, may be NULL. */
    int (*init)(void);
    /** Static characteristics of a physical camera (ids follow the public ones); the buffer
     * stays the module's. From module API 2.5, may be NULL. */
    int (*get_physical_camera_info)(int physical_camera_id, camera_metadata_t** static_metadata);
    /** 0 when the camera can stream this combination, -EINVAL when not; may be NULL. */
    int (*is_stream_combination_supported)(int camera_id,
                                           const camera_stream_combination_t* streams);
    /** CAMERA_DEVICE_STATE_* bits; from module API 2.5, may be NULL. */
    void (*notify_device_state_change)(uint64_t device_state);
} camera_module_t;

/** The record a module shared object defines and exports; a client finds it with dlsym. */
extern HAL_MODULE_EXPORT camera_module_t HAL_MODULE_INFO_SYM;

// ---- Pixel formats the camera interface names ----

#define HAL_PIXEL_FORMAT_RAW16 0x20
#define HAL_PIXEL_FORMAT_BLOB 0x21
#define HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED 0x22
#define HAL_PIXEL_FORMAT_YCbCr_420_888 0x23
#define HAL_PIXEL_FORMAT_RAW_OPAQUE 0x24
#define HAL_PIXEL_FORMAT_RAW10 0x25
#define HAL_PIXEL_FORMAT_RAW12 0x26
#define HAL_PIXEL_FORMAT_Y8 0x20203859
#define HAL_PIXEL_FORMAT_Y16 0x20363159

// ---- Camera3 streams ----

typedef enum camera3_stream_type {
    CAMERA3_STREAM_OUTPUT = 0,
    CAMERA3_STREAM_INPUT = 1,
    CAMERA3_STREAM_BIDIRECTIONAL = 2,
} camera3_stream_type_t;

/** Clockwise rotation the consumer expects the device to apply. */
typedef enum camera3_stream_rotation {
    CAMERA3_STREAM_ROTATION_0 = 0,
    CAMERA3_STREAM_ROTATION_90 = 1,
    CAMERA3_STREAM_ROTATION_180 = 2,
    CAMERA3_STREAM_ROTATION_270 = 3,
} camera3_stream_rotation_t;

typedef enum camera3_stream_configuration_mode {
    CAMERA3_STREAM_CONFIGURATION_NORMAL_MODE = 0,
    CAMERA3_STREAM_CONFIGURATION_CONSTRAINED_HIGH_SPEED_MODE = 1,
    CAMERA3_VENDOR_STREAM_CONFIGURATION_MODE_START = 0x8000,
} camera3_stream_configuration_mode_t;

/**
 * Buffer usage bits of camera3_stream_t::usage. configure_streams ORs in what
 * the device does with a stream's buffers: CAMERA3_USAGE_CAMERA_OUTPUT for an
 * output stream it fills, CAMERA3_USAGE_CAMERA_INPUT for an input stream it
 * reads, the CPU bits when it touches the pixels with the CPU. The field is
 * 32 bits wide; the values are those of the camera interface's 64-bit
 * BufferUsage, all of them in the low 32 bits, so a stream's usage widens to
 * the buffer allocator's uint64_t usage unchanged.
 */
#define CAMERA3_USAGE_CPU_READ_RARELY 0x00000002u
#define CAMERA3_USAGE_CPU_READ_OFTEN 0x00000003u
#define CAMERA3_USAGE_CPU_WRITE_RARELY 0x00000020u
#define CAMERA3_USAGE_CPU_WRITE_OFTEN 0x00000030u
#define CAMERA3_USAGE_GPU_TEXTURE 0x00000100u
#define CAMERA3_USAGE_COMPOSER_OVERLAY 0x00000800u
#define CAMERA3_USAGE_VIDEO_ENCODER 0x00010000u
#define CAMERA3_USAGE_CAMERA_OUTPUT 0x00020000u
#define CAMERA3_USAGE_CAMERA_INPUT 0x00040000u

/**
 * One stream. The client fills the description; configure_streams fills
 * usage (the device's own CAMERA3_USAGE_* bits are ORed in), max_buffers and
 * priv, and may override format and data_space of implementation-defined
 * streams. The record keeps its address for as long as the stream stays
 * configured.
 */
typedef struct camera3_stream {
    int stream_type; /* camera3_stream_type_t */
    uint32_t width;
    uint32_t height;
    int format; /* HAL_PIXEL_FORMAT_* */
    uint32_t usage;
    uint32_t max_buffers;
    void* priv; /* the device's own */
    int32_t data_space;
    int rotation; /* camera3_stream_rotation_t */
    /** Empty or NULL for a stream of the logical camera; from device API 3.5. */
    const char* physical_camera_id;
} camera3_stream_t;

typedef struct camera3_stream_configuration {
    uint32_t num_streams;
    camera3_stream_t** streams;
    uint32_t operation_mode; /* camera3_stream_configuration_mode_t */
    /** Session-wide settings, or NULL; from device API 3.5. */
    const camera_metadata_t* session_parameters;
} camera3_stream_configuration_t;

typedef enum camera3_buffer_status {
    CAMERA3_BUFFER_STATUS_OK = 0,
    CAMERA3_BUFFER_STATUS_ERROR = 1,
} camera3_buffer_status_t;

/**
 * One buffer of a stream. Fences are sync file descriptors, -1 for none: the
 * device waits on acquire_fence before using the buffer and hands back a
 * release_fence (or -1) that the client waits on.
 *
 * Ownership of the descriptors: when process_capture_request accepts a
 * request (returns 0), the device owns the acquire fences it was given and
 * closes each of them, even for a buffer it later returns in error; when it
 * refuses the request (returns an error), it has taken nothing and the
 * caller keeps and closes them. A buffer handed back, in a result, carries
 * acquire_fence -1 and a release_fence that is -1 or a fence the client owns
 * from then on; a buffer returned with CAMERA3_BUFFER_STATUS_ERROR does the
 * same, and its release_fence, when not -1, signals once the device is done
 * with the buffer.
 */
typedef struct camera3_stream_buffer {
    camera3_stream_t* stream;
    buffer_handle_t* buffer;
    int status; /* camera3_buffer_status_t */
    int acquire_fence;
    int release_fence;
} camera3_stream_buffer_t;

// ---- Requests, results, notifications ----

typedef enum camera3_request_template {
    CAMERA3_TEMPLATE_PREVIEW = 1,
    CAMERA3_TEMPLATE_STILL_CAPTURE = 2,
    CAMERA3_TEMPLATE_VIDEO_RECORD = 3,
    CAMERA3_TEMPLATE_VIDEO_SNAPSHOT = 4,
    CAMERA3_TEMPLATE_ZERO_SHUTTER_LAG = 5,
    CAMERA3_TEMPLATE_MANUAL = 6,
    CAMERA3_TEMPLATE_COUNT,
    CAMERA3_VENDOR_TEMPLATE_START = 0x40000000,
} camera3_request_template_t;

typedef struct camera3_capture_request {
    uint32_t frame_number;
    /** NULL repeats the settings of the previous request. */
    const camera_metadata_t* settings;
    camera3_stream_buffer_t* input_buffer; /* NULL when not reprocessing */
    uint32_t num_output_buffers;
    const camera3_stream_buffer_t* output_buffers;
    /** Per physical camera settings of a logical camera, two parallel arrays (NULL when
     * num_physcam_settings is 0); from device API 3.5. */
    uint32_t num_physcam_settings;
    const char** physcam_id;
    const camera_metadata_t** physcam_settings;
} camera3_capture_request_t;

typedef struct camera3_capture_result {
    uint32_t frame_number;
    const camera_metadata_t* result; /* NULL when this result carries buffers only */
    uint32_t num_output_buffers;
    const camera3_stream_buffer_t* output_buffers;
    const camera3_stream_buffer_t* input_buffer;
    /** 1 to the device's partial result count; 0 when result is NULL. */
    uint32_t partial_result;
    /** Per physical camera result metadata, two parallel arrays; from device API 3.5. */
    uint32_t num_physcam_metadata;
    const char** physcam_ids;
    const camera_metadata_t** physcam_metadata;
} camera3_capture_result_t;

typedef enum camera3_msg_type {
    CAMERA3_MSG_ERROR = 1,
    CAMERA3_MSG_SHUTTER = 2,
    CAMERA3_NUM_MESSAGES,
} camera3_msg_type_t;

typedef enum camera3_error_msg_code {
    /** The device failed; it must be closed. */
    CAMERA3_MSG_ERROR_DEVICE = 1,
    /** The whole request failed: no result metadata, every buffer in error. */
    CAMERA3_MSG_ERROR_REQUEST = 2,
    /** The result metadata of a frame is lost; its buffers still come. */
    CAMERA3_MSG_ERROR_RESULT = 3,
    /** One buffer of a frame (error_stream) is lost. */
    CAMERA3_MSG_ERROR_BUFFER = 4,
    CAMERA3_MSG_NUM_ERRORS,
} camera3_error_msg_code_t;

typedef struct camera3_error_msg {
    uint32_t frame_number;
    camera3_stream_t* error_stream; /* NULL when the error is not tied to a stream */
    int error_code;                 /* camera3_error_msg_code_t */
} camera3_error_msg_t;

typedef struct camera3_shutter_msg {
    uint32_t frame_number;
    uint64_t timestamp; /* start of exposure, nanoseconds */
} camera3_shutter_msg_t;

typedef struct camera3_notify_msg {
    int type; /* camera3_msg_type_t */
    union {
        camera3_error_msg_t error;
        camera3_shutter_msg_t shutter;
    } message;
} camera3_notify_msg_t;

// ---- Camera3 device ----

/** The client's entries, called by the device from its own threads. */
typedef struct camera3_callback_ops camera3_callback_ops_t;
struct camera3_callback_ops {
    void (*process_capture_result)(const camera3_callback_ops_t* ops,
                                   const camera3_capture_result_t* result);
    void (*notify)(const camera3_callback_ops_t* ops, const camera3_notify_msg_t* msg);
};

typedef struct camera3_device camera3_device_t;

typedef struct camera3_device_ops {
    /** Hands the device the client's callbacks; once, right after open. 0 or -ENODEV. */
    int (*initialize)(const camera3_device_t* device, const camera3_callback_ops_t* callback_ops);
    /** Replaces the configured streams. 0, -EINVAL or -ENODEV. */
    int (*configure_streams)(const camera3_device_t* device,
                             camera3_stream_configuration_t* stream_list);
    /** Default settings for a template (camera3_request_template_t), owned by the device;
     * NULL when the template is not supported. */
    const camera_metadata_t* (*construct_default_request_settings)(const camera3_device_t* device,
                                                                   int type);
    /** Queues one request; returns once the device accepted it. 0, -EINVAL or -ENODEV. On 0
     * the device owns the request's acquire fences, otherwise the caller still does (see
     * camera3_stream_buffer_t). */
    int (*process_capture_request)(const camera3_device_t* device,
                                   camera3_capture_request_t* request);
    /** Writes a readable state listing to fd. */
    void (*dump)(const camera3_device_t* device, int fd);
    /** Finishes or fails every request in flight, then returns. 0 or -ENODEV. */
    int (*flush)(const camera3_device_t* device);
} camera3_device_ops_t;

/** What open() returns for a camera; common comes first so the two pointers convert. */
struct camera3_device {
    hw_device_t common;
    const camera3_device_ops_t* ops;
    void* priv; /* the device's own */
};

#ifdef __cplusplus
}
#endif
