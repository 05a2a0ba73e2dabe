// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/FrameFileSink.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "hal/virtual/JpegTrailer.h"
#include "support/OpenFds.h"
#include "tests/tools/camhal/PngReader.h"
#include "tools/camhal/output/YuvToRgb.h"

namespace camhal {
namespace {

constexpr int32_t kRaw16 = 0x20;
constexpr int32_t kBlob = 0x21;
constexpr int32_t kImpl = 0x22;
constexpr int32_t kYuv = 0x23;

using camdev34::hal::virtualcamera::kJpegTrailerSize;
using camdev34::hal::virtualcamera::writeJpegTrailer;

// A colour bar: its YCbCr value and the RGB the JFIF equations give for it.
struct Bar {
    uint8_t y, cb, cr;
    int r, g, b;
};
constexpr Bar kBars[] = {
    {255, 128, 128, 255, 255, 255},  // white
    {76, 85, 255, 254, 0, 0},        // red
    {29, 255, 107, 0, 0, 255},       // blue
    {0, 128, 128, 0, 0, 0},          // black
};
constexpr uint32_t kBarWidth = 4;
constexpr uint32_t kBarsWidth = kBarWidth * std::size(kBars);
constexpr uint32_t kBarsHeight = 2;

// Holds the writer in the sink's hook until the test opens it, and tells how many files the
// writer has come to.
class Gate {
public:
    FrameFileSink::WriteHook hook() {
        return [this](const std::string&) {
            std::unique_lock<std::mutex> guard(lock);
            ++arrivals;
            changed.notify_all();
            changed.wait(guard, [this] { return isOpen; });
        };
    }
    void waitForArrivals(int count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return arrivals >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> guard(lock);
        isOpen = true;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int arrivals = 0;
    bool isOpen = false;
};

class FrameFileSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/camhal_frames_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string pathOf(int32_t stream, uint32_t frame, int32_t format) const {
        return dir + "/" + FrameFileSink::fileName(stream, frame, format);
    }

    // The names in the directory, sorted.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    static Frame frameOf(const std::vector<uint8_t>& bytes, int32_t stream, uint32_t number,
                         int32_t format, uint32_t width, uint32_t height) {
        Frame frame;
        frame.frameNumber = number;
        frame.streamId = stream;
        frame.width = width;
        frame.height = height;
        frame.format = format;
        frame.data = bytes.data();
        frame.size = bytes.size();
        return frame;
    }

    // Vertical bars of kBars, each kBarWidth wide, so every 2x2 chroma block is one colour.
    static std::vector<uint8_t> colourBars() {
        std::vector<uint8_t> picture(yuv420Size(kBarsWidth, kBarsHeight));
        const size_t luma = size_t{kBarsWidth} * kBarsHeight;
        const size_t chromaWidth = kBarsWidth / 2;
        for (uint32_t row = 0; row < kBarsHeight; ++row) {
            for (uint32_t column = 0; column < kBarsWidth; ++column) {
                picture[row * kBarsWidth + column] = kBars[column / kBarWidth].y;
            }
        }
        for (size_t column = 0; column < chromaWidth; ++column) {
            picture[luma + column] = kBars[column * 2 / kBarWidth].cb;
            picture[luma + chromaWidth + column] = kBars[column * 2 / kBarWidth].cr;
        }
        return picture;
    }

    // A grey picture of the colour bars' size: one luma value, no chroma.
    static std::vector<uint8_t> grey(uint8_t luma) {
        std::vector<uint8_t> picture(yuv420Size(kBarsWidth, kBarsHeight), 128);
        std::fill(picture.begin(), picture.begin() + size_t{kBarsWidth} * kBarsHeight, luma);
        return picture;
    }

    // The sample at a pixel of the ramp: distinct everywhere, with both bytes in use.
    static uint16_t rampSample(uint32_t row, uint32_t column) {
        return static_cast<uint16_t>(0x0102 + row * 0x1010 + column * 0x0301);
    }

