// SPDX-License-Identifier: Apache-2.0
// PatternWriter draws straight into buffers; its bytes must be the ones the RGB path
// (TestPattern::render, then ImageWriter) writes, at every size, frame and format.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hal/virtual/ImageWriter.h"
#include "hal/virtual/PatternWriter.h"
#include "hal/virtual/TestPattern.h"

namespace vc = camdev34::hal::virtualcamera;

namespace {

// Compares two ways of producing the same picture, byte by byte: rendering RGB and converting it,
// and drawing directly into the output buffer. The RGB path is the reference, so a change to the
// pattern has to be made in both. Two tests run every pairing of the sizes and frame numbers
// below, one for each format, and the last two check the buffer limits with a 64x48 picture.
struct Size {
    uint32_t width;
    uint32_t height;
};

// The outputs' sizes, odd ones (a half block at the right and bottom edges), pictures too
// small for the panel or narrower than the box, and a tall one whose digits are large.
const Size kSizes[] = {{1280, 720}, {640, 480}, {640, 360}, {320, 240}, {176, 144}, {1, 1},
                       {2, 2},      {3, 5},     {7, 3},     {17, 9},    {33, 61},   {61, 33},
                       {101, 77},   {64, 600},  {127, 121}, {8, 130}};
// One to ten digits, and frames where the box wraps around.
const uint32_t kFrames[] = {0, 1, 7, 10, 63, 64, 99, 123, 4567, 98765, 1000000, 4294967295u};

// Each of the two chroma planes rounds its halved sides up, so 7x3 needs 21 luma bytes plus 2 * (4
// * 2), 37 in all. The size_t factors keep the products from being computed in 32 bits.
size_t ycbcr420Size(Size size) {
    const size_t chroma = size_t{(size.width + 1) / 2} * ((size.height + 1) / 2);
    return size_t{size.width} * size.height + 2 * chroma;
}

std::string where(Size size, uint32_t frame, size_t byte) {
    return std::to_string(size.width) + "x" + std::to_string(size.height) + " frame " +
           std::to_string(frame) + " first difference at byte " + std::to_string(byte);
}

// When one vector is the start of the other the result is the shorter length, and for equal
// vectors their length. Callers stream it into an assertion, so it runs only after a mismatch.
size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return i;
        }
    }
    return a.size() == b.size() ? a.size() : std::min(a.size(), b.size());
}

TEST(TestPatternWriter, Ycbcr420MatchesTheRgbPath) {
    std::vector<uint8_t> rgb;
    for (const Size& size : kSizes) {
        for (uint32_t frame : kFrames) {
            vc::TestPattern::render(frame, size.width, size.height, &rgb);
            // This filler differs from the one in drawn, so a byte that both writers skip still
            // shows up as a difference.
            std::vector<uint8_t> expected(ycbcr420Size(size), 0xa5);
            ASSERT_TRUE(vc::ImageWriter::writeYcbcr420(rgb, size.width, size.height,
                                                       expected.data(), expected.size()));
            // A filler unlike any pattern byte shows a byte left unwritten.
            std::vector<uint8_t> drawn(expected.size(), 0x5a);
            ASSERT_TRUE(vc::PatternWriter::drawYcbcr420(frame, size.width, size.height,
                                                        drawn.data(), drawn.size()));
            ASSERT_EQ(expected, drawn) << where(size, frame, firstDifference(expected, drawn));
        }
    }
}

TEST(TestPatternWriter, Raw16MatchesTheRgbPath) {
    std::vector<uint8_t> rgb;
    for (const Size& size : kSizes) {
        for (uint32_t frame : kFrames) {
            vc::TestPattern::render(frame, size.width, size.height, &rgb);
            // Two bytes a pixel. The buffers have exactly this size, so the writers must accept
            // one with no room to spare.
            const size_t bytes = size_t{size.width} * size.height * 2;
            std::vector<uint8_t> expected(bytes, 0xa5);
            ASSERT_TRUE(vc::ImageWriter::writeRaw16(rgb, size.width, size.height, expected.data(),
                                                    expected.size()));
            std::vector<uint8_t> drawn(bytes, 0x5a);
            ASSERT_TRUE(vc::PatternWriter::drawRaw16(frame, size.width, size.height, drawn.data(),
                                                     drawn.size()));
            ASSERT_EQ(expected, drawn) << where(size, frame, firstDifference(expected, drawn));
        }
    }
}

TEST(TestPatternWriter, LeavesBytesPastThePictureAlone) {
    const Size size{64, 48};
    std::vector<uint8_t> yuv(ycbcr420Size(size) + 16, 0x5a);
    ASSERT_TRUE(
        vc::PatternWriter::drawYcbcr420(3, size.width, size.height, yuv.data(), yuv.size()));
    // The picture takes 64 * 48 + 2 * (32 * 24) = 4608 bytes, so the 16 bytes from 4608 on must
    // keep their filler.
    for (size_t i = ycbcr420Size(size); i < yuv.size(); ++i) {
        EXPECT_EQ(0x5a, yuv[i]) << "byte " << i;
    }
    std::vector<uint8_t> raw(size_t{size.width} * size.height * 2 + 16, 0x5a);
    ASSERT_TRUE(vc::PatternWriter::drawRaw16(3, size.width, size.height, raw.data(), raw.size()));
    for (size_t i = size_t{size.width} * size.height * 2; i < raw.size(); ++i) {
        EXPECT_EQ(0x5a, raw[i]) << "byte " << i;
    }
}

TEST(TestPatternWriter, RefusesSmallOrMissingBuffers) {
    const Size size{64, 48};
    std::vector<uint8_t> bytes(ycbcr420Size(size));
    // One byte short, 4607 instead of 4608, is the closest size that must be refused.
    EXPECT_FALSE(vc::PatternWriter::drawYcbcr420(0, size.width, size.height, bytes.data(),
                                                 bytes.size() - 1));
    // The size given is sufficient, so only the null pointer can cause the refusal.
    EXPECT_FALSE(
        vc::PatternWriter::drawYcbcr420(0, size.width, size.height, nullptr, bytes.size()));
    // RAW16 needs 6144 bytes, more than the 4608 held so far. Growing may move the storage, so
    // data() is called again afterwards.
    bytes.resize(size_t{size.width} * size.height * 2);
    EXPECT_FALSE(
        vc::PatternWriter::drawRaw16(0, size.width, size.height, bytes.data(), bytes.size() - 1));
    EXPECT_FALSE(vc::PatternWriter::drawRaw16(0, size.width, size.height, nullptr, bytes.size()));
}

}  // namespace
