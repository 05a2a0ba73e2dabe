// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/output/MetadataPrinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace camhal {
namespace {

// Checks how camera metadata is turned into lines of text and how partial results are merged into
// one buffer. The tests fill buffers through the metadata library, then compare the printed lines,
// which also serve to show what a merge kept. Vendor tags work only while an ExampleVendorTags
// object is alive, because the library finds their types and names through callbacks held in
// process-wide state. A test that uses them therefore creates that object before it adds the first
// vendor entry.
constexpr uint32_t kScoreTag = VENDOR_SECTION_START;         // int32, named
constexpr uint32_t kFlagTag = VENDOR_SECTION_START + 1;      // byte, named
constexpr uint32_t kNamelessTag = VENDOR_SECTION_START + 2;  // int32, typed but not named

// A small vendor's tags, in com.example.focus.
struct VendorTag {
    uint32_t tag;
    // Null for a tag that has a type but no name.
    const char* name;
    int type;
};
constexpr VendorTag kVendorTags[] = {
    {kScoreTag, "score", TYPE_INT32},
    {kFlagTag, "enabled", TYPE_BYTE},
    {kNamelessTag, nullptr, TYPE_INT32},
};

// Returns a pointer into the static table, or null for a tag it does not list; the callbacks below
// turn that null into the library's own answers for an unknown tag.
const VendorTag* vendorTag(uint32_t tag) {
    for (const VendorTag& t : kVendorTags) {
        if (t.tag == tag) {
            return &t;
        }
    }
    return nullptr;
}

// The vendor's tags registered with the metadata library for one test.
class ExampleVendorTags {
public:
    // The lambdas capture nothing, so they convert to the plain function pointers the C struct
    // holds; they read the static table instead of this object.
    ExampleVendorTags() {
        ops.get_tag_count = [](const vendor_tag_ops_t*) {
            return static_cast<int>(std::size(kVendorTags));
        };
        // The caller's array must have room for as many tags as get_tag_count reports.
        ops.get_all_tags = [](const vendor_tag_ops_t*, uint32_t* tags) {
            for (const VendorTag& t : kVendorTags) {
                *tags++ = t.tag;
            }
        };
        // A nameless tag gets no section either, which leaves the printer only its number to show.
        ops.get_section_name = [](const vendor_tag_ops_t*, uint32_t tag) -> const char* {
            const VendorTag* t = vendorTag(tag);
            return t != nullptr && t->name != nullptr ? "com.example.focus" : nullptr;
        };
        ops.get_tag_name = [](const vendor_tag_ops_t*, uint32_t tag) -> const char* {
            const VendorTag* t = vendorTag(tag);
            return t != nullptr ? t->name : nullptr;
        };
        // The type is known even for the nameless tag, so the library can still store its values;
        // -1 means an unknown tag.
        ops.get_tag_type = [](const vendor_tag_ops_t*, uint32_t tag) {
            const VendorTag* t = vendorTag(tag);
            return t != nullptr ? t->type : -1;
        };
        // The library keeps this address and does not copy the struct, so ops must stay in place
        // until the destructor unregisters it.
        EXPECT_EQ(set_camera_metadata_vendor_ops(&ops), 0);
    }
    ~ExampleVendorTags() { set_camera_metadata_vendor_ops(nullptr); }
    // A copy would unregister the tags when it died, while the first object was still in use.
    ExampleVendorTags(const ExampleVendorTags&) = delete;
    ExampleVendorTags& operator=(const ExampleVendorTags&) = delete;

private:
    vendor_tag_ops_t ops{};
};

// T must match the type the library has for the tag: the values go in as an untyped pointer, and
// the library works out the byte count from the tag's type. A failed ASSERT here leaves only this
// helper, and the calling test goes on.
template <typename T>
void add(camera_metadata_t* m, uint32_t tag, std::vector<T> values) {
    ASSERT_EQ(add_camera_metadata_entry(m, tag, values.data(), values.size()), 0)
        << std::hex << tag;
}

// Room for 32 entries and 1024 bytes of values, which is fixed at allocation. Values of up to 4
// bytes sit in the entry itself; the 17 entries of the largest test need 104 bytes beyond that.
MetadataBuffer buffer() {
    return MetadataBuffer(allocate_camera_metadata(32, 1024));
}

TEST(MetadataPrinter, OneLinePerEntryInTagOrder) {
    ExampleVendorTags vendor;
    MetadataBuffer m = buffer();
    // Added out of tag order: the lines come in tag order all the same.
    add<int64_t>(m.get(), ANDROID_SENSOR_TIMESTAMP, {1843000000});
    add<uint8_t>(m.get(), ANDROID_CONTROL_AE_STATE, {ANDROID_CONTROL_AE_STATE_CONVERGED});
    add<int32_t>(m.get(), kNamelessTag, {5, -6});
    add<uint8_t>(m.get(), kFlagTag, {1});
    add<int32_t>(m.get(), kScoreTag, {7});
    add<uint8_t>(m.get(), ANDROID_CONTROL_AE_MODE, {ANDROID_CONTROL_AE_MODE_ON});
    add<int32_t>(m.get(), ANDROID_CONTROL_AE_TARGET_FPS_RANGE, {15, 30});
    // An entry with no values still gets its line, with empty brackets.
    add<int32_t>(m.get(), ANDROID_CONTROL_AE_REGIONS, {});
    add<uint8_t>(m.get(), ANDROID_REQUEST_AVAILABLE_CAPABILITIES,
                 {ANDROID_REQUEST_AVAILABLE_CAPABILITIES_BACKWARD_COMPATIBLE,
                  ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA, 200});
    add<uint8_t>(m.get(), ANDROID_CONTROL_AE_AVAILABLE_MODES, {0, 1});
    add<camera_metadata_rational_t>(m.get(), ANDROID_COLOR_CORRECTION_TRANSFORM, {{1, 2}, {-3, 4}});
    add<float>(m.get(), ANDROID_LENS_FOCAL_LENGTH, {4.38f});
    // Digits are those of a float: 0.1f must not show the extra digits it gains when widened to
    // double.
    add<float>(m.get(), ANDROID_COLOR_CORRECTION_GAINS, {1.5f, 1, 0.1f, 2e-7f});
    add<double>(m.get(), ANDROID_JPEG_GPS_COORDINATES, {37.4219, -122.084, 10});
    // An int32 tag whose named value is negative, so names are not limited to byte tags.
    add<int32_t>(m.get(), ANDROID_SYNC_MAX_LATENCY, {ANDROID_SYNC_MAX_LATENCY_UNKNOWN});
    // Needs 33 bits; cut to 32 it would print as 0.
    add<int64_t>(m.get(), ANDROID_SYNC_FRAME_NUMBER, {int64_t{1} << 32});
    add<int32_t>(m.get(), ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, {0x23, 640, 480, 0});

    // Order follows the tag numbers, not the names, so score comes before enabled. A single value
    // stands bare, and any other count is put in brackets.
    const std::vector<std::string> expected = {
        "android.colorCorrection.transform: [1/2, -3/4]",
        "android.colorCorrection.gains: [1.5, 1, 0.1, 2e-07]",
        "android.control.aeMode: ON",
        "android.control.aeTargetFpsRange: [15, 30]",
        "android.control.aeRegions: []",
        "android.control.aeAvailableModes: [0, 1]",
        "android.control.aeState: CONVERGED",
        "android.jpeg.gpsCoordinates: [37.4219, -122.084, 10]",
        "android.lens.focalLength: 4.38",
        // Names for the values the tag names; other values and plain lists stay numbers.
        "android.request.availableCapabilities: [BACKWARD_COMPATIBLE, LOGICAL_MULTI_CAMERA, 200]",
        // A tuple: only its last column is enumerated.
        "android.scaler.availableStreamConfigurations: [35, 640, 480, 0]",
        "android.sensor.timestamp: 1843000000",
        "android.sync.frameNumber: 4294967296",
        "android.sync.maxLatency: UNKNOWN",
        "com.example.focus.score: 7",
        "com.example.focus.enabled: 1",
        "0x80000002: [5, -6]",
    };
    EXPECT_EQ(metadataLines(m.get()), expected);
}

TEST(MetadataPrinter, NullBufferHasNoLines) {
    EXPECT_TRUE(metadataLines(nullptr).empty());
    EXPECT_EQ(tagDisplayName(ANDROID_CONTROL_AE_MODE, nullptr), "android.control.aeMode");
    // The END value is one past the last control tag, so it has no name and prints as eight hex
    // digits: section 1, index 0x2b. It moves if the library's control section gains a tag.
    EXPECT_EQ(tagDisplayName(ANDROID_CONTROL_END, nullptr), "0x0001002b");
}

TEST(MetadataPrinter, LaterPartialResultsReplaceEarlierEntriesOfTheirTags) {
    ExampleVendorTags vendor;
    MetadataBuffer first = buffer();
    add<uint8_t>(first.get(), ANDROID_CONTROL_AE_STATE, {ANDROID_CONTROL_AE_STATE_SEARCHING});
    add<int64_t>(first.get(), ANDROID_SENSOR_TIMESTAMP, {1000});
    add<int32_t>(first.get(), kScoreTag, {1});
    MetadataBuffer second = buffer();
    add<uint8_t>(second.get(), ANDROID_CONTROL_AF_STATE, {ANDROID_CONTROL_AF_STATE_FOCUSED_LOCKED});
    // Replaces the whole entry, so the result is [2, 3] and not [1, 2, 3]. The value also grows
    // from 4 bytes to 8, too large to stay inside the entry.
    add<int32_t>(second.get(), kScoreTag, {2, 3});
    MetadataBuffer third = buffer();
    add<uint8_t>(third.get(), ANDROID_CONTROL_AE_STATE, {ANDROID_CONTROL_AE_STATE_CONVERGED});

    // The null among the partials is passed over. The other three hold 3 + 2 + 1 entries, and as
    // two of those replace earlier ones, 4 remain.
    MetadataBuffer merged = mergePartialResults({first.get(), nullptr, second.get(), third.get()});
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(get_camera_metadata_entry_count(merged.get()), 4u);
    EXPECT_EQ(metadataLines(merged.get()), (std::vector<std::string>{
                                               "android.control.aeState: CONVERGED",
                                               "android.control.afState: FOCUSED_LOCKED",
                                               "android.sensor.timestamp: 1000",
                                               "com.example.focus.score: [2, 3]",
                                           }));
    // The partials themselves are left as they were.
    EXPECT_EQ(get_camera_metadata_entry_count(first.get()), 3u);

    // One at a time, as partial results arrive, gives the same.
    MetadataBuffer incremental;
    // The buffer starts out empty and is passed by address, so the first call has to create it.
    for (const camera_metadata_t* partial : {first.get(), second.get(), third.get()}) {
        ASSERT_TRUE(mergePartialResult(&incremental, partial));
    }
    EXPECT_EQ(metadataLines(incremental.get()), metadataLines(merged.get()));
    // A null expected size leaves out the size comparison and checks only the buffer's layout.
    EXPECT_EQ(validate_camera_metadata_structure(incremental.get(), nullptr), 0);

    // No partials give a valid buffer with no entries, not null.
    MetadataBuffer none = mergePartialResults({});
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(get_camera_metadata_entry_count(none.get()), 0u);
}

}  // namespace
}  // namespace camhal
