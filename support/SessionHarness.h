// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cutils/native_handle.h>
#include <utils/SortedVector.h>
#include <utils/StrongPointer.h>

#include "helper/module/CameraModule.h"
#include "platform/buffers/HostBufferAllocator.h"
#include "platform/buffers/HostFence.h"
#include "platform/fmq/MessageQueue.h"
#include "platform/hidl/HidlSupport.h"
#include "platform/interfaces/camera/device/3.2/ICameraDevice.h"
#include "platform/interfaces/camera/device/3.2/ICameraDeviceSession.h"
#include "support/fakehal/FakeHalDevice.h"
#include "support/fakehal/FakeHalModule.h"
#include "support/fakehal/RecordingCallback.h"
#include "support/fakehal/TestMetadata.h"

namespace camdev34::test {

/** What a SessionHarness sets up. */
struct SessionHarnessOptions {
    /** The device API version of the fake device and of the camera the module reports. */
    uint32_t deviceVersion = CAMERA_DEVICE_API_VERSION_3_4;
    /** The camera's static characteristics. */
    CharacteristicsOptions characteristics;
    /** Physical cameras the module serves (id, characteristics), for logical multi-cameras. */
    std::vector<std::pair<int, CameraMetadata>> physicalCameras;
};

/**
 * One camera session of a device class over the scripted fake HAL, for tests of the session
 * layers: the process-wide fake module with camera "0" served by hal(), a CameraModule over
 * it, a Device (templated so that every session version can use it), and, after open(), a
 * session opened through the device's published interface with a recording Callback, the
 * request metadata queue mapped as the framework's writer, and the result queue handed to the
 * callback.
 *
 * Buffers and fences made through it are the framework's: they are freed when the harness goes
 * (the session works on copies). The destructor closes the session, drops every reference and
 * resets the fake module, so each test starts from a clean module. One harness at a time per
 * process: the fake module is process-wide.
 */
template <typename Device, typename Callback = RecordingCallback_3_4>
class SessionHarness {
public:
    using RequestQueue =
        android::hardware::MessageQueue<uint8_t, android::hardware::kSynchronizedReadWrite>;
    using Status = android::hardware::camera::common::V1_0::Status;
    using ISession = android::hardware::camera::device::V3_2::ICameraDeviceSession;
    using IDevice = android::hardware::camera::device::V3_2::ICameraDevice;

    /** Sets up the module, the camera and the device; open() starts the session. */
    explicit SessionHarness(SessionHarnessOptions options = {})
        : halDevice(std::make_unique<FakeHalDevice>(options.deviceVersion)) {
        FakeHalModule& fake = fakeHalModule();
        fake.reset();
        for (auto& [id, characteristics] : options.physicalCameras) {
            fake.addPhysicalCamera(id, std::move(characteristics));
        }
        fake.addCamera(0, options.deviceVersion, makeCharacteristics(options.characteristics),
                       halDevice.get());
        cameraModule = new android::hardware::camera::common::helper::CameraModule(fake.module());
        cameraModule->init();
        android::SortedVector<std::pair<std::string, std::string>> names;
        names.add(std::make_pair(std::string("0"), std::string("device@3.4/legacy/0")));
        cameraDevice = new Device(cameraModule, "0", names);
        publishedDevice = cameraDevice->getInterface();
        recorder = new Callback();
    }

    /** Closes the session, frees the buffers and fences, resets the fake module. */
    ~SessionHarness() {
        close();
        requestQueue.reset();
        publishedDevice.clear();
        cameraDevice.clear();
        cameraModule.clear();
        for (native_handle_t* buffer : buffers) {
            android::hardware::buffers::freeBuffer(buffer);
        }
        for (native_handle_t* fence : fences) {
            android::hardware::buffers::closeFence(fence);
        }
        fakeHalModule().reset();
    }

    SessionHarness(const SessionHarness&) = delete;
    SessionHarness& operator=(const SessionHarness&) = delete;

