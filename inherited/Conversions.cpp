// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDevSession@3.2-impl"

#include "inherited/Conversions.h"

#include <log/log.h>

namespace android::hardware::camera::device::V3_2::implementation {

bool convertFromHidl(const CameraMetadata& src, const camera_metadata_t** dst) {
    if (src.size() == 0) {
        *dst = nullptr;
        return true;
    }
    const auto* data = reinterpret_cast<const camera_metadata_t*>(src.data());
    // Handed to the validator by address as the size the buffer must fit in, so a header claiming
    // more than arrived is refused.
    const size_t size = src.size();
    // Bytes from another process: checked against the size that arrived before any use.
    if (validate_camera_metadata_structure(data, &size) != 0) {
        ALOGE("%s: metadata blob of %zu bytes does not validate", __func__, size);
        return false;
    }
    *dst = data;
    return true;
}

void convertFromHidl(const Stream& src, Camera3Stream* dst) {
    dst->id = src.id;
    dst->stream_type = static_cast<int>(src.streamType);
    dst->width = src.width;
    dst->height = src.height;
    dst->format = static_cast<int>(src.format);
    dst->usage = static_cast<uint32_t>(src.usage);
    // The device sets max_buffers and priv itself while streams are configured, so both start out
    // empty.
    dst->max_buffers = 0;
    dst->priv = nullptr;
    dst->data_space = static_cast<int32_t>(src.dataSpace);
    dst->rotation = static_cast<int>(src.rotation);
    dst->physical_camera_id = nullptr;
}

void convertFromHidl(buffer_handle_t* bufPtr, BufferStatus status, camera3_stream_t* stream,
                     int acquireFence, camera3_stream_buffer_t* dst) {
    dst->stream = stream;
    // Only the pointer is stored, so the handle it points to must outlive dst.
    dst->buffer = bufPtr;
    dst->status = static_cast<int>(status);
    dst->acquire_fence = acquireFence;
    // -1 means no fence; the device puts its own release fence here when it returns the buffer.
    dst->release_fence = -1;
}

void convertToHidl(const camera_metadata_t* src, CameraMetadata* dst) {
    if (src == nullptr) {
        dst->resize(0);
        return;
    }
    // get_camera_metadata_size counts the whole allocation, so spare room in the buffer is copied
    // along.
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    *dst = hidl_vec<uint8_t>(std::vector<uint8_t>(bytes, bytes + get_camera_metadata_size(src)));
}

void viewMetadata(const camera_metadata_t* src, CameraMetadata* dst) {
    // Emptied first: storage given back to a vector keeps its old size at most.
    dst->setToExternal(nullptr, 0);
    if (src != nullptr) {
        dst->setToExternal(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(src)),
                           get_camera_metadata_size(src));
    }
}

void convertToHidl(const camera3_notify_msg_t* src, NotifyMsg* dst) {
    dst->type = static_cast<MsgType>(src->type);
    switch (src->type) {
        case CAMERA3_MSG_ERROR: {
            const auto* stream = static_cast<const Camera3Stream*>(src->message.error.error_stream);
            dst->msg.error.frameNumber = src->message.error.frame_number;
            // -1 stands for an error that concerns no particular stream.
            dst->msg.error.errorStreamId = stream != nullptr ? stream->id : -1;
            dst->msg.error.errorCode = static_cast<ErrorCode>(src->message.error.error_code);
            break;
        }
        case CAMERA3_MSG_SHUTTER:
            dst->msg.shutter.frameNumber = src->message.shutter.frame_number;
            dst->msg.shutter.timestamp = src->message.shutter.timestamp;
            break;
        default:
            // Only the type has been set at this point; the message body in dst stays as it was.
            ALOGE("%s: unknown message type %d", __func__, src->type);
            break;
    }
}

void convertToHidl(const Camera3Stream* src, HalStream* dst) {
    dst->id = src->id;
    dst->overrideFormat = static_cast<PixelFormat>(src->format);
    dst->maxBuffers = src->max_buffers;
    // The device reads from an input stream, so its usage flags are the consumer's. For other
    // streams it writes the buffers, so they are the producer's. The opposite side is set to 0.
    if (src->stream_type == CAMERA3_STREAM_INPUT) {
        dst->producerUsage = 0;
        dst->consumerUsage = src->usage;
    } else {
        dst->producerUsage = src->usage;
        dst->consumerUsage = 0;
    }
}

}  // namespace android::hardware::camera::device::V3_2::implementation

namespace android::hardware::camera::device::V3_3::implementation {

void convertToHidl(const V3_2::implementation::Camera3Stream* src, V3_3::HalStream* dst) {
    // The shared fields live in the nested v3_2 part, so the 3.2 conversion fills them and only
    // the data space is added here.
    V3_2::implementation::convertToHidl(src, &dst->v3_2);
    dst->overrideDataSpace = static_cast<V3_2::DataspaceFlags>(src->data_space);
}

}  // namespace android::hardware::camera::device::V3_3::implementation
