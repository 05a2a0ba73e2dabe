// SPDX-License-Identifier: Apache-2.0
// Both virtual cameras streaming every format they offer, end to end at the
// fastest frame rate: callbacks, metadata, and the pictures in the buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "hal/virtual/ImageWriter.h"
#include "hal/virtual/RequestTemplates.h"
#include "hal/virtual/StaticCharacteristics.h"
#include "hal/virtual/TestPattern.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "tests/hal/virtual/JpegDecoder.h"
#include "tests/hal/virtual/MetadataValues.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace vc = hal::virtualcamera;

// The luma and chroma samples of a YCbCr 4:2:0 planar picture at (x, y).
vc::Ycbcr yuvAt(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint32_t x,
                uint32_t y) {
    // Chroma has half the resolution in both directions, rounded up so that an odd last column or
    // row still has a sample: a width of 5 gives 3 chroma columns.
    const size_t chromaWidth = (width + 1) / 2;
    const size_t chromaSize = chromaWidth * ((height + 1) / 2);
    const size_t luma = size_t{width} * height;
    // Each 2 x 2 block of pixels shares one chroma sample. At (41, 421) in a 640 x 480 picture, c
    // is 210 * 320 + 20 = 67220.
    const size_t c = (y / 2) * chromaWidth + x / 2;
    // The planes follow each other as Y, Cb, Cr without row padding. For the same pixel the
    // indexes are 269481 for Y, 307200 + 67220 = 374420 for Cb and 76800 more, 451220, for Cr.
    return {bytes[size_t{y} * width + x], bytes[luma + c], bytes[luma + chromaSize + c]};
}

// Column at the middle of a bar.
uint32_t barCentre(int bar, uint32_t width) {
    // Bar n runs from n to n + 1 bar widths, so its middle is at (2n + 1) half widths. Multiplying
    // before dividing keeps the rounding error below one pixel.
    return static_cast<uint32_t>((2 * bar + 1) * width / (2 * vc::kBarCount));
}

// Columns at the middle of each bar, on a row below the box and the digits.
void expectBars(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
    // Seven eighths of the way down: row 420 of 480, or row 126 of 144.
    const uint32_t y = height * 7 / 8;
    for (int bar = 0; bar < vc::kBarCount; ++bar) {
        const uint32_t x = barCentre(bar, width);
        // The expected value goes through the writer's own conversion and nothing lossy follows,
        // so the samples must match exactly. At the middle of a bar the shared chroma sample is
        // not mixed with a neighbouring colour.
        const vc::Ycbcr expected = vc::ImageWriter::toYcbcr(vc::kBarColours[bar]);
        const vc::Ycbcr actual = yuvAt(bytes, width, height, x, y);
        EXPECT_EQ(expected.y, actual.y) << "bar " << bar;
        EXPECT_EQ(expected.cb, actual.cb) << "bar " << bar;
        EXPECT_EQ(expected.cr, actual.cr) << "bar " << bar;
    }
}

// Follows three frames through one stream and checks the order of callbacks, the agreement between
// shutter and metadata, and the picture. Only the first request has settings; the other two repeat
// them.
TEST(StreamingTest, BackCameraStreamsYuvFramesInOrder) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 640, 480);
    ASSERT_EQ(0, client.configure({&yuv}));
    // The stream was created with both fields at 0, so nonzero values come from the device. The
    // client passes the usage on when it allocates buffers, so configuring has to come before
    // submitting.
    EXPECT_NE(0u, yuv.usage);
    EXPECT_GT(yuv.max_buffers, 0u);
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv}));
    ASSERT_EQ(0, client.submit(2, nullptr, {&yuv}));
    ASSERT_EQ(0, client.submit(3, nullptr, {&yuv}));
    // Starting at 0 makes the first timestamp prove itself positive, and each later one must be
    // strictly larger.
    uint64_t previous = 0;
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        // The record may be read only after this wait, since callbacks can still be changing it
        // before then.
        ASSERT_TRUE(client.waitForFrame(frame));
        const FrameRecord& record = client.frame(frame);
        // Comparing the whole list checks the order and also rules out error messages and repeated
        // callbacks.
        EXPECT_EQ((std::vector<std::string>{"shutter", "partial 1", "partial 2", "buffers"}),
                  record.events);
        EXPECT_GT(record.timestamp, previous);
        previous = record.timestamp;
        ASSERT_EQ(1u, record.buffers.size());
        EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, record.buffers[0].status);
        // No release fence means that the picture can be read at once, without waiting.
        EXPECT_EQ(-1, record.buffers[0].releaseFence);
        // The shutter message and the final metadata must name the same instant; the cast is
        // needed because one is unsigned and the other signed.
        EXPECT_EQ(static_cast<int64_t>(record.timestamp),
                  firstOf<int64_t>(record.partial(2), ANDROID_SENSOR_TIMESTAMP));
        EXPECT_EQ(static_cast<int64_t>(frame),
                  firstOf<int64_t>(record.partial(2), vc::kTagSensorFrameCounter));
        expectBars(TestCameraClient::readBuffer(record.buffers[0].handle), 640, 480);
    }
}

