// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/FakeHalDevice.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/fakehal/TestMetadata.h"
#include "tests/support/fakehal/ClientCallbacks.h"

namespace camdev34::test {
namespace {

// Drives a FakeHalDevice through its C function table, the way a client would, and checks both the
// answers and the records it keeps. Tests build a configuration or request, call through the
// table, and then read back configurations() or requests(); several free the caller's memory in
// between. Messages in the other direction arrive at a ClientCallbacks, which the device knows
// about only after initialize. This helper probes whether a descriptor is still open, which is how
// the fence tests see who closed it.
bool fdOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// A configuration whose every piece lives on the heap, so that freeing it before the records
// are read shows (under AddressSanitizer) whether the records copied what they keep.
struct HeapConfiguration {
    // Builds two output streams that differ in size, 640x480 and 1280x960, so a record that mixed
    // them up would show.
    HeapConfiguration() {
        for (int i = 0; i < 2; ++i) {
            auto stream = std::make_unique<camera3_stream_t>();
            *stream = {};
            stream->stream_type = CAMERA3_STREAM_OUTPUT;
            stream->width = 640u * (i + 1);
            stream->height = 480u * (i + 1);
            stream->format = HAL_PIXEL_FORMAT_YCbCr_420_888;
            // Tests compare against this exact value later to tell what the device added from what
            // the caller asked for.
            stream->usage = 0x3;
            stream->data_space = 0x101;
            stream->rotation = CAMERA3_STREAM_ROTATION_90;
            streams.push_back(std::move(stream));
        }
        physicalId = std::make_unique<std::string>("physical-2");
        // Only the second stream names a physical camera. The first keeps a null pointer, so one
        // configuration covers both cases.
        streams[1]->physical_camera_id = physicalId->c_str();
        for (auto& stream : streams) {
            pointers.push_back(stream.get());
        }
        sessionParameters = std::make_unique<CameraMetadata>(
            makeSettings({{ANDROID_REQUEST_ID, 7}}, {{ANDROID_CONTROL_AE_LOCK, 1}}));
        // The list borrows the storage of the pointer vector, so nothing may be added to that
        // vector after this point.
        list.num_streams = static_cast<uint32_t>(pointers.size());
        list.streams = pointers.data();
        list.operation_mode = CAMERA3_STREAM_CONFIGURATION_CONSTRAINED_HIGH_SPEED_MODE;
        // The raw buffer still belongs to sessionParameters and is valid only as long as that
        // object lives.
        list.session_parameters = sessionParameters->getAndLock();
    }

    // Each stream has its own allocation, so its address stays the same when the vector grows and
    // the raw pointers taken from it remain good.
    std::vector<std::unique_ptr<camera3_stream_t>> streams;
    std::vector<camera3_stream_t*> pointers;
    std::unique_ptr<std::string> physicalId;
    std::unique_ptr<CameraMetadata> sessionParameters;
    camera3_stream_configuration_t list = {};
};

class FakeHalDeviceTest : public ::testing::Test {
protected:
    // Calls through the ops table rather than a method of the fake, so the table's wiring is
    // tested too.
    int configure(camera3_stream_configuration_t* list) {
        return hal.device()->ops->configure_streams(hal.device(), list);
    }
    int process(camera3_capture_request_t* request) {
        return hal.device()->ops->process_capture_request(hal.device(), request);
    }
    int initialize() { return hal.device()->ops->initialize(hal.device(), &client); }

