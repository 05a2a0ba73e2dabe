// SPDX-License-Identifier: Apache-2.0
// What the device refuses: configurations it cannot stream and requests that
// do not fit the configured streams. A refusal changes nothing, and a refused
// request's fences stay the caller's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "hal/virtual/VirtualCameraModule.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "platform/buffers/HostBufferAllocator.h"
#include "platform/buffers/HostFence.h"
#include "support/OpenFds.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace buffers = android::hardware::buffers;
namespace vc = hal::virtualcamera;

// Checks refusals by calling the device's ops table directly and comparing the returned error
// codes. The first two tests are table driven: each case starts from a valid baseline, an edit
// function spoils one aspect of it, and the result must match. Configuration cases each open their
// own client, while request cases share one configured device, so a refusal that damaged its state
// would show in the cases after it or in the good request at the end. The last test opens a device
// without initializing it and then tries ids that cannot be opened.
struct ConfigurationCase {
    const char* name;
    // Number of the camera the case opens, 0 for back and 1 for front; the same edit can be legal
    // on one and refused on the other.
    int camera;
    // Runs after the list already points at the elements of the vector, so it must change streams
    // in place. Growing the vector could move the elements and leave the list pointing at freed
    // memory.
    std::function<void(std::vector<camera3_stream_t>&, camera3_stream_configuration_t&)> edit;
    int expected;
};

// Each case gets a fresh device, so an accepted configuration cannot influence the next case. Two
// lists that the table cannot express, a null one and one naming a stream twice, follow after the
// loop.
TEST(ConfigurationRefusalTest, RefusesWhatTheCameraCannotStream) {
    // Columns: name, camera, edit, expected.
    const ConfigurationCase cases[] = {
        {"a supported pair", 0, [](auto&, auto&) {}, 0},
        {"no streams at all", 0, [](auto&, auto& list) { list.num_streams = 0; }, 0},
        {"streams missing", 0, [](auto&, auto& list) { list.streams = nullptr; }, -EINVAL},
        {"unlisted size", 0, [](auto& s, auto&) { s[0].width = 800; }, -EINVAL},
        {"RAW16 on the front camera", 1,
         [](auto& s, auto&) {
             s[0].format = HAL_PIXEL_FORMAT_RAW16;
             s[0].width = 640;
         },
         -EINVAL},
        {"unknown rotation", 0, [](auto& s, auto&) { s[1].rotation = 4; }, -EINVAL},
        {"unknown stream type", 0, [](auto& s, auto&) { s[1].stream_type = 7; }, -EINVAL},
        {"one input stream", 0, [](auto& s, auto&) { s[1].stream_type = CAMERA3_STREAM_INPUT; },
         -EINVAL},
        {"two input streams", 0,
         [](auto& s, auto&) {
             // A bidirectional stream counts as an input as well as an output, so this list holds
             // two inputs although only one stream has the plain input type.
             s[0].stream_type = CAMERA3_STREAM_INPUT;
             s[1].stream_type = CAMERA3_STREAM_BIDIRECTIONAL;
         },
         -EINVAL},
        {"unknown physical camera", 0, [](auto& s, auto&) { s[0].physical_camera_id = "7"; },
         -EINVAL},
        {"a public camera as physical", 0, [](auto& s, auto&) { s[0].physical_camera_id = "1"; },
         -EINVAL},
        {"physical camera on the front camera", 1,
         [](auto& s, auto&) { s[0].physical_camera_id = "2"; }, -EINVAL},
        {"size of another physical camera", 0,
         [](auto& s, auto&) {
             // Camera 0 does have a physical camera 3, so the refusal has to come from pairing
             // that id with this size.
             s[0].physical_camera_id = "3";
             s[0].width = 1280;
             s[0].height = 720;
         },
         -EINVAL},
        {"high speed mode with a JPEG and a small stream", 0,
         [](auto&, auto& list) {
             // Only the mode changes here: the same two streams are accepted in the first case
             // under the normal mode.
             list.operation_mode = CAMERA3_STREAM_CONFIGURATION_CONSTRAINED_HIGH_SPEED_MODE;
         },
         -EINVAL},
    };
    for (const ConfigurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestCameraClient client(c.camera);
        // A fatal assertion ends the whole test, not just this case, because the calls below need
        // an open device.
        ASSERT_EQ(0, client.openStatus());
        // The baseline every edit starts from. Both streams begin with max_buffers at 0, which is
        // what lets the last check of the loop tell an accepted stream from an untouched one.
        std::vector<camera3_stream_t> streams = {
            outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240),
            outputStream(HAL_PIXEL_FORMAT_BLOB, 640, 480)};
        camera3_stream_configuration_t list{};
        // The device takes an array of pointers to streams, so both vectors must live until the
        // call returns.
        std::vector<camera3_stream_t*> pointers = {&streams[0], &streams[1]};
        list.num_streams = 2;
        list.streams = pointers.data();
        // The edit comes last so that it can also override the count and the array pointer set
        // just above.
        c.edit(streams, list);
        camera3_device_t* device = client.device();
        EXPECT_EQ(c.expected, device->ops->configure_streams(device, &list));
        // The device marks what it accepted with usage and buffer counts of its own.
        EXPECT_EQ(c.expected == 0 && list.num_streams > 0, streams[0].max_buffers > 0);
    }
    TestCameraClient client(0);
    EXPECT_EQ(-EINVAL, client.device()->ops->configure_streams(client.device(), nullptr));
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    // Both entries hold the same address. Each is fine by itself, so the repetition is the only
    // thing to refuse.
    camera3_stream_t* twice[] = {&yuv, &yuv};
    // The fields are the stream count, the stream array, operation mode 0 (normal) and no session
    // parameters.
    camera3_stream_configuration_t list{2, twice, 0, nullptr};
    EXPECT_EQ(-EINVAL, client.device()->ops->configure_streams(client.device(), &list));
}