// The RGGB samples of the 2 x 2 block at a bar's centre carry that bar's channels.
void expectRawBars(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
    // Clearing the lowest bit moves to the even row where an RGGB block starts. From an odd
    // position the colours would be read in the wrong places.
    const uint32_t y = (height * 7 / 8) & ~1u;
    // Samples take two bytes each, so pixel (44, 420) in a 640 wide picture starts at byte (420 *
    // 640 + 44) * 2 = 537688. Copying avoids reading a 16-bit value through a byte pointer.
    auto sample = [&](uint32_t x, uint32_t row) {
        uint16_t value = 0;
        std::memcpy(&value, bytes.data() + (size_t{row} * width + x) * 2, sizeof(value));
        return value;
    };
    for (int bar = 0; bar < vc::kBarCount; ++bar) {
        const uint32_t x = barCentre(bar, width) & ~1u;
        const vc::Rgb colour = vc::kBarColours[bar];
        // Red is at the even row and column, blue at the odd ones, and green fills the other two
        // places, so it is checked twice.
        EXPECT_EQ(vc::ImageWriter::rawSample(colour.r), sample(x, y)) << "bar " << bar;
        EXPECT_EQ(vc::ImageWriter::rawSample(colour.g), sample(x + 1, y)) << "bar " << bar;
        EXPECT_EQ(vc::ImageWriter::rawSample(colour.g), sample(x, y + 1)) << "bar " << bar;
        EXPECT_EQ(vc::ImageWriter::rawSample(colour.b), sample(x + 1, y + 1)) << "bar " << bar;
    }
}

// A decoded JPEG shows the bars within the codec's error.
void expectJpegBars(const DecodedPicture& picture) {
    // Uses the size found in the decoded picture, so callers have to check that size separately.
    const uint32_t y = picture.height * 7 / 8;
    for (int bar = 0; bar < vc::kBarCount; ++bar) {
        const uint8_t* pixel =
            picture.rgb.data() + (size_t{y} * picture.width + barCentre(bar, picture.width)) * 3;
        const vc::Rgb colour = vc::kBarColours[bar];
        // JPEG is lossy, so each channel may be off by up to 12 steps out of 255.
        EXPECT_NEAR(colour.r, pixel[0], 12) << "bar " << bar;
        EXPECT_NEAR(colour.g, pixel[1], 12) << "bar " << bar;
        EXPECT_NEAR(colour.b, pixel[2], 12) << "bar " << bar;
    }
}

