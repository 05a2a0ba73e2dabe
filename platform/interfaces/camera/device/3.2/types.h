// SPDX-License-Identifier: Apache-2.0
/**
 * Records of the version 3.2 camera device interfaces: streams and their
 * configuration, buffers, capture requests and results, notifications, and
 * the pixel format, data space and buffer usage values that streams carry.
 *
 * Every record field starts zero or empty, so a default-constructed record
 * is the "zeroed" record the device code starts from.
 */
#pragma once

#include <stdint.h>
#include <string.h>

#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/common/1.0/types.h"

namespace android::hardware::camera::device::V3_2 {

/** A camera metadata buffer (camera_metadata_t) as bytes; empty means none. */
using CameraMetadata = hidl_vec<uint8_t>;

/** Pixel formats of stream buffers; the values are those of the legacy HAL. */
enum class PixelFormat : int32_t {
    RGBA_8888 = 0x1,
    RGBX_8888 = 0x2,
    RGB_888 = 0x3,
    RGB_565 = 0x4,
    BGRA_8888 = 0x5,
    YCBCR_422_SP = 0x10,
    YCRCB_420_SP = 0x11,
    YCBCR_422_I = 0x14,
    RGBA_FP16 = 0x16,
    RAW16 = 0x20,
    BLOB = 0x21,
    IMPLEMENTATION_DEFINED = 0x22,
    YCBCR_420_888 = 0x23,
    RAW_OPAQUE = 0x24,
    RAW10 = 0x25,
    RAW12 = 0x26,
    RGBA_1010102 = 0x2B,
    Y8 = 0x20203859,
    Y16 = 0x20363159,
    YV12 = 0x32315659,
};

/**
 * Data spaces: either a legacy value (below 0x10000) or the combination of a
 * standard, a transfer function and a range, each in its own bit field.
 */
enum class Dataspace : int32_t {
    UNKNOWN = 0x0,
    ARBITRARY = 0x1,

    STANDARD_SHIFT = 16,
    STANDARD_MASK = 63 << 16,
    STANDARD_UNSPECIFIED = 0 << 16,
    STANDARD_BT709 = 1 << 16,
    STANDARD_BT601_625 = 2 << 16,
    STANDARD_BT601_625_UNADJUSTED = 3 << 16,
    STANDARD_BT601_525 = 4 << 16,
    STANDARD_BT601_525_UNADJUSTED = 5 << 16,
    STANDARD_BT2020 = 6 << 16,

    TRANSFER_SHIFT = 22,
    TRANSFER_MASK = 31 << 22,
    TRANSFER_UNSPECIFIED = 0 << 22,
    TRANSFER_LINEAR = 1 << 22,
    TRANSFER_SRGB = 2 << 22,
    TRANSFER_SMPTE_170M = 3 << 22,

    RANGE_SHIFT = 27,
    RANGE_MASK = 7 << 27,
    RANGE_UNSPECIFIED = 0 << 27,
    RANGE_FULL = 1 << 27,
    RANGE_LIMITED = 2 << 27,

    // Legacy values, which the legacy HAL understands.
    SRGB_LINEAR = 0x200,
    SRGB = 0x201,
    JFIF = 0x101,
    BT601_625 = 0x102,
    BT601_525 = 0x103,
    BT709 = 0x104,
    DEPTH = 0x1000,
    SENSOR = 0x1001,