    FakeHalDevice hal;
    ClientCallbacks client;
};

TEST_F(FakeHalDeviceTest, DeviceRecordIsCompleteAndLeadsBackToTheFake) {
    // Uses its own device instead of the fixture's, because the version is chosen at construction.
    FakeHalDevice hal35(CAMERA_DEVICE_API_VERSION_3_5);
    camera3_device_t* device = hal35.device();
    EXPECT_EQ(device->common.tag, HARDWARE_DEVICE_TAG);
    EXPECT_EQ(device->common.version, CAMERA_DEVICE_API_VERSION_3_5);
    ASSERT_NE(device->common.close, nullptr);
    ASSERT_NE(device->ops, nullptr);
    EXPECT_NE(device->ops->initialize, nullptr);
    EXPECT_NE(device->ops->configure_streams, nullptr);
    EXPECT_NE(device->ops->construct_default_request_settings, nullptr);
    EXPECT_NE(device->ops->process_capture_request, nullptr);
    EXPECT_NE(device->ops->dump, nullptr);
    EXPECT_NE(device->ops->flush, nullptr);
    EXPECT_EQ(FakeHalDevice::fromDevice(device), &hal35);
    // Works because the common part is the first member of camera3_device_t, so both have the same
    // address.
    EXPECT_EQ(reinterpret_cast<camera3_device_t*>(hal35.common()), device);

    // A record that is not one of ours is not taken for a fake.
    camera3_device_t stranger = *device;
    camera3_device_ops_t otherOps = *device->ops;
    // The copy has the same tag, version and function pointers as the real device; only the
    // addresses of the record and its table differ. Equal contents must therefore not be enough
    // for fromDevice.
    stranger.ops = &otherOps;
    EXPECT_EQ(FakeHalDevice::fromDevice(&stranger), nullptr);
    EXPECT_EQ(FakeHalDevice::fromDevice(nullptr), nullptr);
}

TEST_F(FakeHalDeviceTest, ConfigurationRecordsOutliveTheCallersMemory) {
    auto configuration = std::make_unique<HeapConfiguration>();
    // Saved now because the configuration is freed before the records are read. After that only
    // the address may be compared, never followed.
    camera3_stream_t* second = configuration->pointers[1];
    ASSERT_EQ(configure(&configuration->list), 0);
    // The default answer is visible to the caller as the device's own changes.
    EXPECT_EQ(second->usage, 0x3u | FakeHalDevice::kHalUsageBit);
    // Read while the stream still exists; the reset below frees it.
    EXPECT_EQ(second->max_buffers, FakeHalDevice::kHalMaxBuffers);
    // Frees the streams, the id string and the session parameters together. Whatever the record
    // reports from here on has to be its own copy.
    configuration.reset();

    std::vector<RecordedConfiguration> records = hal.configurations();
    ASSERT_EQ(records.size(), 1u);
    const RecordedConfiguration& record = records[0];
    EXPECT_EQ(record.operationMode,
              uint32_t{CAMERA3_STREAM_CONFIGURATION_CONSTRAINED_HIGH_SPEED_MODE});
    ASSERT_EQ(record.streams.size(), 2u);
    EXPECT_EQ(record.streams[1].pointer, second);
    // The second stream has i = 1, so its width is 640 * (1 + 1) = 1280.
    EXPECT_EQ(record.streams[1].width, 1280u);
    EXPECT_EQ(record.streams[1].usage, 0x3u);  // as it came in, before the device's changes
    EXPECT_EQ(record.streams[1].dataSpace, 0x101);
    EXPECT_EQ(record.streams[1].rotation, CAMERA3_STREAM_ROTATION_90);
    EXPECT_TRUE(record.streams[0].physicalIdNull);
    EXPECT_FALSE(record.streams[1].physicalIdNull);
    EXPECT_EQ(record.streams[1].physicalCameraId, "physical-2");
    EXPECT_TRUE(record.hadSessionParameters);
    // The reader returns an optional, so a missing tag fails this comparison instead of yielding a
    // default value.
    EXPECT_EQ(readInt32Entry(record.sessionParameters, ANDROID_REQUEST_ID),
              std::vector<int32_t>{7});
    EXPECT_EQ(record.answer, 0);
}

TEST_F(FakeHalDeviceTest, RefusedConfigurationLeavesTheStreamsAlone) {
    HeapConfiguration configuration;
    // A scripted refusal must skip the default changes as well: usage stays at 0x3 and max_buffers
    // at zero, unlike after an accepted call.
    hal.setConfigureResult(-EINVAL);
    EXPECT_EQ(configure(&configuration.list), -EINVAL);
    EXPECT_EQ(configuration.pointers[0]->usage, 0x3u);
    EXPECT_EQ(configuration.pointers[0]->max_buffers, 0u);

    // A hook replaces both the answer and the default changes.
    hal.onConfigure([](camera3_stream_configuration_t* list) {
        // Any value other than the one requested would do; it has to differ so that the hook's
        // write can be seen from the caller's side.
        list->streams[0]->format = HAL_PIXEL_FORMAT_YCbCr_420_888 + 100;
        return 0;
    });
    // The scripted -EINVAL is still set here, so an answer of 0 shows that the hook takes
    // precedence over it. The unchanged usage below shows that the default changes were left out
    // too.
    EXPECT_EQ(configure(&configuration.list), 0);
    EXPECT_EQ(configuration.pointers[0]->format, HAL_PIXEL_FORMAT_YCbCr_420_888 + 100);
    EXPECT_EQ(configuration.pointers[0]->usage, 0x3u);
    std::vector<RecordedConfiguration> records = hal.configurations();
    ASSERT_EQ(records.size(), 2u);
    // The refused call is recorded as well, and each record keeps the answer given to its own
    // call.
    EXPECT_EQ(records[0].answer, -EINVAL);
    EXPECT_EQ(records[1].answer, 0);
}

TEST_F(FakeHalDeviceTest, MalformedArgumentsAreRecordedAndRefused) {
    EXPECT_EQ(configure(nullptr), -EINVAL);
    // The count and the array agree here, but the single entry is null, which a check of the array
    // pointer alone would not notice.
    camera3_stream_t* entries[1] = {nullptr};
    camera3_stream_configuration_t nullEntry = {1, entries, 0, nullptr};
    EXPECT_EQ(configure(&nullEntry), -EINVAL);
    // Claims two streams without an array, so the device must test the pointer before it walks the
    // list.
    camera3_stream_configuration_t nullArray = {2, nullptr, 0, nullptr};
    EXPECT_EQ(configure(&nullArray), -EINVAL);

    // Records follow call order: index 0 is the null list, 1 the null entry and 2 the missing
    // array.
    std::vector<RecordedConfiguration> configurations = hal.configurations();
    ASSERT_EQ(configurations.size(), 3u);
    EXPECT_TRUE(configurations[0].listNull);
    ASSERT_EQ(configurations[1].streams.size(), 1u);
    EXPECT_EQ(configurations[1].streams[0].pointer, nullptr);
    EXPECT_TRUE(configurations[2].streamsArrayNull);

    EXPECT_EQ(process(nullptr), -EINVAL);
    camera3_capture_request_t noOutputs = {};
    // The zeroed request leaves output_buffers null, so the count of one contradicts it.
    noOutputs.num_output_buffers = 1;
    EXPECT_EQ(process(&noOutputs), -EINVAL);
    std::vector<RecordedRequest> requests = hal.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].requestNull);
    EXPECT_TRUE(requests[1].outputArrayNull);
    EXPECT_EQ(requests[1].answer, -EINVAL);
}