// One request fills four streams of different formats in three sizes, which shows that each buffer
// is written in its own stream's layout and size.
TEST(StreamingTest, BackCameraFillsEveryFormatAtOnce) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 640, 480);
    camera3_stream_t opaque = outputStream(HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, 320, 240);
    camera3_stream_t jpeg = outputStream(HAL_PIXEL_FORMAT_BLOB, 1280, 720);
    camera3_stream_t raw = outputStream(HAL_PIXEL_FORMAT_RAW16, 1280, 720);
    ASSERT_EQ(0, client.configure({&yuv, &opaque, &jpeg, &raw}));
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_STILL_CAPTURE);
    ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv, &opaque, &jpeg, &raw}));
    ASSERT_TRUE(client.waitForFrame(1));
    const FrameRecord& record = client.frame(1);
    // Fatal on purpose, because the lookups below dereference what they find. They go by stream,
    // so the order in which buffers come back does not matter.
    ASSERT_EQ(4u, record.buffers.size());
    for (const FrameRecord::Buffer& buffer : record.buffers) {
        EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, buffer.status);
    }
    expectBars(TestCameraClient::readBuffer(record.bufferOf(&yuv)->handle), 640, 480);
    // Implementation-defined buffers have the YUV layout on this host.
    expectBars(TestCameraClient::readBuffer(record.bufferOf(&opaque)->handle), 320, 240);
    expectRawBars(TestCameraClient::readBuffer(record.bufferOf(&raw)->handle), 1280, 720);
    DecodedPicture picture;
    // The decoder gets the whole buffer, which the client allocated at the camera's maximum JPEG
    // size and not at the size of this picture.
    ASSERT_TRUE(decodeBlob(TestCameraClient::readBuffer(record.bufferOf(&jpeg)->handle), &picture));
    EXPECT_EQ(1280u, picture.width);
    EXPECT_EQ(720u, picture.height);
    expectJpegBars(picture);
}

// Repeats the YUV and JPEG checks on camera 1, which reports device API 3.2, at the small size of
// 176 x 144 among others.
TEST(StreamingTest, FrontCameraOfTheOlderDeviceApiStreamsToo) {
    TestCameraClient client(1);
    ASSERT_EQ(0, client.openStatus());
    EXPECT_EQ(CAMERA_DEVICE_API_VERSION_3_2, client.device()->common.version);
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 176, 144);
    camera3_stream_t jpeg = outputStream(HAL_PIXEL_FORMAT_BLOB, 640, 480);
    ASSERT_EQ(0, client.configure({&yuv, &jpeg}));
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv, &jpeg}));
    ASSERT_TRUE(client.waitForFrame(1));
    const FrameRecord& record = client.frame(1);
    expectBars(TestCameraClient::readBuffer(record.bufferOf(&yuv)->handle), 176, 144);
    DecodedPicture picture;
    ASSERT_TRUE(decodeBlob(TestCameraClient::readBuffer(record.bufferOf(&jpeg)->handle), &picture));
    EXPECT_EQ(640u, picture.width);
    EXPECT_EQ(480u, picture.height);
    // A camera that is not logical reports no physical metadata.
    for (const FrameRecord::Result& result : record.results) {
        EXPECT_TRUE(result.physical.empty());
    }
}

TEST(StreamingTest, PictureMovesFromFrameToFrame) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 640, 480);
    ASSERT_EQ(0, client.configure({&yuv}));
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv}));
    ASSERT_EQ(0, client.submit(2, nullptr, {&yuv}));
    ASSERT_TRUE(client.waitForFrame(1));
    ASSERT_TRUE(client.waitForFrame(2));
    // The pictures are copied out of the buffers, so the comparisons below work on plain memory.
    const std::vector<uint8_t> first =
        TestCameraClient::readBuffer(client.frame(1).buffers[0].handle);
    const std::vector<uint8_t> second =
        TestCameraClient::readBuffer(client.frame(2).buffers[0].handle);
    // One row of luma is 640 bytes. All three comparisons stay within the 480 luma rows and never
    // reach the chroma planes: they cover rows 0 to 39, 180 to 299 and 320 to 479.
    const size_t rowBytes = 640;
    // The digits (top rows) and the box (middle rows) differ; the bars below are the same.
    EXPECT_NE(0, std::memcmp(first.data(), second.data(), rowBytes * 40));
    EXPECT_NE(0, std::memcmp(first.data() + rowBytes * 180, second.data() + rowBytes * 180,
                             rowBytes * 120));
    EXPECT_EQ(0, std::memcmp(first.data() + rowBytes * 320, second.data() + rowBytes * 320,
                             rowBytes * 160));
    // The box sits where the pattern says: grey at its centre in frame 2.
    const uint32_t boxCentre = vc::TestPattern::boxLeft(2, 640, 480) + 60;
    // Row 240 is the middle of the band compared above. The index falls in the luma plane, so only
    // the Y value of the box colour is checked.
    EXPECT_EQ(vc::ImageWriter::toYcbcr(vc::kBoxColour).y, second[size_t{240} * 640 + boxCentre]);
}