    // A raw16 ramp of little-endian samples, rows of stride samples, the padding filled with a
    // value no sample has.
    static std::vector<uint8_t> raw16Ramp(uint32_t width, uint32_t height, uint32_t stride) {
        std::vector<uint8_t> bytes(size_t{stride} * height * 2, 0xEE);
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t column = 0; column < width; ++column) {
                const uint16_t sample = rampSample(row, column);
                bytes[(size_t{row} * stride + column) * 2] = static_cast<uint8_t>(sample);
                bytes[(size_t{row} * stride + column) * 2 + 1] = static_cast<uint8_t>(sample >> 8);
            }
        }
        return bytes;
    }

    // A BLOB buffer as the camera fills it: the JPEG bytes, zeros, the trailer.
    static std::vector<uint8_t> blobOf(const std::vector<uint8_t>& jpeg, size_t bufferSize) {
        std::vector<uint8_t> buffer(bufferSize, 0);
        std::copy(jpeg.begin(), jpeg.end(), buffer.begin());
        EXPECT_TRUE(writeJpegTrailer(buffer.data(), buffer.size(), jpeg.size()));
        return buffer;
    }

    static std::vector<uint8_t> contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
};

TEST_F(FrameFileSinkTest, WritesYcbcrFramesAsRgbPngs) {
    const int fdsBefore = camdev34::test::openFdCount();
    FrameFileSink sink(dir, {});
    const std::vector<uint8_t> bars = colourBars();
    sink.consume(frameOf(bars, 0, 7, kYuv, kBarsWidth, kBarsHeight));
    sink.consume(frameOf(bars, 1, 7, kImpl, kBarsWidth, kBarsHeight));
    std::string error;
    ASSERT_TRUE(sink.finish(&error)) << error;
    EXPECT_EQ(sink.filesWritten(), 2u);
    EXPECT_EQ(sink.framesUnwritable(), 0u) << sink.firstError();
    EXPECT_EQ(camdev34::test::openFdCount(), fdsBefore);

    for (int32_t stream : {0, 1}) {
        SCOPED_TRACE(stream);
        test::RgbImage image;
        ASSERT_TRUE(
            test::readRgbPng(dir + "/stream" + std::to_string(stream) + "-frame7.png", &image));
        ASSERT_EQ(image.width, kBarsWidth);
        ASSERT_EQ(image.height, kBarsHeight);
        for (uint32_t row = 0; row < kBarsHeight; ++row) {
            for (uint32_t column = 0; column < kBarsWidth; ++column) {
                const Bar& bar = kBars[column / kBarWidth];
                const uint8_t* pixel = &image.pixels[(row * kBarsWidth + column) * 3];
                EXPECT_LE(std::abs(pixel[0] - bar.r), 1) << column << "," << row;
                EXPECT_LE(std::abs(pixel[1] - bar.g), 1) << column << "," << row;
                EXPECT_LE(std::abs(pixel[2] - bar.b), 1) << column << "," << row;
            }
        }
    }
}

TEST_F(FrameFileSinkTest, WritesRaw16FramesAsGrey16PngsSkippingTheRowPadding) {
    struct Case {
        const char* name;
        uint32_t width, height, stride;
    };
    const Case kCases[] = {
        {"packed", 5, 3, 5},
        {"padded rows", 5, 3, 8},
        {"one row", 7, 1, 7},
    };
    FrameFileSink sink(dir, {});
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        const std::vector<uint8_t> ramp = raw16Ramp(c.width, c.height, c.stride);
        sink.consume(frameOf(ramp, 0, i, kRaw16, c.width, c.height));
    }
    std::string error;
    ASSERT_TRUE(sink.finish(&error)) << error;
    EXPECT_EQ(sink.filesWritten(), std::size(kCases)) << sink.firstError();

    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        test::Grey16Image image;
        ASSERT_TRUE(test::readGrey16Png(pathOf(0, i, kRaw16), &image));
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        for (uint32_t row = 0; row < c.height; ++row) {
            for (uint32_t column = 0; column < c.width; ++column) {
                EXPECT_EQ(image.samples[row * c.width + column], rampSample(row, column))
                    << column << "," << row;
            }
        }
    }
}

