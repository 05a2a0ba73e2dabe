// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/session/StreamDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/camera_metadata/camera_metadata_tags.h"

namespace camhal {
namespace {

// Frees a test's metadata buffer through the metadata library's own call once its unique_ptr goes.
// The tests build small characteristics this way, lend the raw pointer to the stream default
// functions and compare the sizes, ids or options that come back, so a buffer has to outlive the
// call it is lent to.
struct MetadataDeleter {
    void operator()(camera_metadata_t* buffer) const { free_camera_metadata(buffer); }
};
using Metadata = std::unique_ptr<camera_metadata_t, MetadataDeleter>;

// Direction, the last of the four values of a stream configuration, after format, width and
// height.
constexpr int32_t kOut = ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT;
constexpr int32_t kIn = ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_INPUT;

// An empty list, an empty string or zero partials leaves that entry out, which is how a test
// describes a camera that does not state it. A partial count of 0 can therefore not be written as
// an entry here.
Metadata characteristics(const std::vector<int32_t>& configs, const std::string& physicalIds = "",
                         int32_t partials = 0) {
    // Room for 8 entries and 1024 bytes of data. The longest list below has three configurations,
    // 12 values or 48 bytes; a much longer one needs a larger buffer.
    Metadata buffer(allocate_camera_metadata(8, 1024));
    if (!configs.empty()) {
        add_camera_metadata_entry(buffer.get(), ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS,
                                  configs.data(), configs.size());
    }
    if (!physicalIds.empty()) {
        add_camera_metadata_entry(buffer.get(), ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS,
                                  physicalIds.data(), physicalIds.size());
    }
    if (partials != 0) {
        add_camera_metadata_entry(buffer.get(), ANDROID_REQUEST_PARTIAL_RESULT_COUNT, &partials, 1);
    }
    return buffer;
}

TEST(StreamDefaults, PreviewIsTheLargestYuvOutputThatFitsAScreen) {
    struct Case {
        const char* name;
        std::vector<int32_t> configs;
        bool found;
        uint32_t width;
        uint32_t height;
    };
    // Columns: name, configs, found, width, height.
    const Case kCases[] = {
        {"largest fitting",
         {0x23, 640, 480, kOut, 0x23, 1920, 1080, kOut, 0x23, 4032, 3024, kOut},
         true,
         1920,
         1080},
        {"inputs and other formats skipped",
         {0x23, 1280, 720, kIn, 0x21, 1920, 1080, kOut, 0x23, 320, 240, kOut},
         true,
         320,
         240},
        {"smallest when none fits",
         {0x23, 4032, 3024, kOut, 0x23, 2560, 1920, kOut},
         true,
         2560,
         1920},
        {"no yuv output", {0x21, 640, 480, kOut}, false, 0, 0},
        {"no list", {}, false, 0, 0},
        {"truncated entry", {0x23, 640, 480}, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Metadata chars = characteristics(c.configs);
        // Both start at zero because the cases without a result expect to find zeros afterwards.
        uint32_t width = 0;
        uint32_t height = 0;
        EXPECT_EQ(previewSize(chars.get(), &width, &height), c.found);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(StreamDefaults, LogicalCameraGetsAStreamOnItsFirstPhysicalCamera) {
    // The length is given because a plain literal would end at its first zero byte. An octal
    // escape takes at most three digits, so these are the four bytes '2', 0, '3', 0: two ids, each
    // closed by a zero.
    std::string ids("2\0003\000", 4);
    Metadata logical = characteristics({0x23, 1280, 720, kOut}, ids);
    Metadata physical = characteristics({0x23, 640, 480, kOut});
    EXPECT_EQ(physicalCameraIds(logical.get()), (std::vector<std::string>{"2", "3"}));

    std::vector<StreamOption> streams = defaultStreams(logical.get(), physical.get());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(formatStreamOption(streams[0]), "1280x720:yuv");
    EXPECT_EQ(formatStreamOption(streams[1]), "640x480:yuv:physical=2");

    // Without the physical camera's own list, the logical preview size stands in.
    streams = defaultStreams(logical.get(), nullptr);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(formatStreamOption(streams[1]), "1280x720:yuv:physical=2");
}

TEST(StreamDefaults, PlainCameraGetsOnePreviewStream) {
    Metadata chars = characteristics({0x23, 640, 480, kOut});
    std::vector<StreamOption> streams = defaultStreams(chars.get(), nullptr);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(formatStreamOption(streams[0]), "640x480:yuv");
    // The temporary buffer lives until the whole expression ends, so the pointer holds during the
    // call.
    EXPECT_TRUE(defaultStreams(characteristics({}).get(), nullptr).empty());
}

TEST(StreamDefaults, PartialResultCountDefaultsToOne) {
    EXPECT_EQ(partialResultCount(characteristics({}, "", 3).get()), 3u);
    EXPECT_EQ(partialResultCount(characteristics({}).get()), 1u);
    // Read as unsigned, -2 would be 4294967294 partial results, so a negative count has to fall
    // back to one.
    EXPECT_EQ(partialResultCount(characteristics({}, "", -2).get()), 1u);
    EXPECT_EQ(partialResultCount(nullptr), 1u);
}

}  // namespace
}  // namespace camhal