// Mixes a stream of the logical camera with one on each of two physical cameras, and gives only
// the tele camera settings of its own.
TEST(StreamingTest, StreamsOnPhysicalCamerasBringTheirMetadata) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t logical = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    camera3_stream_t wide = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 640, 360, "2");
    camera3_stream_t tele = outputStream(HAL_PIXEL_FORMAT_RAW16, 640, 480, "3");
    ASSERT_EQ(0, client.configure({&logical, &wide, &tele}));
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    vc::MetadataBuilder teleBuilder;
    // Auto exposure has to be off for the exposure time below to apply; 2'000'000 ns is 2 ms.
    teleBuilder.set<uint8_t>(ANDROID_CONTROL_AE_MODE, {ANDROID_CONTROL_AE_MODE_OFF});
    teleBuilder.set<int64_t>(ANDROID_SENSOR_EXPOSURE_TIME, {2'000'000});
    // A fault tag among physical settings is the request's, never echoed in a result.
    teleBuilder.set<int32_t>(vc::kTagFaultDelayMs, {0});
    MetadataPtr teleSettings = teleBuilder.build();
    // The ids and the settings are parallel arrays: entry 0 of one belongs to entry 0 of the
    // other, and the count passed to submit must match both.
    const char* ids[] = {"3"};
    const camera_metadata_t* physical[] = {teleSettings.get()};
    ASSERT_EQ(0, client.submit(1, settings.get(), {&logical, &wide, &tele}, {}, 1, ids, physical));
    // Only the tele stream this time: one physical entry.
    ASSERT_EQ(0, client.submit(2, nullptr, {&tele}));
    ASSERT_TRUE(client.waitForFrame(1));
    ASSERT_TRUE(client.waitForFrame(2));

    const FrameRecord& both = client.frame(1);
    // Physical metadata belongs only in the final partial result, number 2. The loop picks that
    // one out and requires the earlier ones to have none.
    const FrameRecord::Result* last = nullptr;
    for (const FrameRecord::Result& result : both.results) {
        if (result.partial == 2) {
            last = &result;
        } else {
            EXPECT_TRUE(result.physical.empty())
                << "physical metadata in partial " << result.partial;
        }
    }
    ASSERT_NE(nullptr, last);
    // Fatal because both entries are indexed below. The logical stream adds no entry, so three
    // streams give two.
    ASSERT_EQ(2u, last->physical.size());
    EXPECT_EQ("2", last->physical[0].first);
    EXPECT_EQ("3", last->physical[1].first);
    for (const auto& [id, metadata] : last->physical) {
        // Physical cameras report the timestamp of the frame's shutter, not one of their own.
        EXPECT_EQ(static_cast<int64_t>(both.timestamp),
                  firstOf<int64_t>(metadata.get(), ANDROID_SENSOR_TIMESTAMP))
            << id;
    }
    // The tele camera's own settings reach its result; the wide camera runs on auto exposure.
    EXPECT_EQ(2'000'000,
              firstOf<int64_t>(last->physical[1].second.get(), ANDROID_SENSOR_EXPOSURE_TIME));
    EXPECT_EQ(vc::kDefaultExposureNs,
              firstOf<int64_t>(last->physical[0].second.get(), ANDROID_SENSOR_EXPOSURE_TIME));
    // The lookup returns nonzero when the tag is absent, which is the wanted outcome here.
    camera_metadata_ro_entry_t fault;
    EXPECT_NE(0, find_camera_metadata_ro_entry(last->physical[1].second.get(), vc::kTagFaultDelayMs,
                                               &fault));
    expectRawBars(TestCameraClient::readBuffer(both.bufferOf(&tele)->handle), 640, 480);

    const FrameRecord& teleOnly = client.frame(2);
    // Makes sure the final result arrived, so that the count below is not taken from a frame
    // without one.
    ASSERT_NE(nullptr, teleOnly.partial(2));
    // Counted over all partial results, so an entry repeated in an earlier partial would raise the
    // total above 1.
    size_t entries = 0;
    for (const FrameRecord::Result& result : teleOnly.results) {
        entries += result.physical.size();
        for (const auto& entry : result.physical) {
            EXPECT_EQ("3", entry.first);
        }
    }
    EXPECT_EQ(1u, entries);
}