// One open device configured with a YUV and a JPEG stream, plus a buffer that fits the YUV stream,
// one that does not, and a fence. The fixture owns the three handles and releases them in
// TearDown.
class RequestRefusalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, client.openStatus());
        // Must succeed before any request is sent; otherwise requests could be refused for want of
        // streams and the cases would prove nothing.
        ASSERT_EQ(0, client.configure({&yuv, &jpeg}));
        settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
        yuvBuffer = buffers::allocateBuffer(320, 240, HAL_PIXEL_FORMAT_YCbCr_420_888, 0);
        // Same format as the YUV stream but 640 x 480 instead of 320 x 240, so size is the only
        // mismatch.
        wrongSize = buffers::allocateBuffer(640, 480, HAL_PIXEL_FORMAT_YCbCr_420_888, 0);
        fence = buffers::createFence();
        // An alias of the fence, not a second handle, so TearDown must not release it separately.
        notABuffer = fence;
    }
    void TearDown() override {
        buffers::freeBuffer(yuvBuffer);
        buffers::freeBuffer(wrongSize);
        buffers::closeFence(fence);
    }

    TestCameraClient client{0};
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    camera3_stream_t jpeg = outputStream(HAL_PIXEL_FORMAT_BLOB, 640, 480);
    // Identical to the configured YUV stream in format and size, so the device can tell them apart
    // only by address.
    camera3_stream_t unconfigured = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    MetadataPtr settings;
    // The handles start as null because TearDown runs even when an assertion stops SetUp before
    // they are created.
    native_handle_t* yuvBuffer = nullptr;
    native_handle_t* wrongSize = nullptr;
    native_handle_t* fence = nullptr;
    buffer_handle_t notABuffer = nullptr;
};

// There is no expected value here because all of these cases must give -EINVAL.
struct RequestCase {
    const char* name;
    std::function<void(camera3_capture_request_t&, camera3_stream_buffer_t&)> edit;
};