TEST_F(FakeHalDeviceTest, RequestRecordsOutliveTheCallersMemory) {
    camera3_stream_t stream = {};
    // An empty handle with no descriptors and no integers is enough, since the test only compares
    // its address.
    native_handle_t* handle = native_handle_create(0, 0);
    buffer_handle_t bufferHandle = handle;
    auto settings = std::make_unique<CameraMetadata>(makeSettings({{ANDROID_REQUEST_ID, 3}}));
    auto physical = std::make_unique<CameraMetadata>(
        makeSettings({}, {{ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER, 2}}));
    auto id = std::make_unique<std::string>("5");
    auto outputs = std::make_unique<camera3_stream_buffer_t[]>(1);
    // The two -1 values are the acquire and release fences and mean that there is none.
    outputs[0] = {&stream, &bufferHandle, CAMERA3_BUFFER_STATUS_OK, -1, -1};
    // These two arrays stay on the stack for the whole test. What gets freed is the string and the
    // metadata they point to, so the record must copy the contents and not just the pointers.
    const char* ids[] = {id->c_str()};
    const camera_metadata_t* physicalSettings[] = {physical->getAndLock()};

    auto request = std::make_unique<camera3_capture_request_t>();
    *request = {};
    request->frame_number = 42;
    request->settings = settings->getAndLock();
    request->num_output_buffers = 1;
    request->output_buffers = outputs.get();
    request->num_physcam_settings = 1;
    request->physcam_id = ids;
    request->physcam_settings = physicalSettings;
    // Kept because the request is about to be freed. The record stores the original address next
    // to its own copy of the settings, and the two are checked separately.
    const camera_metadata_t* settingsPointer = request->settings;
    ASSERT_EQ(process(request.get()), 0);
    // The request only borrows its parts, so each of them has to be released by its own owner
    // below. From here on the record stands alone.
    request.reset();
    settings.reset();
    physical.reset();
    id.reset();
    outputs.reset();

    std::vector<RecordedRequest> requests = hal.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& record = requests[0];
    EXPECT_EQ(record.frameNumber, 42u);
    EXPECT_TRUE(record.hadSettings);
    EXPECT_EQ(record.settingsPointer, settingsPointer);
    EXPECT_EQ(readInt32Entry(record.settings, ANDROID_REQUEST_ID), std::vector<int32_t>{3});
    EXPECT_FALSE(record.input.has_value());
    ASSERT_EQ(record.outputs.size(), 1u);
    EXPECT_EQ(record.outputs[0].stream, &stream);
    // Two levels are recorded: buffer is the address of the caller's handle variable, while handle
    // is the value that was found in it during the call.
    EXPECT_EQ(record.outputs[0].buffer, &bufferHandle);
    EXPECT_EQ(record.outputs[0].handle, handle);
    EXPECT_FALSE(record.outputs[0].hadAcquireFence);
    EXPECT_EQ(record.numPhysicalSettings, 1u);
    EXPECT_FALSE(record.physicalArraysNull);
    EXPECT_EQ(record.physicalCameraIds, std::vector<std::string>{"5"});
    // Holds one flag per physical camera, in the same order as the ids.
    EXPECT_EQ(record.physicalHadSettings, std::vector<bool>{true});
    ASSERT_EQ(record.physicalSettings.size(), 1u);
    EXPECT_EQ(readByteEntry(record.physicalSettings[0], ANDROID_CONTROL_AE_PRECAPTURE_TRIGGER),
              std::vector<uint8_t>{2});
    // Frees only the handle's memory; with zero descriptors there is nothing to close.
    native_handle_delete(handle);
}

