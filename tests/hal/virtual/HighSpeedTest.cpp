// SPDX-License-Identifier: Apache-2.0
// Constrained high-speed video on the back camera: the stream sets the mode
// takes and refuses, and bursts of a batch's worth of requests delivered at
// the frame rate the requests ask for.
#include <gtest/gtest.h>

#include "hal/virtual/VirtualCameraModule.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "tests/hal/virtual/MetadataValues.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace vc = hal::virtualcamera;

// Checks which stream sets are taken in which operation mode, then sends four requests back to
// back and reads from their results the rate they were delivered at. The helpers build streams of
// the one size the mode takes, so a refusal case can change just the property it is about. Each
// case opens its own client, which is destroyed at the end of the iteration because a camera can
// be open only once at a time.
constexpr uint32_t kNormal = CAMERA3_STREAM_CONFIGURATION_NORMAL_MODE;
constexpr uint32_t kHighSpeed = CAMERA3_STREAM_CONFIGURATION_CONSTRAINED_HIGH_SPEED_MODE;
// The back camera's one high-speed configuration.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int32_t kHighSpeedFps = 120;
constexpr uint32_t kBatchSize = 4;

// With the defaults this is a stream the mode accepts. A null physicalId leaves the stream with
// the logical camera.
camera3_stream_t yuv(uint32_t width = kWidth, uint32_t height = kHeight,
                     const char* physicalId = nullptr) {
    return outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, width, height, physicalId);
}

camera3_stream_t opaque() {
    return outputStream(HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, kWidth, kHeight);
}

// Size and format are those of an accepted stream, so the direction alone is what gets it refused.
camera3_stream_t input() {
    camera3_stream_t stream = yuv();
    stream.stream_type = CAMERA3_STREAM_INPUT;
    return stream;
}

// One expected value serves both the module's query and the configuration of the open device,
// which must agree: 0 or -EINVAL.
struct ConfigurationCase {
    const char* name;
    int camera;
    uint32_t mode;
    std::vector<camera3_stream_t> streams;
    int expected;
};

TEST(HighSpeedTest, ModeTakesOneOrTwoProcessedStreamsOfTheHighSpeedSize) {
    // Columns: name, camera, mode, streams, expected.
    const ConfigurationCase cases[] = {
        {"one YUV stream", 0, kHighSpeed, {yuv()}, 0},
        {"one implementation-defined stream", 0, kHighSpeed, {opaque()}, 0},
        {"preview and video", 0, kHighSpeed, {opaque(), yuv()}, 0},
        {"two implementation-defined streams", 0, kHighSpeed, {opaque(), opaque()}, 0},
        {"the same streams in normal mode", 0, kNormal, {opaque(), yuv()}, 0},
        {"no stream", 0, kHighSpeed, {}, -EINVAL},
        {"three streams", 0, kHighSpeed, {yuv(), opaque(), opaque()}, -EINVAL},
        {"another listed size", 0, kHighSpeed, {yuv(1280, 720)}, -EINVAL},
        {"sizes that differ", 0, kHighSpeed, {yuv(), yuv(320, 240)}, -EINVAL},
        {"a JPEG stream",
         0,
         kHighSpeed,
         {yuv(), outputStream(HAL_PIXEL_FORMAT_BLOB, kWidth, kHeight)},
         -EINVAL},
        {"an input stream", 0, kHighSpeed, {yuv(), input()}, -EINVAL},
        {"a stream of a physical camera", 0, kHighSpeed, {yuv(kWidth, kHeight, "3")}, -EINVAL},
        {"a camera without high-speed video", 1, kHighSpeed, {yuv()}, -EINVAL},
        {"operation mode 2", 0, 2, {yuv()}, -EINVAL},
        {"a vendor operation mode",
         0,
         CAMERA3_VENDOR_STREAM_CONFIGURATION_MODE_START,
         {yuv()},
         -EINVAL},
    };
    for (const ConfigurationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Configuring takes pointers to mutable streams while the cases are const, hence the copy.
        // It must not be resized once the pointers are taken, as that could move the streams.
        std::vector<camera3_stream_t> streams = c.streams;
        std::vector<camera3_stream_t*> pointers;
        std::vector<camera_stream_t> combination;
        for (camera3_stream_t& stream : streams) {
            pointers.push_back(&stream);
            // The two zeros are the usage and the data space, which these cases leave unset.
            combination.push_back({stream.stream_type, stream.width, stream.height, stream.format,
                                   0, 0, stream.rotation, stream.physical_camera_id});
        }
        // The module's stream combination query answers as the device does.
        const camera_stream_combination_t query{static_cast<uint32_t>(combination.size()),
                                                combination.data(), c.mode};
        // Asked before the camera is opened, since the query goes to the module and needs no
        // device.
        EXPECT_EQ(c.expected, HMI.is_stream_combination_supported(c.camera, &query));
        TestCameraClient client(c.camera);
        ASSERT_EQ(0, client.openStatus());
        EXPECT_EQ(c.expected, client.configure(pointers, c.mode));
    }
}

