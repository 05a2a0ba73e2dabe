// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/helper/vendortags/DescriptorInternals.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {
namespace {

using ::android::BAD_VALUE;
using ::android::OK;
using ::android::status_t;
using ::android::String8;
using PlainDescriptor = ::android::hardware::camera2::params::VendorTagDescriptor;

// Checks a single tag descriptor: its queries when empty and when built, lookups by name, dump
// text and copying. Two helpers turn log lines and dump output into strings, so expectations
// compare whole texts and an extra line fails too. The tests of a built descriptor share a fixture
// with three tags, and each asserts that the build gave an object before it dereferences it. Where
// a test needs an odd type code or a marked callback, it writes the protected tables through
// DescriptorInternals.
constexpr const char* kTag = "CamComm1.0-VTDesc";

// Puts the priority in front of the text, so an expected "6 lookupTag: ..." pins the level as well
// as the wording.
std::vector<std::string> errorLines(const LogCapture& logs) {
    std::vector<std::string> texts;
    for (const LogLine& line : logs.linesWithTag(kTag)) {
        texts.push_back(std::to_string(line.priority) + " " + line.text);
    }
    return texts;
}

std::string dumpOf(const PlainDescriptor& desc, int verbosity, int indentation) {
    return captureFd([&](int fd) { desc.dump(fd, verbosity, indentation); });
}

TEST(VendorTagDescriptorTest, EmptyDescriptorDefinesNothing) {
    LogCapture logs;
    const PlainDescriptor desc;
    EXPECT_EQ(desc.getTagCount(), -1);
    // Starts at 7 rather than 0, so that a write of zero would be noticed.
    uint32_t array[2] = {7, 7};
    desc.getTagArray(array);
    EXPECT_EQ(array[0], 7u);
    EXPECT_EQ(desc.getSectionName(0x80000000), nullptr);
    EXPECT_EQ(desc.getTagName(0x80000000), nullptr);
    EXPECT_EQ(desc.getTagType(0x80000000), -1);
    EXPECT_EQ(desc.getSectionIndex(0x80000000), -1);
    EXPECT_EQ(desc.getAllSectionNames()->size(), 0u);
    uint32_t tag = 5;
    EXPECT_EQ(desc.lookupTag(String8("mode"), String8("vendor.cam"), &tag), BAD_VALUE);
    EXPECT_EQ(tag, 5u);
    // The capture spans the whole test, so this one line also shows that the other queries miss
    // silently. Name and section are both unknown here, and only the section is reported.
    EXPECT_EQ(errorLines(logs),
              std::vector<std::string>{"6 lookupTag: Section 'vendor.cam' does not exist."});
    EXPECT_EQ(dumpOf(desc, 1, 3), "   Dumping configured vendor tag descriptors: None set\n");
}

class BuiltDescriptorTest : public ::testing::Test {
protected:
    // Listed out of tag order, and sections out of name order.
    FakeVendorTagOps hal{{
        {0x80000005, "vendor.cam", "mode", TYPE_INT32},
        {0x80010000, "vendor.alpha", "level", TYPE_BYTE},
        {0x80000001, "vendor.cam", "gain", TYPE_FLOAT},
    }};
    // Declared after hal because it is built from it during member initialisation.
    sp<HelperDescriptor> desc = hal.build();
};

TEST_F(BuiltDescriptorTest, QueriesAnswerPerTagInAscendingOrder) {
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getTagCount(), 3);
    uint32_t array[3] = {};
    desc->getTagArray(array);
    EXPECT_EQ(std::vector<uint32_t>(array, array + 3),
              (std::vector<uint32_t>{0x80000001, 0x80000005, 0x80010000}));
    EXPECT_STREQ(desc->getTagName(0x80000001), "gain");
    EXPECT_STREQ(desc->getSectionName(0x80000001), "vendor.cam");
    EXPECT_EQ(desc->getTagType(0x80000001), TYPE_FLOAT);
    // Section indexes follow the sorted section names, not the listing: vendor.alpha is listed
    // after vendor.cam and still gets 0.
    EXPECT_EQ(desc->getSectionIndex(0x80010000), 0);
    EXPECT_EQ(desc->getSectionIndex(0x80000005), 1);
    EXPECT_EQ(desc->getTagName(0x80000002), nullptr);
    EXPECT_EQ(desc->getTagType(0x80000002), -1);
    desc->getTagArray(nullptr);  // writes nothing rather than through null
}

// The section is judged before the name. "level" exists only in vendor.alpha, so asking for it in
// vendor.cam gives the tag name error. The last row swaps the two arguments, so neither text is
// known in its role, and the error names the section.
TEST_F(BuiltDescriptorTest, LookupTagIsExactAndNamesTagBeforeSection) {
    struct Case {
        const char* name;
        const char* section;
        status_t status;
        uint32_t tag;
        std::vector<std::string> logged;
    };
    // Columns: name, section, status, tag, logged.
    const Case cases[] = {
        {"mode", "vendor.cam", OK, 0x80000005, {}},
        {"level", "vendor.alpha", OK, 0x80010000, {}},
        {"Mode", "vendor.cam", BAD_VALUE, 1, {"6 lookupTag: Tag name 'Mode' does not exist."}},
        {"mode", "Vendor.cam", BAD_VALUE, 1, {"6 lookupTag: Section 'Vendor.cam' does not exist."}},
        {"level", "vendor.cam", BAD_VALUE, 1, {"6 lookupTag: Tag name 'level' does not exist."}},
        {"vendor.cam", "mode", BAD_VALUE, 1, {"6 lookupTag: Section 'mode' does not exist."}},
    };
    ASSERT_NE(desc, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " / " + c.name);
        // A new capture for each row keeps one row's error out of the next row's comparison.
        LogCapture logs;
        // No tag of the HAL has the id 1, so the failing rows, which expect 1, prove that a miss
        // leaves the output untouched.
        uint32_t tag = 1;
        EXPECT_EQ(desc->lookupTag(String8(c.name), String8(c.section), &tag), c.status);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(errorLines(logs), c.logged);
    }
    // The output pointer is optional: a lookup that finds its tag succeeds without one. A null
    // name, in contrast, is refused.
    EXPECT_EQ(desc->lookupTag(String8("gain"), String8("vendor.cam"), nullptr), OK);
    EXPECT_EQ(desc->lookupTag(static_cast<const char*>(nullptr), String8("vendor.cam"), nullptr),
              BAD_VALUE);
}

