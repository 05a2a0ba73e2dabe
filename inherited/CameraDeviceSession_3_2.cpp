// SPDX-License-Identifier: Apache-2.0
#define LOG_TAG "CamDevSession@3.2-impl"

#include "inherited/CameraDeviceSession_3_2.h"

#include <errno.h>

#include <log/log.h>

#include "helper/module/ScopedCameraTrace.h"

namespace android::hardware::camera::device::V3_2::implementation {

using helper::ScopedCameraTrace;

namespace {

// Opens, queries and closes one legacy camera3 device for a session. The constructor fills in the
// callback table that the session itself is, hands it to the device and then creates the two
// metadata queues. A failure there still leaves a constructed object, and initStatus then keeps
// the settings, flush and dump calls away from the device. close tears everything down once,
// whether it is reached from the framework, a failing initialize or the destructor: the device
// first, then the records and cached buffers. These atomics are process-wide defaults read only
// during construction, so a change leaves existing sessions as they are.
std::atomic<bool> gReleaseBuffersBeforeConfigure{false};
std::atomic<size_t> gRequestQueueBytes{0};
std::atomic<size_t> gResultQueueBytes{0};

// Resolves a configured size, with 0 meaning not set: 4096 is used as it is, while 0 gives 1 <<
// 20, that is 1048576 bytes.
size_t queueBytes(const std::atomic<size_t>& configured) {
    size_t bytes = configured.load();
    return bytes != 0 ? bytes : CameraDeviceSession::kMetadataQueueSizeBytes;
}

uint32_t partialResultCountOf(const helper::CameraMetadata& info) {
    camera_metadata_ro_entry_t entry = info.find(ANDROID_REQUEST_PARTIAL_RESULT_COUNT);
    // A missing entry has count 0 and is caught before its data is read. A value below 1 also
    // falls back, so 0 gives 1 while 3 stays 3.
    if (entry.count == 0 || entry.type != TYPE_INT32 || entry.data.i32[0] < 1) {
        return 1;
    }
    return static_cast<uint32_t>(entry.data.i32[0]);
}

}  // namespace

void CameraDeviceSession::setDefaultReleaseBuffersBeforeConfigure(bool release) {
    gReleaseBuffersBeforeConfigure.store(release);
}

void CameraDeviceSession::setDefaultMetadataQueueSizes(size_t requestBytes, size_t resultBytes) {
    gRequestQueueBytes.store(requestBytes);
    gResultQueueBytes.store(resultBytes);
}

CameraDeviceSession::CameraDeviceSession(camera3_device_t* device,
                                         const camera_metadata_t* deviceInfo,
                                         const sp<ICameraDeviceCallback>& callback)
    : halDevice(device),
      halDeviceVersion(device != nullptr ? device->common.version : 0),
      releaseBuffersBeforeConfigure(gReleaseBuffersBeforeConfigure.load()),
      callback(callback),
      resultBatcher(callback),
      aePrecaptureCancelOverride(halDeviceVersion <= CAMERA_DEVICE_API_VERSION_3_2) {
    camera3_callback_ops::process_capture_result = sProcessCaptureResult;
    camera3_callback_ops::notify = sNotify;
    if (deviceInfo != nullptr) {
        staticInfo = deviceInfo;
    }
    partialResultCount = partialResultCountOf(staticInfo);
    resultBatcher.setNumPartialResults(partialResultCount);
    resultBatcher.setObserverSlot(&observerSlot);
    // Runs last because the device may call back as soon as it has the table: the callback
    // entries, the partial result count and the observer slot must be in place by then.
    baseInitFailed = !initialize();
}

bool CameraDeviceSession::initialize() {
    if (halDevice == nullptr || halDevice->ops == nullptr ||
        halDevice->ops->initialize == nullptr) {
        ALOGE("%s: the camera device has no operations", __func__);
        // Set directly instead of through close(), so the destructor's close() returns at once and
        // makes no call into the device.
        closed.store(true);
        return false;
    }
    int res;
    {
        ScopedCameraTrace trace("camera3->initialize");
        res = halDevice->ops->initialize(halDevice, this);
    }
    if (res != 0) {
        ALOGE("%s: camera device initialize failed: %d", __func__, res);
        close();
        return false;
    }
    requestFmq = std::make_unique<RequestMetadataQueue>(queueBytes(gRequestQueueBytes));
    if (!requestFmq->isValid()) {
        ALOGE("%s: cannot create the request metadata queue", __func__);
        close();
        return false;
    }
    resultFmq = std::make_shared<ResultMetadataQueue>(queueBytes(gResultQueueBytes));
    if (!resultFmq->isValid()) {
        ALOGE("%s: cannot create the result metadata queue", __func__);
        // Dropped so that getCaptureResultMetadataQueue takes its null branch and answers an empty
        // descriptor.
        resultFmq.reset();
        close();
        return false;
    }
    resultBatcher.setResultMetadataQueue(resultFmq);
    return true;
}

CameraDeviceSession::~CameraDeviceSession() {
    close();
}

sp<ICameraDeviceSession> CameraDeviceSession::getInterface() {
    return new TrampolineSessionInterface_3_2(this);
}

Status CameraDeviceSession::initStatus() const {
    // Tested first because a failed initialize() also sets closed, which would otherwise be
    // reported as a disconnect.
    if (baseInitFailed) {
        return Status::INTERNAL_ERROR;
    }
    if (closed.load() || disconnected.load()) {
        return Status::CAMERA_DISCONNECTED;
    }
    return Status::OK;
}

// Expects negative errno values: -EINVAL becomes ILLEGAL_ARGUMENT, but a positive EINVAL ends in
// INTERNAL_ERROR like other unlisted codes.
Status CameraDeviceSession::statusFromDevice(int status) {
    switch (status) {
        case 0:
            return Status::OK;
        case -EINVAL:
            return Status::ILLEGAL_ARGUMENT;
        case -ENODEV:
            return Status::CAMERA_DISCONNECTED;
        default:
            return Status::INTERNAL_ERROR;
    }
}

// The whole value has to match, so the same standard with another range or transfer comes back
// unchanged. Legacy values match no case either, which makes a second mapping harmless.
int32_t CameraDeviceSession::mapToLegacyDataspace(int32_t dataSpace) {
    switch (static_cast<Dataspace>(dataSpace)) {
        case Dataspace::V0_SRGB_LINEAR:
            return static_cast<int32_t>(Dataspace::SRGB_LINEAR);
        case Dataspace::V0_SRGB:
            return static_cast<int32_t>(Dataspace::SRGB);
        case Dataspace::V0_JFIF:
            return static_cast<int32_t>(Dataspace::JFIF);
        case Dataspace::V0_BT601_625:
            return static_cast<int32_t>(Dataspace::BT601_625);
        case Dataspace::V0_BT601_525:
            return static_cast<int32_t>(Dataspace::BT601_525);
        case Dataspace::V0_BT709:
            return static_cast<int32_t>(Dataspace::BT709);
        default:
            return dataSpace;
    }
}

Return<void> CameraDeviceSession::constructDefaultRequestSettings(
    RequestTemplate type, ICameraDeviceSession::constructDefaultRequestSettings_cb cb) {
    CameraMetadata settings;
    Status status = initStatus();
    if (status == Status::OK) {
        const camera_metadata_t* raw;
        {
            // The inner block ends the trace with the device call, keeping validation and the
            // callback out of it.
            ScopedCameraTrace trace("camera3->construct_default_request_settings");
            raw = halDevice->ops->construct_default_request_settings(halDevice,
                                                                     static_cast<int>(type));
        }
        if (raw == nullptr) {
            ALOGE("%s: the device has no settings for template %u", __func__,
                  static_cast<uint32_t>(type));
            status = Status::ILLEGAL_ARGUMENT;
        } else if (validate_camera_metadata_structure(raw, nullptr) != 0) {
            // The device's buffer is handed on whole, by its own size field: a malformed one
            // would send the framework a copy of whatever lies beyond it.
            ALOGE("%s: the device's settings for template %u are not a valid metadata buffer",
                  __func__, static_cast<uint32_t>(type));
            status = Status::INTERNAL_ERROR;
        } else {
            settings.setToExternal(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(raw)),
                                   get_camera_metadata_size(raw));
        }
    }
    // The vector borrows the device's buffer for the call only.
    cb(status, settings);
    return Void();
}