    // The same spaces in the field encoding; mapped to the legacy values
    // before they reach a legacy HAL.
    V0_SRGB_LINEAR = STANDARD_BT709 | TRANSFER_LINEAR | RANGE_FULL,
    V0_SRGB = STANDARD_BT709 | TRANSFER_SRGB | RANGE_FULL,
    V0_JFIF = STANDARD_BT601_625 | TRANSFER_SMPTE_170M | RANGE_FULL,
    V0_BT601_625 = STANDARD_BT601_625 | TRANSFER_SMPTE_170M | RANGE_LIMITED,
    V0_BT601_525 = STANDARD_BT601_525 | TRANSFER_SMPTE_170M | RANGE_LIMITED,
    V0_BT709 = STANDARD_BT709 | TRANSFER_SMPTE_170M | RANGE_LIMITED,
};

/** Buffer usage bits; a stream's usage is an OR of them. */
enum class BufferUsage : uint64_t {
    CPU_READ_MASK = 0xfULL,
    CPU_READ_NEVER = 0,
    CPU_READ_RARELY = 2,
    CPU_READ_OFTEN = 3,
    CPU_WRITE_MASK = 0xfULL << 4,
    CPU_WRITE_NEVER = 0 << 4,
    CPU_WRITE_RARELY = 2 << 4,
    CPU_WRITE_OFTEN = 3 << 4,
    GPU_TEXTURE = 1ULL << 8,
    GPU_RENDER_TARGET = 1ULL << 9,
    COMPOSER_OVERLAY = 1ULL << 11,
    COMPOSER_CLIENT_TARGET = 1ULL << 12,
    PROTECTED = 1ULL << 14,
    COMPOSER_CURSOR = 1ULL << 15,
    VIDEO_ENCODER = 1ULL << 16,
    CAMERA_OUTPUT = 1ULL << 17,
    CAMERA_INPUT = 1ULL << 18,
    RENDERSCRIPT = 1ULL << 20,
    VIDEO_DECODER = 1ULL << 22,
    SENSOR_DIRECT_DATA = 1ULL << 23,
    GPU_DATA_BUFFER = 1ULL << 24,
};

/** An OR of BufferUsage bits. */
using BufferUsageFlags = uint64_t;
/** A Dataspace value, as carried by streams. */
using DataspaceFlags = uint32_t;

/** The direction of a stream, seen from the camera. */
enum class StreamType : uint32_t {
    OUTPUT = 0,
    INPUT = 1,
};

/** Clockwise rotation the camera applies to a stream's buffers. */
enum class StreamRotation : uint32_t {
    ROTATION_0 = 0,
    ROTATION_90 = 1,
    ROTATION_180 = 2,
    ROTATION_270 = 3,
};

/** How the device runs a stream configuration. */
enum class StreamConfigurationMode : uint32_t {
    NORMAL_MODE = 0,
    CONSTRAINED_HIGH_SPEED_MODE = 1,
    VENDOR_MODE_0 = 0x8000,
    VENDOR_MODE_1,
    VENDOR_MODE_2,
    VENDOR_MODE_3,
    VENDOR_MODE_4,
    VENDOR_MODE_5,
    VENDOR_MODE_6,
    VENDOR_MODE_7,
};

/** The request templates that constructDefaultRequestSettings builds. */
enum class RequestTemplate : uint32_t {
    PREVIEW = 1,
    STILL_CAPTURE = 2,
    VIDEO_RECORD = 3,
    VIDEO_SNAPSHOT = 4,
    ZERO_SHUTTER_LAG = 5,
    MANUAL = 6,
    VENDOR_TEMPLATE_START = 0x40000000,
};

/** Whether a buffer holds valid data. */
enum class BufferStatus : uint32_t {
    OK = 0,
    ERROR = 1,
};

/** The kind of a notification. */
enum class MsgType : uint32_t {
    ERROR = 1,
    SHUTTER = 2,
};

/** What an error notification reports as lost. */
enum class ErrorCode : uint32_t {
    ERROR_DEVICE = 1,
    ERROR_REQUEST = 2,
    ERROR_RESULT = 3,
    ERROR_BUFFER = 4,
};

/** One stream the framework asks for. */
struct Stream {
    int32_t id = 0;
    StreamType streamType = StreamType::OUTPUT;
    uint32_t width = 0;
    uint32_t height = 0;
    PixelFormat format = static_cast<PixelFormat>(0);
    BufferUsageFlags usage = 0;
    DataspaceFlags dataSpace = 0;
    StreamRotation rotation = StreamRotation::ROTATION_0;
};

/** The streams of one configuration and how to run them. */
struct StreamConfiguration {
    hidl_vec<Stream> streams;
    StreamConfigurationMode operationMode = StreamConfigurationMode::NORMAL_MODE;
};

/** What the device chose for one configured stream. */
struct HalStream {
    int32_t id = 0;
    PixelFormat overrideFormat = static_cast<PixelFormat>(0);
    BufferUsageFlags producerUsage = 0;
    BufferUsageFlags consumerUsage = 0;
    uint32_t maxBuffers = 0;
};

/** The device's answer to a stream configuration. */
struct HalStreamConfiguration {
    hidl_vec<HalStream> streams;
};

/**
 * One buffer of a request or result. bufferId names the buffer in the
 * session's per-stream cache (0: none); buffer is sent the first time an id
 * is used. The handles follow hidl_handle's ownership rule.
 */
struct StreamBuffer {
    int32_t streamId = 0;
    uint64_t bufferId = 0;
    hidl_handle buffer;
    BufferStatus status = BufferStatus::OK;
    hidl_handle acquireFence;
    hidl_handle releaseFence;
};

/** A cached buffer the framework asks the session to forget. */
struct BufferCache {
    int32_t streamId = 0;
    uint64_t bufferId = 0;
};

/**
 * One capture request. The settings travel in the request metadata queue when
 * fmqSettingsSize is non-zero (that many bytes), else inline in settings. An
 * inputBuffer with streamId -1 means the request has no input buffer.
 */
struct CaptureRequest {
    uint32_t frameNumber = 0;
    uint64_t fmqSettingsSize = 0;
    CameraMetadata settings;
    StreamBuffer inputBuffer;
    hidl_vec<StreamBuffer> outputBuffers;
};

/**
 * One (partial) capture result. The metadata travels in the result metadata
 * queue when fmqResultSize is non-zero (that many bytes), else inline in
 * result. partialResult 0 marks a result that carries buffers only; an
 * inputBuffer with streamId -1 means no input buffer is returned.
 */
struct CaptureResult {
    uint32_t frameNumber = 0;
    uint64_t fmqResultSize = 0;
    CameraMetadata result;
    hidl_vec<StreamBuffer> outputBuffers;
    StreamBuffer inputBuffer;
    uint32_t partialResult = 0;
};

/** An error notification; errorStreamId -1 when no stream is concerned. */
struct ErrorMsg {
    uint32_t frameNumber;
    int32_t errorStreamId;
    ErrorCode errorCode;
};

/** A shutter notification: the start of exposure of a frame. */
struct ShutterMsg {
    uint32_t frameNumber;
    uint64_t timestamp;
};

/**
 * One notification: type says which member of msg is meaningful. The two
 * messages share storage, which starts all zero.
 */
struct NotifyMsg {
    union Message {
        Message() { memset(static_cast<void*>(this), 0, sizeof(*this)); }
        ErrorMsg error;
        ShutterMsg shutter;
    };
    MsgType type = static_cast<MsgType>(0);
    Message msg;
};

}  // namespace android::hardware::camera::device::V3_2