TEST_F(FrameFileSinkTest, WritesOnlyTheJpegBytesOfABlobBuffer) {
    // The sink does not decode: what it must write is exactly the bytes in front of the zeros,
    // so a distinctive run of bytes between the JPEG markers tells more than a picture would.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    for (int i = 0; i < 300; ++i) {
        jpeg.push_back(static_cast<uint8_t>(i * 7 + 1));
    }
    jpeg.push_back(0xFF);
    jpeg.push_back(0xD9);
    struct Case {
        const char* name;
        size_t bufferSize;
    };
    const Case kCases[] = {
        {"room to spare", 4096},
        {"the JPEG fills the buffer", jpeg.size() + kJpegTrailerSize},
    };
    FrameFileSink sink(dir, {});
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const std::vector<uint8_t> blob = blobOf(jpeg, kCases[i].bufferSize);
        sink.consume(frameOf(blob, 2, i, kBlob, static_cast<uint32_t>(blob.size()), 1));
    }
    // A module that ends its buffers with a trailer of its own: the JPEG runs from its
    // start-of-image to its last end-of-image marker.
    std::vector<uint8_t> foreign(1024, 0);
    std::copy(jpeg.begin(), jpeg.end(), foreign.begin());
    const uint8_t kForeignTrailer[] = {0xFF, 0x00, 0x30, 0x01, 0x00, 0x00};
    std::copy(std::begin(kForeignTrailer), std::end(kForeignTrailer), foreign.end() - 6);
    const uint32_t foreignFrame = static_cast<uint32_t>(std::size(kCases));
    sink.consume(frameOf(foreign, 2, foreignFrame, kBlob, 1024, 1));
    std::string error;
    ASSERT_TRUE(sink.finish(&error)) << error;
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(contents(pathOf(2, i, kBlob)), jpeg);
    }
    EXPECT_EQ(contents(pathOf(2, foreignFrame, kBlob)), jpeg);
}

TEST_F(FrameFileSinkTest, NamesEachFileByStreamFrameAndFormat) {
    EXPECT_EQ(FrameFileSink::fileName(0, 0, kYuv), "stream0-frame0.png");
    EXPECT_EQ(FrameFileSink::fileName(3, 4294967295u, kBlob), "stream3-frame4294967295.jpg");
    EXPECT_EQ(FrameFileSink::fileName(12, 40, kRaw16), "stream12-frame40.png");
    EXPECT_EQ(FrameFileSink::fileName(1, 9, kImpl), "stream1-frame9.png");
}

TEST_F(FrameFileSinkTest, WritesOnlyTheChosenStreamsOfFormatsItKnows) {
    struct Case {
        const char* name;
        std::set<int32_t> chosen;
        std::set<std::string> expected;
    };
    const Case kCases[] = {
        {"every stream", {}, {"stream0-frame1.png", "stream1-frame1.png", "stream2-frame1.png"}},
        {"one stream", {1}, {"stream1-frame1.png"}},
        {"two streams", {0, 2}, {"stream0-frame1.png", "stream2-frame1.png"}},
        {"a stream not configured", {5}, {}},
    };
    const std::vector<uint8_t> picture = grey(100);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        FrameFileSink sink(dir, c.chosen);
        for (int32_t stream = 0; stream < 3; ++stream) {
            const bool chosen = c.expected.count(FrameFileSink::fileName(stream, 1, kYuv)) != 0;
            EXPECT_EQ(sink.wants(stream, kYuv), chosen) << stream;
            // The session asks before it hands frames over; a frame it hands over anyway is
            // still only written for a chosen stream.
            sink.consume(frameOf(picture, stream, 1, kYuv, kBarsWidth, kBarsHeight));
        }
        std::string error;
        ASSERT_TRUE(sink.finish(&error)) << error;
        EXPECT_EQ(files(), c.expected);
    }

    FrameFileSink every(dir, {});
    for (int32_t format : {kRaw16, kBlob, kImpl, kYuv}) {
        EXPECT_TRUE(every.wants(0, format)) << format;
    }
    for (int32_t format : {0x1, 0x24, 0x11, 0}) {
        EXPECT_FALSE(every.wants(0, format)) << format;
    }
}

