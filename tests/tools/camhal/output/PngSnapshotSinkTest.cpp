// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/PngSnapshotSink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/OpenFds.h"
#include "tests/tools/camhal/PngReader.h"
#include "tools/camhal/output/YuvToRgb.h"

namespace camhal {
namespace {

// Feeds small 4x2 YUV frames to a sink that keeps the newest frame of one stream and writes it as
// an RGB PNG on finish. The fixture gives each test a fresh temporary directory, builds pictures
// and wraps them as frames; the tests pass these to consume, call finish, and then read the file
// back or look at the error text. The order matters, since the sink reports success or failure
// from finish and not from consume.
class PngSnapshotSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/camhal_png_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable array and is
        // copied into dir after the call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // The file goes first because rmdir removes nothing but an empty directory; where a test
        // wrote no file, unlink just fails and that is ignored.
        unlink((dir + "/shot.png").c_str());
        rmdir(dir.c_str());
    }

    // A 4x2 picture whose left half is black and right half white, of one luma value per half.
    static std::vector<uint8_t> halves(uint8_t left, uint8_t right) {
        // A 4x2 picture takes 8 luma bytes and two 2x1 chroma planes, 12 bytes in all. Chroma
        // stays at the neutral 128, so luma alone decides the grey level.
        std::vector<uint8_t> picture(yuv420Size(4, 2), 128);
        for (size_t row = 0; row < 2; ++row) {
            for (size_t column = 0; column < 4; ++column) {
                picture[row * 4 + column] = column < 2 ? left : right;
            }
        }
        return picture;
    }

    static Frame frameOf(const std::vector<uint8_t>& picture, uint32_t number, int32_t stream = 0) {
        Frame frame;
        frame.frameNumber = number;
        frame.streamId = stream;
        frame.width = 4;
        frame.height = 2;
        frame.format = 0x23;
        // The frame borrows the vector's bytes, so the picture has to outlive every use of the
        // frame.
        frame.data = picture.data();
        frame.size = picture.size();
        return frame;
    }

    std::string dir;
};

TEST_F(PngSnapshotSinkTest, WritesTheLatestFrameAsAnRgbImage) {
    std::string path = dir + "/shot.png";
    int fdsBefore = camdev34::test::openFdCount();
    PngSnapshotSink sink(path, 0);
    EXPECT_TRUE(sink.wants(0, 0x23));
    EXPECT_TRUE(sink.wants(0, 0x22));
    EXPECT_FALSE(sink.wants(1, 0x23));
    EXPECT_FALSE(sink.wants(0, 0x21));

    // The two pictures are mirror images, so one pixel is enough to tell which frame was written.
    std::vector<uint8_t> newest = halves(0, 255);
    std::vector<uint8_t> older = halves(255, 0);
    sink.consume(frameOf(older, 3));
    sink.consume(frameOf(newest, 5));
    sink.consume(frameOf(older, 4));     // late, out of order: not the last frame
    sink.consume(frameOf(older, 9, 1));  // another stream
    std::string error;
    ASSERT_TRUE(sink.finish(&error)) << error;
    uint32_t frame = 0;
    ASSERT_TRUE(sink.lastFrame(&frame));
    EXPECT_EQ(frame, 5u);
    // Compared while the sink is still alive: finish itself has to close what it opened, not the
    // destructor.
    EXPECT_EQ(camdev34::test::openFdCount(), fdsBefore);

    test::RgbImage image;
    ASSERT_TRUE(test::readRgbPng(path, &image));
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.pixels[0], 0);                  // left: black
    // Row 1, column 3 of a picture four wide is pixel 7; times 3 plus 1 is byte 22, its green
    // value.
    EXPECT_EQ(image.pixels[(4 + 3) * 3 + 1], 255);  // bottom right: white
}

TEST_F(PngSnapshotSinkTest, FailsWithAReasonWhenThereIsNothingToWriteOrNowhereToWrite) {
    PngSnapshotSink empty(dir + "/shot.png", 0);
    std::string error;
    EXPECT_FALSE(empty.finish(&error));
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;

    PngSnapshotSink unwritable(dir + "/missing/shot.png", 0);
    std::vector<uint8_t> picture = halves(0, 255);
    // With a frame in hand, the missing directory is what makes finish fail.
    unwritable.consume(frameOf(picture, 0));
    EXPECT_FALSE(unwritable.finish(&error));
    EXPECT_NE(error.find(dir + "/missing/shot.png: "), std::string::npos) << error;

    PngSnapshotSink shortFrame(dir + "/shot.png", 0);
    Frame truncated = frameOf(picture, 0);
    // One byte short of the 12 that 4x2 needs.
    truncated.size -= 1;
    shortFrame.consume(truncated);
    EXPECT_FALSE(shortFrame.finish(&error));
}

}  // namespace
}  // namespace camhal