// Verbosity 0 and -1 give bare ids, while 1 and 2 both add name, type and section. The indentation
// applies to the header, and entries sit two spaces further in: 4 puts them after six spaces, 1
// after three.
TEST_F(BuiltDescriptorTest, DumpFormats) {
    struct Case {
        int verbosity;
        int indentation;
        const char* text;
    };
    // Columns: verbosity, indentation, text.
    const Case cases[] = {
        {0, 4,
         "    Dumping configured vendor tag descriptors: 3 entries\n"
         "      0x80000001\n"
         "      0x80000005\n"
         "      0x80010000\n"},
        {-1, 0,
         "Dumping configured vendor tag descriptors: 3 entries\n"
         "  0x80000001\n"
         "  0x80000005\n"
         "  0x80010000\n"},
        {1, 0,
         "Dumping configured vendor tag descriptors: 3 entries\n"
         "  0x80000001 (gain) with type 2 (float) defined in section vendor.cam\n"
         "  0x80000005 (mode) with type 1 (int32) defined in section vendor.cam\n"
         "  0x80010000 (level) with type 0 (byte) defined in section vendor.alpha\n"},
        {2, 1,
         " Dumping configured vendor tag descriptors: 3 entries\n"
         "   0x80000001 (gain) with type 2 (float) defined in section vendor.cam\n"
         "   0x80000005 (mode) with type 1 (int32) defined in section vendor.cam\n"
         "   0x80010000 (level) with type 0 (byte) defined in section vendor.alpha\n"},
    };
    ASSERT_NE(desc, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verbosity);
        EXPECT_EQ(dumpOf(*desc, c.verbosity, c.indentation), c.text);
    }
}

TEST_F(BuiltDescriptorTest, VerboseDumpNamesOtherTypeCodesUnknown) {
    ASSERT_NE(desc, nullptr);
    // The type codes are changed in a copy, which leaves the fixture's descriptor as built. 6 lies
    // just past the last metadata type and -3 below the first, so both ends of the range are
    // tried. The dump still prints the stored number, and the third tag keeps its known type name.
    PlainDescriptor odd(*desc);
    DescriptorInternals::typesOf(odd)[0x80000001] = 6;
    DescriptorInternals::typesOf(odd)[0x80000005] = -3;
    EXPECT_EQ(dumpOf(odd, 1, 0),
              "Dumping configured vendor tag descriptors: 3 entries\n"
              "  0x80000001 (gain) with type 6 (UNKNOWN) defined in section vendor.cam\n"
              "  0x80000005 (mode) with type -3 (UNKNOWN) defined in section vendor.cam\n"
              "  0x80010000 (level) with type 0 (byte) defined in section vendor.alpha\n");
}

TEST_F(BuiltDescriptorTest, CopyIsDeepAndCarriesTheQueryTable) {
    ASSERT_NE(desc, nullptr);
    const std::string listing = dumpOf(*desc, 1, 0);
    // A lambda without captures converts to a plain function pointer. The test only compares this
    // address and does not call it.
    int (*const marker)(const vendor_tag_ops*) = [](const vendor_tag_ops*) { return 42; };
    DescriptorInternals::opsOf(*desc).get_tag_count = marker;

    // Copying a descriptor onto itself must keep its content; clearing the target before reading
    // the source would lose everything.
    desc->copyFrom(*desc);
    EXPECT_EQ(dumpOf(*desc, 1, 0), listing);

    PlainDescriptor copy;
    FakeVendorTagOps other{{{0x80020000, "vendor.other", "old", TYPE_DOUBLE}}};
    // Fills the target first, so that the next assignment has to replace the old content and not
    // merge with it. The lookup of 0x80020000 further down checks that this tag is gone.
    copy = *other.build();
    copy = *desc;
    desc.clear();  // the only reference: the source is gone now

    EXPECT_EQ(dumpOf(copy, 1, 0), listing);
    // The dump goes from tag to name, so the way back from section and name to tag is checked
    // separately.
    uint32_t tag = 0;
    EXPECT_EQ(copy.lookupTag(String8("level"), String8("vendor.alpha"), &tag), OK);
    EXPECT_EQ(tag, 0x80010000u);
    EXPECT_EQ(copy.getTagName(0x80020000), nullptr);
    EXPECT_EQ(DescriptorInternals::opsOf(copy).get_tag_count, marker);
    // Only get_tag_count was set above, so this callback is expected to be null in the copy.
    EXPECT_EQ(DescriptorInternals::opsOf(copy).get_all_tags, nullptr);
}

}  // namespace
}  // namespace camdev34::test