TEST(StreamingTest, RequestWithoutSettingsRepeatsThePreviousOnes) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 320, 240);
    ASSERT_EQ(0, client.configure({&yuv}));
    // The very first request has nothing to repeat.
    EXPECT_EQ(-EINVAL, client.submit(1, nullptr, {&yuv}));
    // The request id marks which settings a result came from: 7 for the first set and 9 for the
    // second.
    MetadataPtr first = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(ANDROID_REQUEST_ID, {7});
    });
    MetadataPtr third = client.settings(CAMERA3_TEMPLATE_PREVIEW, [](vc::MetadataBuilder& b) {
        b.set<int32_t>(ANDROID_REQUEST_ID, {9});
    });
    // Frame number 1 can be used again because the refused request left no record in the client.
    ASSERT_EQ(0, client.submit(1, first.get(), {&yuv}));
    ASSERT_EQ(0, client.submit(2, nullptr, {&yuv}));
    ASSERT_EQ(0, client.submit(3, third.get(), {&yuv}));
    ASSERT_EQ(0, client.submit(4, nullptr, {&yuv}));
    // Frame 2 repeats frame 1 and frame 4 repeats frame 3, not the settings that came first.
    const int32_t expected[] = {7, 7, 9, 9};
    for (uint32_t frame = 1; frame <= 4; ++frame) {
        ASSERT_TRUE(client.waitForFrame(frame));
        const camera_metadata_t* result = client.frame(frame).partial(2);
        EXPECT_EQ(expected[frame - 1], firstOf<int32_t>(result, ANDROID_REQUEST_ID)) << frame;
        // The frame count follows the request even when its settings are repeated, so it must not
        // be copied along with them.
        EXPECT_EQ(static_cast<int32_t>(frame),
                  firstOf<int32_t>(result, ANDROID_REQUEST_FRAME_COUNT));
        // The client's settings helper sets the rate to 0, and repeated settings have to carry
        // that along.
        EXPECT_EQ(0, firstOf<int32_t>(result, vc::kTagSensorFrameRate));
    }
}

TEST(StreamingTest, DefaultSettingsForTheSixTemplates) {
    TestCameraClient client(1);
    ASSERT_EQ(0, client.openStatus());
    camera3_device_t* device = client.device();
    // Relies on the template numbers being consecutive, from preview at 1 to manual at 6.
    for (int type = CAMERA3_TEMPLATE_PREVIEW; type <= CAMERA3_TEMPLATE_MANUAL; ++type) {
        const camera_metadata_t* settings =
            device->ops->construct_default_request_settings(device, type);
        ASSERT_NE(nullptr, settings) << type;
        // The null argument skips the comparison with an expected size; only the structure is
        // checked.
        EXPECT_EQ(0, validate_camera_metadata_structure(settings, nullptr));
        camera_metadata_ro_entry_t intent{};
        ASSERT_EQ(0,
                  find_camera_metadata_ro_entry(settings, ANDROID_CONTROL_CAPTURE_INTENT, &intent));
        // The capture intents have the same numbers as the six templates, so the two can be
        // compared directly.
        EXPECT_EQ(type, intent.data.u8[0]);
        // Asking again must give the same pointer: the settings belong to the device, and the
        // caller must not free them.
        EXPECT_EQ(settings, device->ops->construct_default_request_settings(device, type));
        // This is the device's own default, read directly from the template; the client's settings
        // helper would have replaced it with 0.
        EXPECT_EQ(vc::kDefaultFrameRate, firstOf<int32_t>(settings, vc::kTagSensorFrameRate));
    }
    // The values just outside the range on both sides, a negative one, and the first vendor
    // template, which this device does not offer.
    for (int type : {0, 7, -1, int{CAMERA3_VENDOR_TEMPLATE_START}}) {
        EXPECT_EQ(nullptr, device->ops->construct_default_request_settings(device, type)) << type;
    }
}

}  // namespace
}  // namespace camdev34::test
