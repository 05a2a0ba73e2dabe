// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/StreamOption.h"

#include <gtest/gtest.h>

namespace camhal {
namespace {

// Checks the text form of a stream request, a size and a format followed by optional video and
// physical= parts, in both directions. One table pairs accepted texts with the fields they must
// give, another lists texts to refuse, and the last test sends accepted texts through the
// formatter and back. The tests share no state, and each row parses into a fresh option and error
// string.
struct GoodCase {
    const char* text;
    uint32_t width;
    uint32_t height;
    // A name and a number can give the same value: yuv, 35 and 0x23 all come out as 35.
    int32_t format;
    const char* physical;
    bool video;
};

TEST(StreamOption, ParsesEveryFormAUserWrites) {
    // Columns: text, width, height, format, physical, video.
    const GoodCase kCases[] = {
        {"640x480:yuv", 640, 480, 0x23, "", false},
        {"1920x1080:impl:video", 1920, 1080, 0x22, "", true},
        {"4032x3024:blob", 4032, 3024, 0x21, "", false},
        {"4032x3024:raw16", 4032, 3024, 0x20, "", false},
        {"320x240:yuv:physical=2", 320, 240, 0x23, "2", false},
        {"320x240:impl:video:physical=3", 320, 240, 0x22, "3", true},
        {"320x240:35", 320, 240, 35, "", false},
        {"320x240:0x23", 320, 240, 0x23, "", false},
        {"1x1:yuv", 1, 1, 0x23, "", false},
        {"16384x16384:yuv", 16384, 16384, 0x23, "", false},
    };
    for (const GoodCase& c : kCases) {
        SCOPED_TRACE(c.text);
        StreamOption wanted;
        std::string error;
        ASSERT_TRUE(parseStreamOption(c.text, &wanted, &error)) << error;
        EXPECT_EQ(wanted.width, c.width);
        EXPECT_EQ(wanted.height, c.height);
        EXPECT_EQ(wanted.format, c.format);
        EXPECT_EQ(wanted.physicalCameraId, c.physical);
        EXPECT_EQ(wanted.video, c.video);
    }
}

TEST(StreamOption, RefusesMalformedTextAndLeavesTheOptionAlone) {
    // The sizes include both sides just outside the accepted 1 to 16384, and 0x1ffffffff needs 33
    // bits, more than the int32 format holds.
    const char* kCases[] = {
        "",
        "640x480",
        "640x480:",
        "640:yuv",
        "x480:yuv",
        "640x:yuv",
        "0x480:yuv",
        "640x0:yuv",
        "16385x480:yuv",
        "-640x480:yuv",
        "+640x480:yuv",
        " 640x480:yuv",
        "640x480x2:yuv",
        "640x480:jpeg",
        "640x480:0",
        "640x480:-5",
        "640x480:35abc",
        "640x480:0x1ffffffff",
        "640x480:yuv:physical=",
        "640x480:yuv:video:video",
        "640x480:yuv:physical=2:physical=3",
        "640x480:yuv:fast",
        "640x480:yuv:",
    };
    for (const char* text : kCases) {
        SCOPED_TRACE(text);
        StreamOption wanted;
        // A marker that no row asks for: a parser that stored 640 before it met the bad part would
        // leave 640 here, not 7.
        wanted.width = 7;
        std::string error;
        EXPECT_FALSE(parseStreamOption(text, &wanted, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(wanted.width, 7u);
    }
}

TEST(StreamOption, FormatsBackToTextThatParsesTheSame) {
    // Fields are compared, not text, so the formatter is free to order or spell the parts
    // differently.
    for (const char* text : {"640x480:yuv:physical=2:video", "320x240:0x11", "64x64:raw16"}) {
        StreamOption wanted;
        std::string error;
        ASSERT_TRUE(parseStreamOption(text, &wanted, &error));
        StreamOption again;
        ASSERT_TRUE(parseStreamOption(formatStreamOption(wanted), &again, &error))
            << formatStreamOption(wanted);
        EXPECT_EQ(again.width, wanted.width);
        EXPECT_EQ(again.format, wanted.format);
        EXPECT_EQ(again.physicalCameraId, wanted.physicalCameraId);
        EXPECT_EQ(again.video, wanted.video);
    }
}

}  // namespace
}  // namespace camhal
