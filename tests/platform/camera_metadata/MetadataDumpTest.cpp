// SPDX-License-Identifier: Apache-2.0
// The readable dump, written to a pipe and read back.
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/camera_metadata/camera_metadata_internal.h"
#include "tests/platform/camera_metadata/MetadataTestSupport.h"

namespace camdev34::test {
namespace {

// The lines a dump writes.
std::vector<std::string> dumpLines(const camera_metadata_t* m, int verbosity, int indentation) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    // The whole dump is written before anything is read, so it has to fit in the pipe's buffer; a
    // longer one would block here forever.
    dump_indented_camera_metadata(m, fds[1], verbosity, indentation);
    // read reports the end only once no write end is open, so without this close the loop below
    // would wait forever after the last byte.
    close(fds[1]);
    std::string text;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    // getline accepts a last line with no newline, so a missing one has to be caught before the
    // text is split.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, so leading spaces count and a longer line that merely contains the text
// does not match.
bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

MetadataPtr sampleBuffer() {
    MetadataPtr m = allocateMetadata(8, 1024);
    const uint8_t modes[] = {0, 1, 2};
    const camera_metadata_rational_t transform[] = {{1, 2}, {-3, 4}};
    const double gps[] = {1.5, -2.25, 100};
    const int64_t exposure = 33000000;
    // More values than a dump prints for one entry, so that the output has to be cut.
    const std::vector<int32_t> keys(200, 7);
    add_camera_metadata_entry(m.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, modes, 3);
    add_camera_metadata_entry(m.get(), ANDROID_COLOR_CORRECTION_TRANSFORM, transform, 2);
    add_camera_metadata_entry(m.get(), ANDROID_JPEG_GPS_COORDINATES, gps, 3);
    add_camera_metadata_entry(m.get(), ANDROID_SENSOR_EXPOSURE_TIME, &exposure, 1);
    add_camera_metadata_entry(m.get(), ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, keys.data(),
                              keys.size());
    set_camera_metadata_vendor_id(m.get(), 0xabc);
    return m;
}

TEST(MetadataDump, EveryLineIsIndented) {
    MetadataPtr m = sampleBuffer();
    const std::vector<std::string> plain = dumpLines(m.get(), 2, 0);
    const std::vector<std::string> indented = dumpLines(m.get(), 2, 3);
    ASSERT_EQ(indented.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(indented[i], "   " + plain[i]);
    }
}

// Entries are listed at every verbosity; their values from verbosity 2.
TEST(MetadataDump, ListsEntriesAndValues) {
    MetadataPtr m = sampleBuffer();
    // The 848 bytes are 16 for two rationals, 24 for three doubles, 8 for the int64 and 800 for
    // 200 int32 keys; the three mode bytes are held in their entry.
    const char* const header =
        "Camera metadata: 5 of 8 entries, 848 of 1024 data bytes, vendor id 0xabc";
    const char* const entries[] = {
        "  android.control.aeAvailableModes (0x00010013): byte[3]",
        "  android.colorCorrection.transform (0x00000001): rational[2]",
        "  android.jpeg.gpsCoordinates (0x00070004): double[3]",
        "  android.sensor.exposureTime (0x000e0000): int64[1]",
        "  android.request.availableRequestKeys (0x000c000d): int32[200]",
    };
    const char* const values[] = {"    0 1 2",    "    1/2 -3/4",        "    1.5 -2.25 100",
                                  "    33000000", "    7 7 7 7 7 7 7 7", "    ..."};
    for (int verbosity : {0, 1, 2, 3}) {
        SCOPED_TRACE(verbosity);
        const std::vector<std::string> lines = dumpLines(m.get(), verbosity, 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], header);
        for (const char* entry : entries) {
            EXPECT_TRUE(hasLine(lines, entry)) << entry;
        }
        for (const char* value : values) {
            // Comparing for equality also requires the value lines to be absent below verbosity 2.
            EXPECT_EQ(hasLine(lines, value), verbosity >= 2) << value;
        }
        // With values there is the header, 5 entry lines, one value line for each of the 4 short
        // entries, 16 lines of 8 keys and the "..." line, 27 in all. So 128 of the 200 keys are
        // printed, at verbosity 3 as well as 2.
        EXPECT_EQ(lines.size(), verbosity >= 2 ? 1u + 5 + 4 + 16 + 1 : 6u);
    }
}

// Values of enumerated tags by name where the tag has one; tuples with an
// enumerated column and values without a name stay numbers.
TEST(MetadataDump, NamesEnumeratedValues) {
    const int32_t latency = ANDROID_SYNC_MAX_LATENCY_UNKNOWN;
    const int64_t converging = ANDROID_SYNC_FRAME_NUMBER_CONVERGING;
    // This is 4294967295, while CONVERGING is -1. The name lookup takes a uint32_t, so a dump that
    // simply truncated the int64 would print the name for both.
    const int64_t beyondInt32 = (int64_t{1} << 32) - 1;  // low 32 bits as CONVERGING's
    // The last column is INPUT, which is 1, yet it has to print as a number, and 0x23 prints as
    // 35.
    const int32_t configuration[] = {0x23, 1, 1,
                                     ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_INPUT};
    // The count is in values, not bytes: the stream configuration has 16 bytes and a count of 4.
    struct Case {
        uint32_t tag;
        std::vector<uint8_t> bytes;
        size_t count;
        const char* line;
    };
    const auto bytesOf = [](const void* data, size_t size) {
        const auto* first = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(first, first + size);
    };
    const Case kCases[] = {
        {ANDROID_CONTROL_AE_STATE, {ANDROID_CONTROL_AE_STATE_CONVERGED}, 1, "    CONVERGED"},
        {ANDROID_REQUEST_AVAILABLE_CAPABILITIES,
         {ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE,
          ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA, 200},
         3,
         "    BACKWARD_COMPATIBLE LOGICAL_MULTI_CAMERA 200"},
        {ANDROID_CONTROL_AE_AVAILABLE_MODES, {0, 1}, 2, "    0 1"},
        {ANDROID_SYNC_MAX_LATENCY, bytesOf(&latency, sizeof(latency)), 1, "    UNKNOWN"},
        {ANDROID_SYNC_FRAME_NUMBER, bytesOf(&converging, sizeof(converging)), 1, "    CONVERGING"},
        {ANDROID_SYNC_FRAME_NUMBER, bytesOf(&beyondInt32, sizeof(beyondInt32)), 1,
         "    4294967295"},
        {ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS,
         bytesOf(configuration, sizeof(configuration)), 4, "    35 1 1 1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        MetadataPtr m = allocateMetadata(1, 64);
        ASSERT_EQ(add_camera_metadata_entry(m.get(), c.tag, c.bytes.data(), c.count), 0);
        const std::vector<std::string> lines = dumpLines(m.get(), 2, 0);
        // One entry gives the header, the entry line and a single value line, so the values are at
        // index 2.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.line);
    }
}

TEST(MetadataDump, NullBufferAndUnknownNames) {
    EXPECT_EQ(dumpLines(nullptr, 2, 2),
              std::vector<std::string>{"  Camera metadata: none (NULL buffer)"});
    // No data space is needed, as a single int32 fits in the entry itself.
    MetadataPtr m = allocateMetadata(1, 0);
    const int32_t value = 5;
    // Added under a platform tag because an add needs the tag's type, and a vendor tag has none
    // while no vendor is registered; the tag is swapped afterwards.
    ASSERT_EQ(add_camera_metadata_entry(m.get(), ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, &value, 1),
              0);
    // The vendor tag range with no vendor registered: names unknown.
    camera_metadata_impl::entries(m.get())[0].tag = VENDOR_SECTION_START;
    // The type is still printed as int32 because it was stored in the entry by the add, not looked
    // up from the new tag.
    EXPECT_TRUE(hasLine(dumpLines(m.get(), 2, 0), "  unknown.unknown (0x80000000): int32[1]"));
}

}  // namespace
}  // namespace camdev34::test