// Sends one spoiled request after another to the same device, each time offering the same fence,
// and then checks that the descriptor count is unchanged and that a good request still works.
TEST_F(RequestRefusalTest, RefusesRequestsThatDoNotFitTheStreams) {
    // A stream buffer holds a pointer to a handle, so the handles need variables of their own that
    // outlive the calls.
    buffer_handle_t good = yuvBuffer;
    buffer_handle_t mismatched = wrongSize;
    buffer_handle_t nullHandle = nullptr;
    // The metadata objects from here on must outlive the loop, since the cases put only their raw
    // pointers into the request.
    MetadataPtr badRate = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(vc::kTagSensorFrameRate, {-1});
    });
    // The request carries one buffer, so 0 is the only index in range and 1 is the first one past
    // it.
    MetadataPtr badDrop = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(vc::kTagFaultDropBuffer, {1});
    });
    MetadataPtr badFlag = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<uint8_t>(vc::kTagFaultFailRequest, {2});
    });
    // One above the limit, the smallest value that has to be refused.
    MetadataPtr badDelay = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(vc::kTagFaultDelayMs, {vc::kMaxFaultDelayMs + 1});
    });
    MetadataPtr badLose = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(vc::kTagFaultLoseBuffer, {1});
    });
    MetadataPtr badDuplicate = client.settings(
        CAMERA3_TEMPLATE_PREVIEW,
        [](vc::MetadataBuilder& b) { b.set<int32_t>(vc::kTagFaultDuplicateBuffer, {-2}); });
    MetadataPtr badLate = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<uint8_t>(vc::kTagFaultLateShutter, {2});
    });
    // Each value would be a valid flag alone; it is the count of two that is wrong.
    MetadataPtr badPartial = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<uint8_t>(vc::kTagFaultBadPartial, {1, 1});
    });
    // Valid settings, so that the case using them can fail only because of the camera id.
    const camera_metadata_t* physicalSettings[] = {settings.get()};
    const char* unknownIds[] = {"1"};
    const char* knownIds[] = {"2"};
    // The array exists but its entry is null, which is a different fault from having no array at
    // all.
    const camera_metadata_t* nullSettings[] = {nullptr};
    const RequestCase cases[] = {
        {"no output buffers", [](auto& r, auto&) { r.num_output_buffers = 0; }},
        {"buffer array missing", [](auto& r, auto&) { r.output_buffers = nullptr; }},
        {"unconfigured stream", [&](auto&, auto& b) { b.stream = &unconfigured; }},
        {"no handle pointer", [](auto&, auto& b) { b.buffer = nullptr; }},
        {"null handle", [&](auto&, auto& b) { b.buffer = &nullHandle; }},
        {"a fence for a buffer", [&](auto&, auto& b) { b.buffer = &notABuffer; }},
        {"buffer of another size", [&](auto&, auto& b) { b.buffer = &mismatched; }},
        {"input buffer", [](auto& r, auto& b) { r.input_buffer = &b; }},
        {"negative frame rate", [&](auto& r, auto&) { r.settings = badRate.get(); }},
        {"dropping a buffer not there", [&](auto& r, auto&) { r.settings = badDrop.get(); }},
        {"fault flag of 2", [&](auto& r, auto&) { r.settings = badFlag.get(); }},
        {"delay too long", [&](auto& r, auto&) { r.settings = badDelay.get(); }},
        {"losing a buffer not there", [&](auto& r, auto&) { r.settings = badLose.get(); }},
        {"duplicating buffer -2", [&](auto& r, auto&) { r.settings = badDuplicate.get(); }},
        {"late shutter flag of 2", [&](auto& r, auto&) { r.settings = badLate.get(); }},
        {"bad partial flag given twice", [&](auto& r, auto&) { r.settings = badPartial.get(); }},
        {"physical settings of a public camera",
         [&](auto& r, auto&) {
             r.num_physcam_settings = 1;
             r.physcam_id = unknownIds;
             r.physcam_settings = physicalSettings;
         }},
        {"physical settings missing",
         [&](auto& r, auto&) {
             r.num_physcam_settings = 1;
             r.physcam_id = knownIds;
             r.physcam_settings = nullSettings;
         }},
        {"physical arrays missing", [](auto& r, auto&) { r.num_physcam_settings = 1; }},
    };
    // Counted after every buffer, fence and settings object exists, so only the requests in the
    // loop can change the number.
    const int fdsBefore = openFdCount();
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, with the shared fence's descriptor as acquire fence. Had the
        // device closed it on one refusal, later cases would be offering a closed descriptor.
        camera3_stream_buffer_t buffer{&yuv, &good, CAMERA3_BUFFER_STATUS_OK, fence->data[0], -1};
        camera3_capture_request_t request{};
        // Frame number 1 is used for every refusal and again for the good request, so a refused
        // request must not use up its number.
        request.frame_number = 1;
        request.settings = settings.get();
        request.num_output_buffers = 1;
        request.output_buffers = &buffer;
        // The request already points at the buffer, so edits to either one reach the device.
        c.edit(request, buffer);
        EXPECT_EQ(-EINVAL,
                  client.device()->ops->process_capture_request(client.device(), &request));
    }
    // The fence offered with every refused request is still open: the caller keeps it.
    EXPECT_EQ(fdsBefore, openFdCount());
    EXPECT_TRUE(buffers::isFence(fence));
    EXPECT_EQ(-EINVAL, client.device()->ops->process_capture_request(client.device(), nullptr));
    // The same request without the faults goes through.
    EXPECT_EQ(0, client.submit(1, settings.get(), {&yuv}));
    EXPECT_TRUE(client.waitForFrame(1));
}

// Covers the stretch between open and initialize, where work is answered with -ENODEV, not the
// -EINVAL given for bad arguments.
TEST(UninitializedDeviceTest, RefusesWorkBeforeInitialize) {
    hw_device_t* opened = nullptr;
    ASSERT_EQ(0, HMI.common.methods->open(&HMI.common, "1", &opened));
    // The cast works because the common hw_device_t is the first member of camera3_device_t.
    auto* device = reinterpret_cast<camera3_device_t*>(opened);
    camera3_stream_configuration_t list{};
    EXPECT_EQ(-ENODEV, device->ops->configure_streams(device, &list));
    EXPECT_EQ(-ENODEV, device->ops->flush(device));
    EXPECT_EQ(-ENODEV, device->ops->initialize(device, nullptr));
    // Closing must succeed even though the device was never initialized.
    EXPECT_EQ(0, device->common.close(&device->common));
    // Id 2 exists only as a physical camera behind camera 0: streams may name it, but it cannot be
    // opened by itself.
    for (const char* id : {"2", "5", "", "x"}) {
        EXPECT_EQ(-EINVAL, HMI.common.methods->open(&HMI.common, id, &opened)) << id;
    }
    EXPECT_EQ(-EINVAL, HMI.common.methods->open(&HMI.common, nullptr, &opened));
}

}  // namespace
}  // namespace camdev34::test