TEST_F(FrameFileSinkTest, SkipsAndCountsFramesWhileTheQueueIsFull) {
    Gate gate;
    FrameFileSink sink(dir, {}, 2, gate.hook());
    std::vector<std::vector<uint8_t>> pictures;
    for (uint8_t luma = 0; luma < 5; ++luma) {
        pictures.push_back(grey(static_cast<uint8_t>(luma * 50)));
    }
    // Frame 0 goes to the writer, which the gate holds; frames 1 and 2 fill the queue of two;
    // frames 3 and 4 find it full. Every consume returns with the writer still held.
    sink.consume(frameOf(pictures[0], 0, 0, kYuv, kBarsWidth, kBarsHeight));
    gate.waitForArrivals(1);
    for (uint32_t frame = 1; frame < 5; ++frame) {
        sink.consume(frameOf(pictures[frame], 0, frame, kYuv, kBarsWidth, kBarsHeight));
    }
    EXPECT_EQ(sink.framesSkipped(), 2u);
    EXPECT_EQ(sink.filesWritten(), 0u);
    // The session reuses its buffers once consume returns: the sink wrote from its own copy.
    std::fill(pictures[1].begin(), pictures[1].end(), 255);
    gate.open();

    std::string error;
    ASSERT_TRUE(sink.finish(&error)) << error;
    EXPECT_EQ(sink.filesWritten(), 3u);
    EXPECT_EQ(sink.framesSkipped(), 2u);
    EXPECT_EQ(sink.framesUnwritable(), 0u);
    EXPECT_EQ(files(), (std::set<std::string>{"stream0-frame0.png", "stream0-frame1.png",
                                              "stream0-frame2.png"}));
    test::RgbImage image;
    ASSERT_TRUE(test::readRgbPng(pathOf(0, 1, kYuv), &image));
    EXPECT_EQ(image.pixels[0], 50);
}

TEST_F(FrameFileSinkTest, CountsFramesWithoutAPictureAndNeverReadsPastTheBuffer) {
    struct Case {
        const char* name;
        int32_t format;
        uint32_t width, height;
        std::vector<uint8_t> bytes;
    };
    // Another trailer, in front of which no JPEG starts.
    std::vector<uint8_t> wrongId = blobOf({0x12, 0x34, 0xFF, 0xD9}, 64);
    wrongId[64 - kJpegTrailerSize] ^= 0x20;
    // Trailers whose size does not fit in front of them: one byte over, and the largest size.
    std::vector<uint8_t> oneOver(64, 0);
    std::vector<uint8_t> huge(64, 0);
    ASSERT_TRUE(writeJpegTrailer(oneOver.data(), oneOver.size(), 0));
    ASSERT_TRUE(writeJpegTrailer(huge.data(), huge.size(), 0));
    oneOver[64 - 4] = 64 - kJpegTrailerSize + 1;
    std::fill(huge.end() - 4, huge.end(), 0xFF);
    std::vector<uint8_t> empty(64, 0);
    ASSERT_TRUE(writeJpegTrailer(empty.data(), empty.size(), 0));

    // Each buffer is exactly its size, so AddressSanitizer sees any read past it.
    const Case kCases[] = {
        {"blob: another trailer and no JPEG at the start", kBlob, 64, 1, wrongId},
        {"blob: a size one over the room", kBlob, 64, 1, oneOver},
        {"blob: the largest size", kBlob, 64, 1, huge},
        {"blob: a JPEG of 0 bytes", kBlob, 64, 1, empty},
        {"blob: smaller than a trailer", kBlob, 5, 1, {'V', 'J', 'P', 'G', 1}},
        {"yuv: one byte short", kYuv, 4, 2, std::vector<uint8_t>(yuv420Size(4, 2) - 1, 9)},
        {"impl: a side of 0", kImpl, 0, 2, std::vector<uint8_t>(16, 9)},
        {"raw16: one byte short", kRaw16, 4, 2, std::vector<uint8_t>(4 * 2 * 2 - 1, 9)},
        {"raw16: a height of 0", kRaw16, 4, 0, std::vector<uint8_t>(16, 9)},
    };
    FrameFileSink sink(dir, {});
    for (uint32_t i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        sink.consume(frameOf(c.bytes, 0, i, c.format, c.width, c.height));
    }
    std::string error;
    EXPECT_TRUE(sink.finish(&error)) << "no file failed to be written: " << error;
    EXPECT_EQ(sink.framesUnwritable(), std::size(kCases));
    EXPECT_EQ(sink.filesWritten(), 0u);
    EXPECT_EQ(sink.framesSkipped(), 0u);
    EXPECT_EQ(files(), std::set<std::string>{});
    EXPECT_NE(sink.firstError().find("stream 0 frame 0: "), std::string::npos) << sink.firstError();
}

