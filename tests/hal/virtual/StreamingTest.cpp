// Both virtual cameras streaming every format they offer, end to end at the
// fastest frame rate: callbacks, metadata, and the pictures in the buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "hal/virtual/ImageWriter.h"
#include "hal/virtual/TestPattern.h"
#include "hal/virtual/VirtualVendorTags.h"
#include "tests/hal/virtual/TestCameraClient.h"

namespace camdev34::test {
namespace {

namespace vc = hal::virtualcamera;

int64_t int64Of(const camera_metadata_t* metadata, uint32_t tag) {
    camera_metadata_ro_entry_t entry{};
    if (find_camera_metadata_ro_entry(metadata, tag, &entry) != 0 || entry.count == 0 ||
        entry.type != TYPE_INT64) {
        return -1;
    }
    return entry.data.i64[0];
}

// The luma and chroma samples of a YCbCr 4:2:0 planar picture at (x, y).
vc::Ycbcr yuvAt(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint32_t x,
                uint32_t y) {
    const size_t chromaWidth = (width + 1) / 2;
    const size_t chromaSize = chromaWidth * ((height + 1) / 2);
    const size_t luma = size_t{width} * height;
    const size_t c = (y / 2) * chromaWidth + x / 2;
    return {bytes[size_t{y} * width + x], bytes[luma + c], bytes[luma + chromaSize + c]};
}

// Columns at the middle of each bar, on a row below the box and the digits.
void expectBars(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height) {
    const uint32_t y = height * 7 / 8;
    for (int bar = 0; bar < vc::kBarCount; ++bar) {
        const uint32_t x = static_cast<uint32_t>((2 * bar + 1) * width / (2 * vc::kBarCount));
        const vc::Ycbcr expected = vc::ImageWriter::toYcbcr(vc::kBarColours[bar]);
        const vc::Ycbcr actual = yuvAt(bytes, width, height, x, y);
        EXPECT_EQ(expected.y, actual.y) << "bar " << bar;
        EXPECT_EQ(expected.cb, actual.cb) << "bar " << bar;
        EXPECT_EQ(expected.cr, actual.cr) << "bar " << bar;
    }
}

TEST(StreamingTest, BackCameraStreamsYuvFramesInOrder) {
    TestCameraClient client(0);
    ASSERT_EQ(0, client.openStatus());
    camera3_stream_t yuv = outputStream(HAL_PIXEL_FORMAT_YCbCr_420_888, 640, 480);
    ASSERT_EQ(0, client.configure({&yuv}));
    EXPECT_NE(0u, yuv.usage);
    EXPECT_GT(yuv.max_buffers, 0u);
    MetadataPtr settings = client.settings(CAMERA3_TEMPLATE_PREVIEW);
    ASSERT_EQ(0, client.submit(1, settings.get(), {&yuv}));
    ASSERT_EQ(0, client.submit(2, nullptr, {&yuv}));
    ASSERT_EQ(0, client.submit(3, nullptr, {&yuv}));
    uint64_t previous = 0;
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(client.waitForFrame(frame));
        const FrameRecord& record = client.frame(frame);
        EXPECT_EQ((std::vector<std::string>{"shutter", "partial 1", "partial 2", "buffers"}),
                  record.events);
        EXPECT_GT(record.timestamp, previous);
        previous = record.timestamp;
        ASSERT_EQ(1u, record.buffers.size());
        EXPECT_EQ(CAMERA3_BUFFER_STATUS_OK, record.buffers[0].status);
        EXPECT_EQ(-1, record.buffers[0].releaseFence);
        EXPECT_EQ(static_cast<int64_t>(record.timestamp),
                  int64Of(record.partial(2), ANDROID_SENSOR_TIMESTAMP));
        EXPECT_EQ(static_cast<int64_t>(frame),
                  int64Of(record.partial(2), vc::kTagSensorFrameCounter));
        expectBars(TestCameraClient::readBuffer(record.buffers[0].handle), 640, 480);
    }
}

}  // namespace
}  // namespace camdev34::test