// Whether the device closes the acquire fences depends only on its answer.
struct FenceCase {
    const char* name;
    // The answer process_capture_request is to give, whether it is set directly or returned by a
    // hook.
    int scripted;
    bool useHook;
    bool fencesClosed;
};

// GoogleTest finds this overload by argument lookup and prints the case name on failure instead of
// the raw bytes of the struct.
void PrintTo(const FenceCase& fenceCase, std::ostream* out) {
    *out << fenceCase.name;
}

class AcquireFenceTest : public FakeHalDeviceTest,
                         public ::testing::WithParamInterface<FenceCase> {};

// Scripts the answer by one of two routes, sends a request with real fences on an output and on
// the input, and then probes the descriptors. In the HookRefused case, for example, the hook
// returns -EINVAL, so both fences must still be open afterwards and the test closes them itself.
TEST_P(AcquireFenceTest, FencesAreTheDevicesOnlyWhenTheRequestIsAccepted) {
    const FenceCase& fenceCase = GetParam();
    if (fenceCase.useHook) {
        // The answer is copied into the lambda, so the hook does not depend on the test
        // parameter's lifetime.
        hal.onProcess(
            [answer = fenceCase.scripted](const camera3_capture_request_t*) { return answer; });
    } else {
        hal.setProcessResult(fenceCase.scripted);
    }
    camera3_stream_t stream = {};
    buffer_handle_t handle = nullptr;
    // An eventfd stands in for a fence because it is a real descriptor that fcntl can probe. Input
    // and output each get their own, so one being closed can't hide the other being left open.
    int outputFence = eventfd(0, EFD_CLOEXEC);
    int inputFence = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(outputFence, 0);
    ASSERT_GE(inputFence, 0);
    // One output has a fence and the other has none, so the record must tell them apart within the
    // same request.
    camera3_stream_buffer_t outputs[2] = {
        {&stream, &handle, CAMERA3_BUFFER_STATUS_OK, outputFence, -1},
        {&stream, &handle, CAMERA3_BUFFER_STATUS_OK, -1, -1},
    };
    camera3_stream_buffer_t input = {&stream, &handle, CAMERA3_BUFFER_STATUS_OK, inputFence, -1};
    camera3_capture_request_t request = {};
    request.frame_number = 1;
    request.input_buffer = &input;
    request.num_output_buffers = 2;
    request.output_buffers = outputs;

    EXPECT_EQ(process(&request), fenceCase.scripted);
    std::vector<RecordedRequest> records = hal.requests();
    ASSERT_EQ(records.size(), 1u);
    // This flag was taken during the call. It has to be true even when the request was accepted
    // and the descriptor is closed by now.
    EXPECT_TRUE(records[0].outputs[0].acquireFenceWasOpen);
    EXPECT_FALSE(records[0].outputs[1].hadAcquireFence);
    ASSERT_TRUE(records[0].input.has_value());
    EXPECT_TRUE(records[0].input->acquireFenceWasOpen);
    EXPECT_EQ(records[0].inputPointer, &input);
    // The kernel may hand out a closed descriptor number again, so don't open anything between the
    // request and these two probes, or a closed fence could look open.
    EXPECT_EQ(fdOpen(outputFence), !fenceCase.fencesClosed);
    EXPECT_EQ(fdOpen(inputFence), !fenceCase.fencesClosed);
    // Fences of a refused request remain the caller's. After an accepted one the numbers are no
    // longer ours, and closing them could hit an unrelated descriptor.
    if (!fenceCase.fencesClosed) {
        close(outputFence);
        close(inputFence);
    }
}