// A vendorRate of 0 asks for no particular rate. An expectedRate of 0 means that the result
// reports no fixed rate, and then the frame duration is not checked.
struct RateCase {
    const char* name;
    uint32_t mode;
    std::vector<int32_t> fpsRange;
    int32_t vendorRate;
    int32_t expectedRate;
};

// In high-speed mode the range {120, 120} wins over a vendor rate of 30. With any other range
// listed here the vendor rate decides: 60 is taken as it is, while 0 and 240 both end at 120. In
// normal mode the range has no say, so {120, 120} with a vendor rate of 0 reports 0.
TEST(HighSpeedTest, BurstOfABatchIsDeliveredAtTheRateAskedFor) {
    // Columns: name, mode, fpsRange, vendorRate, expectedRate.
    const RateCase cases[] = {
        {"the high-speed fps range", kHighSpeed, {120, 120}, 30, kHighSpeedFps},
        {"another range and a rate the mode reaches", kHighSpeed, {30, 30}, 60, 60},
        {"another range and as fast as possible", kHighSpeed, {15, 30}, 0, kHighSpeedFps},
        {"another range and a rate above the mode's", kHighSpeed, {30, 30}, 240, kHighSpeedFps},
        {"normal mode, led by the vendor rate", kNormal, {120, 120}, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestCameraClient client(0);
        ASSERT_EQ(0, client.openStatus());
        camera3_stream_t preview = opaque();
        camera3_stream_t video = yuv();
        ASSERT_EQ(0, client.configure({&preview, &video}, c.mode));
        MetadataPtr settings =
            client.settings(CAMERA3_TEMPLATE_VIDEO_RECORD, [&](vc::MetadataBuilder& b) {
                b.set(ANDROID_CONTROL_AE_TARGET_FPS_RANGE, c.fpsRange);
                b.set<int32_t>(vc::kTagSensorFrameRate, {c.vendorRate});
            });
        // A batch: every request carries the settings, all are sent before any completes.
        for (uint32_t frame = 1; frame <= kBatchSize; ++frame) {
            ASSERT_EQ(0, client.submit(frame, settings.get(), {&preview, &video})) << frame;
        }
        // Starting at zero makes the first frame prove a nonzero timestamp, and each later one has
        // to be strictly above its predecessor.
        uint64_t previous = 0;
        for (uint32_t frame = 1; frame <= kBatchSize; ++frame) {
            ASSERT_TRUE(client.waitForFrame(frame)) << frame;
            const FrameRecord& record = client.frame(frame);
            EXPECT_EQ((std::vector<std::string>{"shutter", "partial 1", "partial 2", "buffers"}),
                      record.events)
                << frame;
            ASSERT_EQ(2u, record.buffers.size()) << frame;
            for (const FrameRecord::Buffer& buffer : record.buffers) {
                EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, buffer.status) << frame;
            }
            EXPECT_GT(record.timestamp, previous) << frame;
            previous = record.timestamp;
            // The rate and the frame duration are read from the second partial result, the last
            // one of a frame.
            const camera_metadata_t* result = record.partial(2);
            EXPECT_EQ(c.expectedRate, firstOf<int32_t>(result, vc::kTagSensorFrameRate)) << frame;
            // Guards the division as well. The duration is in whole nanoseconds, rounded down:
            // 8,333,333 at 120 fps and 16,666,666 at 60.
            if (c.expectedRate > 0) {
                EXPECT_EQ(1'000'000'000LL / c.expectedRate,
                          firstOf<int64_t>(result, ANDROID_SENSOR_FRAME_DURATION))
                    << frame;
            }
        }
    }
}

}  // namespace
}  // namespace camdev34::test