    /**
     * Opens the session through the published device interface and maps both metadata queues.
     * Answers the open status; the session and the queues are set only on OK (requests() and
     * resultsMapped() say whether each queue could be mapped).
     */
    [[nodiscard]] Status open() {
        resultQueueMapped = false;
        Status status = Status::INTERNAL_ERROR;
        publishedDevice->open(recorder, [&](Status s, const android::sp<ISession>& opened) {
            status = s;
            sessionInterface = opened;
        });
        if (status != Status::OK || sessionInterface == nullptr) {
            return status;
        }
        sessionInterface->getCaptureRequestMetadataQueue(
            [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
                requestQueue = std::make_unique<RequestQueue>(desc);
                if (!requestQueue->isValid()) {
                    requestQueue.reset();
                }
            });
        sessionInterface->getCaptureResultMetadataQueue(
            [&](const android::hardware::MQDescriptorSync<uint8_t>& desc) {
                resultQueueMapped = recorder->setResultQueue(desc);
            });
        return status;
    }

    /** Closes the session once (later calls do nothing) and drops the harness's reference. */
    void close() {
        if (sessionInterface != nullptr) {
            sessionInterface->close();
            sessionInterface.clear();
        }
    }

    /** The scripted legacy device behind camera "0". */
    FakeHalDevice& hal() { return *halDevice; }
    /** The device object under test. */
    const android::sp<Device>& device() const { return cameraDevice; }
    /** The device's published interface, as the framework holds it (open() opens through it). */
    const android::sp<IDevice>& deviceInterface() const { return publishedDevice; }
    /** The module wrapper the device uses. */
    const android::sp<android::hardware::camera::common::helper::CameraModule>& module() const {
        return cameraModule;
    }
    /** The framework's callback. */
    const android::sp<Callback>& callback() const { return recorder; }
    /** The published session interface (null before open or after close). */
    const android::sp<ISession>& session() const { return sessionInterface; }
    /** The framework's writer of the request metadata queue (null when it could not be mapped).
     */
    RequestQueue* requests() const { return requestQueue.get(); }

    /** True when the callback reads the session's result queue (false before open, or when the
     * session's descriptor gave no valid queue: every result read from it then fails). */
    [[nodiscard]] bool resultsMapped() const { return resultQueueMapped; }

    /** Writes bytes into the request queue; false when the queue is missing or has no room. */
    [[nodiscard]] bool writeSettings(const std::vector<uint8_t>& bytes) {
        return requestQueue != nullptr && requestQueue->write(bytes.data(), bytes.size());
    }

    /** A zero-filled buffer the harness frees at the end; null when allocation failed. */
    native_handle_t* allocateBuffer(uint32_t width = 64, uint32_t height = 48,
                                    int32_t format = android::hardware::buffers::kFormatYcbcr420,
                                    uint64_t usage = 0) {
        native_handle_t* buffer =
            android::hardware::buffers::allocateBuffer(width, height, format, usage);
        if (buffer != nullptr) {
            buffers.push_back(buffer);
        }
        return buffer;
    }

    /** An unsignalled fence the harness closes at the end; null when the system refused one. */
    native_handle_t* createFence() {
        native_handle_t* fence = android::hardware::buffers::createFence();
        if (fence != nullptr) {
            fences.push_back(fence);
        }
        return fence;
    }

private:
    // Declared first so that it outlives the module and the device that point at it.
    std::unique_ptr<FakeHalDevice> halDevice;
    android::sp<android::hardware::camera::common::helper::CameraModule> cameraModule;
    android::sp<Device> cameraDevice;
    android::sp<IDevice> publishedDevice;
    android::sp<Callback> recorder;
    android::sp<ISession> sessionInterface;
    std::unique_ptr<RequestQueue> requestQueue;
    bool resultQueueMapped = false;
    std::vector<native_handle_t*> buffers;
    std::vector<native_handle_t*> fences;
};

}  // namespace camdev34::test