// Columns: name, scripted, useHook, fencesClosed.
INSTANTIATE_TEST_SUITE_P(Answers, AcquireFenceTest,
                         ::testing::Values(FenceCase{"Accepted", 0, false, true},
                                           FenceCase{"Refused", -EINVAL, false, false},
                                           FenceCase{"Failed", -ENODEV, false, false},
                                           FenceCase{"HookAccepted", 0, true, true},
                                           FenceCase{"HookRefused", -EINVAL, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FakeHalDeviceTest, ClosedDeviceRefusesEverythingAndCountsASecondClose) {
    ASSERT_EQ(initialize(), 0);
    // Only the preview template gets settings. The manual one is left without, so its request for
    // defaults must answer null on a device that is still open.
    hal.setDefaultSettings(CAMERA3_TEMPLATE_PREVIEW, makeSettings({{ANDROID_REQUEST_ID, 1}}));
    camera3_device_t* device = hal.device();
    ASSERT_NE(device->ops->construct_default_request_settings(device, CAMERA3_TEMPLATE_PREVIEW),
              nullptr);
    EXPECT_EQ(device->ops->construct_default_request_settings(device, CAMERA3_TEMPLATE_MANUAL),
              nullptr);

    EXPECT_EQ(device->common.close(&device->common), 0);
    EXPECT_TRUE(hal.isClosed());
    HeapConfiguration configuration;
    EXPECT_EQ(configure(&configuration.list), -ENODEV);
    // The refusal comes before any default change, so the stream is untouched.
    EXPECT_EQ(configuration.pointers[0]->max_buffers, 0u);
    EXPECT_EQ(device->ops->flush(device), -ENODEV);
    // A closed device can't be revived by handing it callbacks again; that takes a reopen.
    EXPECT_EQ(initialize(), -ENODEV);
    EXPECT_EQ(device->ops->construct_default_request_settings(device, CAMERA3_TEMPLATE_PREVIEW),
              nullptr);
    // The client did register its callbacks above, so it is the close that stops this send. The
    // empty event list below confirms that nothing got through.
    EXPECT_FALSE(hal.sendShutter(1, 1000));
    EXPECT_EQ(device->common.close(&device->common), -EINVAL);
    EXPECT_EQ(hal.closeCalls(), 2u);
    EXPECT_EQ(hal.callsAfterClose(), 5u);
    EXPECT_TRUE(client.received().empty());

    // Opening the camera again gives a usable device that waits for its callbacks.
    hal.reopen();
    EXPECT_EQ(hal.callbackOps(), nullptr);
    // The callbacks given before the close are forgotten, so sends fail until initialize is called
    // again.
    EXPECT_FALSE(hal.sendShutter(1, 1000));
    // Configuring works without callbacks; only sending depends on them.
    EXPECT_EQ(configure(&configuration.list), 0);
}

TEST_F(FakeHalDeviceTest, CompleteRequestSendsShutterThenOneResultWithEveryBuffer) {
    camera3_stream_t stream = {};
    buffer_handle_t handle = nullptr;
    camera3_stream_buffer_t outputs[2] = {
        {&stream, &handle, CAMERA3_BUFFER_STATUS_OK, -1, -1},
        {&stream, &handle, CAMERA3_BUFFER_STATUS_OK, -1, -1},
    };
    camera3_stream_buffer_t input = {&stream, &handle, CAMERA3_BUFFER_STATUS_OK, -1, -1};
    camera3_capture_request_t request = {};
    request.frame_number = 9;
    request.input_buffer = &input;
    request.num_output_buffers = 2;
    request.output_buffers = outputs;
    ASSERT_EQ(process(&request), 0);
    // Completion works from the record and not from the request, so the stream and buffer pointers
    // in it must still be valid when it is used below.
    RecordedRequest recorded = hal.requests().at(0);

    CameraMetadata result = makeSettings({{ANDROID_REQUEST_ID, 9}});
    // The buffer stays locked over both attempts because the device passes on this very pointer.
    // Unlock it only after the last send.
    const camera_metadata_t* resultBuffer = result.getAndLock();
    // Nothing goes out before the client handed over its callbacks.
    EXPECT_FALSE(hal.completeRequest(recorded, resultBuffer, 1));
    ASSERT_EQ(initialize(), 0);
    EXPECT_EQ(hal.callbackOps(), &client);
    ASSERT_TRUE(hal.completeRequest(recorded, resultBuffer, 1));
    result.unlock(resultBuffer);

    std::vector<ClientEvent> events = client.received();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].isResult);
    EXPECT_EQ(events[0].message.type, CAMERA3_MSG_SHUTTER);
    EXPECT_EQ(events[0].message.message.shutter.frame_number, 9u);
    // The test passes no timestamp of its own; the device supplies this one, which for frame 9 is
    // 9000000.
    EXPECT_EQ(events[0].message.message.shutter.timestamp, 9000000u);
    EXPECT_TRUE(events[1].isResult);
    EXPECT_EQ(events[1].frameNumber, 9u);
    EXPECT_EQ(events[1].numOutputBuffers, 2u);
    EXPECT_TRUE(events[1].hadInputBuffer);
    // An address comparison only, which is fine after the unlock.
    EXPECT_EQ(events[1].metadata, resultBuffer);
    // This is the 1 given as the last argument of completeRequest.
    EXPECT_EQ(events[1].partialResult, 1u);

    // Rebuilds just the outputs with the status asked for. The recorded request also had an input,
    // so a size of 2 instead of 3 shows that it is left out.
    std::vector<camera3_stream_buffer_t> failed =
        FakeHalDevice::outputBuffersOf(recorded, CAMERA3_BUFFER_STATUS_ERROR);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].stream, &stream);
    EXPECT_EQ(failed[1].buffer, &handle);
    EXPECT_EQ(failed[1].status, CAMERA3_BUFFER_STATUS_ERROR);
    EXPECT_EQ(failed[1].acquire_fence, -1);
    EXPECT_EQ(failed[1].release_fence, -1);
}

}  // namespace
}  // namespace camdev34::test