TEST_F(FrameFileSinkTest, RefusesADirectoryNoFileCanBeCreatedIn) {
    const std::string file = dir + "/plain";
    std::ofstream(file) << "x";
    // /proc takes no new files, whoever asks: the check must not stop at the permission bits.
    for (const std::string& path : {dir + "/missing", file, std::string("/proc"), std::string()}) {
        SCOPED_TRACE(path);
        std::string error;
        EXPECT_FALSE(FrameFileSink::ready(path, &error));
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    }
    std::string error;
    EXPECT_TRUE(FrameFileSink::ready(dir, &error)) << error;
    EXPECT_EQ(files(), std::set<std::string>{"plain"});  // the probe file is gone
}

TEST_F(FrameFileSinkTest, FinishReportsAFileThatCouldNotBeWritten) {
    struct Case {
        const char* name;
        int32_t format;
        uint32_t width;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> blob = blobOf({0xFF, 0xD8, 0xFF, 0xD9}, 64);
    const Case kCases[] = {
        {"png", kYuv, kBarsWidth, grey(30)},
        {"jpeg", kBlob, 64, blob},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        // A directory where frame 1's file should go: opening it for writing fails.
        const std::string blocked = pathOf(0, 1, c.format);
        ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);

        FrameFileSink sink(dir, {});
        const uint32_t height = c.format == kBlob ? 1 : kBarsHeight;
        for (uint32_t frame = 0; frame < 3; ++frame) {
            sink.consume(frameOf(c.bytes, 0, frame, c.format, c.width, height));
        }
        std::string error;
        EXPECT_FALSE(sink.finish(&error));
        EXPECT_EQ(error.rfind(blocked + ": ", 0), 0u) << error;
        EXPECT_EQ(sink.firstError(), error);
        EXPECT_EQ(sink.filesWritten(), 2u);
        EXPECT_EQ(sink.framesUnwritable(), 1u);
        EXPECT_EQ(files().size(), 3u);  // frames 0 and 2, and the directory in the way
    }
}

// Caps the size of any file this process writes, for as long as it lives; a write past the cap
// fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes) {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit capped = previous;
        capped.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    bool applied = false;

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(FrameFileSinkTest, LeavesNoPartFileBehindWhenTheDiskRefusesTheRest) {
    std::vector<uint8_t> jpeg(3000, 0x5A);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    const std::vector<uint8_t> blob = blobOf(jpeg, 4096);
    // Noise does not compress, so its PNG outgrows the cap too.
    constexpr uint32_t kSide = 64;
    std::vector<uint8_t> noise(yuv420Size(kSide, kSide));
    uint32_t state = 1;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }

    FrameFileSink sink(dir, {});
    std::string error;
    {
        FileSizeCap cap(1000);
        ASSERT_TRUE(cap.applied);
        sink.consume(frameOf(blob, 0, 0, kBlob, static_cast<uint32_t>(blob.size()), 1));
        sink.consume(frameOf(noise, 1, 0, kYuv, kSide, kSide));
        EXPECT_FALSE(sink.finish(&error));
    }
    EXPECT_EQ(error.rfind(pathOf(0, 0, kBlob) + ": ", 0), 0u) << error;
    EXPECT_EQ(sink.framesUnwritable(), 2u);
    EXPECT_EQ(sink.filesWritten(), 0u);
    EXPECT_EQ(files(), std::set<std::string>{});
}

}  // namespace
}  // namespace camhal