Return<void> CameraDeviceSession::getCaptureRequestMetadataQueue(
    ICameraDeviceSession::getCaptureRequestMetadataQueue_cb cb) {
    // Null when initialize() gave up before creating the queue; cb is still called, with an empty
    // descriptor. close() keeps the queue, so a closed session still answers its descriptor.
    if (requestFmq == nullptr) {
        cb(MQDescriptorSync<uint8_t>());
    } else {
        cb(*requestFmq->getDesc());
    }
    return Void();
}

Return<void> CameraDeviceSession::getCaptureResultMetadataQueue(
    ICameraDeviceSession::getCaptureResultMetadataQueue_cb cb) {
    if (resultFmq == nullptr) {
        cb(MQDescriptorSync<uint8_t>());
    } else {
        cb(*resultFmq->getDesc());
    }
    return Void();
}

Return<Status> CameraDeviceSession::flush() {
    Status status = initStatus();
    if (status != Status::OK) {
        return status;
    }
    int res;
    {
        ScopedCameraTrace trace("camera3->flush");
        // Called without pendingLock, which the result path needs for buffers the device returns
        // meanwhile.
        res = halDevice->ops->flush(halDevice);
    }
    return statusFromDevice(res);
}

Return<void> CameraDeviceSession::close() {
    // A second caller waits here until the first has finished, then finds closed set. This lock
    // does stay held across the device's close, so nothing the device calls from there may take
    // it.
    Mutex::Autolock l(stateLock);
    if (closed.load()) {
        return Void();
    }
    // The device returns what is still in flight while it closes, so no session lock may be
    // held across the call.
    if (halDevice != nullptr && halDevice->common.close != nullptr) {
        ScopedCameraTrace trace("camera3->close");
        halDevice->common.close(&halDevice->common);
    }
    // Set only after the device's close returns, so that what it hands back while closing is not
    // yet treated as arriving after close.
    closed.store(true);
    Mutex::Autolock pending(pendingLock);
    // A request imported under generation 4 but not yet recorded now meets generation 5 and is
    // refused by admitRequestLocked, instead of being recorded with handles that are freed below.
    bumpConfigurationGenerationLocked();
    // Whatever comes from the device after close is dropped, so nothing it had is waited for.
    {
        // Nested inside pendingLock as the class's lock order demands. This l hides the outer one,
        // which keeps stateLock locked.
        camdev34::MutexLock l(framesLock);
        inflightFrames.clear();
    }
    pendingBuffers.clear();
    pendingAeCancelOverrides.clear();
    pendingRawBoostOverrides.clear();
    // Clearing the map would only forget the raw handles, so each one is freed first. This has to
    // follow the device's close, since the device may use the buffers until then.
    for (auto& [id, cache] : streamBufferCaches) {
        for (auto& [bufferId, handle] : cache) {
            freeNativeHandle(handle);
        }
    }
    streamBufferCaches.clear();
    return Void();
}

void CameraDeviceSession::dumpState(int fd) {
    if (initStatus() != Status::OK || fd < 0) {
        return;
    }
    ScopedCameraTrace trace("camera3->dump");
    halDevice->ops->dump(halDevice, fd);
}

}  // namespace android::hardware::camera::device::V3_2::implementation
