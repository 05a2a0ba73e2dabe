// SPDX-License-Identifier: Apache-2.0
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/support/Emulation.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {
namespace {

using ::android::BAD_VALUE;
using ::android::OK;
using ::android::String8;

// Drives createDescriptorFromOps with a fake vendor tag table that records which entries are
// called, and checks the status, the descriptor left in the output argument, the call sequence and
// the logged error. The rejection tests show where the build stops and that the caller's old
// descriptor survives; the success tests show how listed tags become sections, names and types.
// The last tests report tag counts far larger than the real listing to examine how the id array is
// allocated, one of them in a child process with a limited address space.
constexpr const char* kTag = "CamComm1.0-VTDesc";

TEST(DescriptorFromOpsTest, NullOpsIsRejectedWithoutCallingAnything) {
    LogCapture logs;
    // The output argument starts out filled, so that a failure which cleared or replaced it would
    // show.
    sp<HelperDescriptor> previous = new HelperDescriptor();
    sp<HelperDescriptor> desc = previous;
    EXPECT_EQ(HelperDescriptor::createDescriptorFromOps(nullptr, desc), BAD_VALUE);
    EXPECT_EQ(desc, previous);
    EXPECT_EQ(
        errorTexts(logs, kTag),
        std::vector<std::string>{"6 createDescriptorFromOps: vendor_tag_ops argument was NULL."});
}

TEST(DescriptorFromOpsTest, NonsenseAnswersStopAtTheFirstBadOne) {
    struct Case {
        const char* label;
        std::vector<FakeTag> tags;
        int reportedCount;  // -2: the listing's size
        // The exact calls expected, in order. Several cases put a valid tag after the bad one, so
        // a build that carried on would add calls to this list.
        std::vector<std::string> calls;
        // Messages print tags as signed 32-bit numbers: 0x80000001 appears as -2147483647, and
        // 0x7fffffff as 2147483647.
        std::string logged;
    };
    // Columns: label, tags, reportedCount, calls, logged.
    const Case cases[] = {
        {"negative count",
         {{0x80000000, "s", "a", TYPE_BYTE}},
         -1,
         {"count"},
         "tag count -1 from vendor ops is invalid."},
        {"tag below the vendor range",
         {{0x80000000, "s", "a", TYPE_BYTE},
          {0x7fffffff, "s", "b", TYPE_BYTE},
          {0x80000002, "s", "c", TYPE_BYTE}},
         -2,
         {"count", "all", "name 0x80000000", "section 0x80000000", "type 0x80000000"},
         "vendor tag 2147483647 not in vendor tag section."},
        {"null tag name",
         {{0x80000000, "s", "a", TYPE_BYTE}, {0x80000001, "s", nullptr, TYPE_BYTE}},
         -2,
         {"count", "all", "name 0x80000000", "section 0x80000000", "type 0x80000000",
          "name 0x80000001"},
         "no tag name defined for vendor tag -2147483647."},
        {"null section name",
         {{0x80000001, nullptr, "a", TYPE_BYTE}, {0x80000002, "s", "b", TYPE_BYTE}},
         -2,
         {"count", "all", "name 0x80000001", "section 0x80000001"},
         "no section name defined for vendor tag -2147483647."},
        {"type 6",
         {{0x80000001, "s", "a", 6}, {0x80000002, "s", "b", TYPE_BYTE}},
         -2,
         {"count", "all", "name 0x80000001", "section 0x80000001", "type 0x80000001"},
         "tag type 6 from vendor ops does not exist."},
        {"type -1",
         {{0x80000001, "s", "a", TYPE_RATIONAL}, {0x80000002, "s", "b", -1}},
         -2,
         {"count", "all", "name 0x80000001", "section 0x80000001", "type 0x80000001",
          "name 0x80000002", "section 0x80000002", "type 0x80000002"},
         "tag type -1 from vendor ops does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeVendorTagOps hal(c.tags);
        // The marker is -2 because -1 is itself a count under test.
        if (c.reportedCount != -2) {
            hal.reportCount(c.reportedCount);
        }
        LogCapture logs;
        sp<HelperDescriptor> previous = new HelperDescriptor();
        sp<HelperDescriptor> desc = previous;
        EXPECT_EQ(HelperDescriptor::createDescriptorFromOps(hal.ops(), desc), BAD_VALUE);
        EXPECT_EQ(desc, previous);
        // The two references are previous and desc; any other number would mean that the failed
        // call dropped or kept one.
        EXPECT_EQ(previous->getStrongCount(), 2);
        // A tag's range is checked before its name is asked for, which is why 0x7fffffff appears
        // in no expected call.
        EXPECT_EQ(hal.calls(), c.calls);
        EXPECT_EQ(errorTexts(logs, kTag),
                  std::vector<std::string>{"6 createDescriptorFromOps: " + c.logged});
    }
}

TEST(DescriptorFromOpsTest, TableWithAnUnsetEntryIsRejected) {
    FakeVendorTagOps hal({{0x80000000, "s", "a", TYPE_BYTE}});
    // Only one entry is cleared and the rest still work, so the empty call list below shows that
    // the table is checked before any of it is used.
    hal.ops()->get_tag_type = nullptr;
    LogCapture logs;
    sp<HelperDescriptor> desc;
    EXPECT_EQ(HelperDescriptor::createDescriptorFromOps(hal.ops(), desc), BAD_VALUE);
    EXPECT_EQ(desc, nullptr);
    EXPECT_TRUE(hal.calls().empty());
    EXPECT_EQ(errorTexts(logs, kTag),
              std::vector<std::string>{
                  "6 createDescriptorFromOps: vendor_tag_ops entry get_tag_type was NULL."});
}

TEST(DescriptorFromOpsTest, ZeroTagsGiveAnEmptyDescriptor) {
    FakeVendorTagOps hal({});
    sp<HelperDescriptor> desc;
    ASSERT_EQ(HelperDescriptor::createDescriptorFromOps(hal.ops(), desc), OK);
    ASSERT_NE(desc, nullptr);
    // The listing entry is called even when the count is zero.
    EXPECT_EQ(hal.calls(), (std::vector<std::string>{"count", "all"}));
    // An empty descriptor reports its tag count as -1, not 0.
    EXPECT_EQ(desc->getTagCount(), -1);
}

TEST(DescriptorFromOpsTest, SuccessReleasesThePreviousDescriptor) {
    FakeVendorTagOps hal({{0x80000000, "s", "a", TYPE_BYTE}});
    sp<HelperDescriptor> previous = new HelperDescriptor();
    sp<HelperDescriptor> desc = previous;
    ASSERT_EQ(HelperDescriptor::createDescriptorFromOps(hal.ops(), desc), OK);
    EXPECT_NE(desc, previous);
    // Only the local reference is left, since desc now points to the new descriptor.
    EXPECT_EQ(previous->getStrongCount(), 1);
}

TEST(DescriptorFromOpsTest, SectionIndicesFollowSortedSectionNames) {
    // Listed out of alphabetical order so that listing position and section index differ: a.sec is
    // 0, b.sec 1 and c.sec 2, though a.sec comes last here.
    FakeVendorTagOps hal({{0x80000000, "b.sec", "x", TYPE_BYTE},
                          {0x80000001, "c.sec", "y", TYPE_BYTE},
                          {0x80000002, "a.sec", "z", TYPE_BYTE}});
    sp<HelperDescriptor> desc = hal.build();
    ASSERT_NE(desc, nullptr);
    const auto& names = *desc->getAllSectionNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "a.sec");
    EXPECT_STREQ(names[2].c_str(), "c.sec");
    EXPECT_EQ(desc->getSectionIndex(0x80000000), 1);
    EXPECT_EQ(desc->getSectionIndex(0x80000001), 2);
    EXPECT_EQ(desc->getSectionIndex(0x80000002), 0);
    EXPECT_STREQ(desc->getSectionName(0x80000000), "b.sec");
}

TEST(DescriptorFromOpsTest, TagListedTwiceTakesNameAndSectionFromLastTypeFromFirst) {
    // The repeated tag changes name, section and type between its listings, so each check below
    // can tell which listing supplied the value.
    FakeVendorTagOps hal({{0x80000001, "sec.one", "first", TYPE_INT32},
                          {0x80000002, "sec.two", "other", TYPE_BYTE},
                          {0x80000001, "sec.three", "last", TYPE_FLOAT}});
    sp<HelperDescriptor> desc = hal.build();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getTagCount(), 2);
    EXPECT_STREQ(desc->getTagName(0x80000001), "last");
    EXPECT_STREQ(desc->getSectionName(0x80000001), "sec.three");
    EXPECT_EQ(desc->getTagType(0x80000001), TYPE_INT32);
    // The first listing's section stays a section, but holds no tag.
    const auto& names = *desc->getAllSectionNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].c_str(), "sec.one");
    // The sorted names are sec.one, sec.three, sec.two, so the tag's final section has index 1.
    EXPECT_EQ(desc->getSectionIndex(0x80000001), 1);
    uint32_t tag = 0;
    LogCapture logs;
    // Lookup treats a section without tags as missing, even though its name is still in the
    // section list.
    EXPECT_EQ(desc->lookupTag(String8("first"), String8("sec.one"), &tag), BAD_VALUE);
    EXPECT_TRUE(logs.containsText(kTag, "Section 'sec.one' does not exist."));
    EXPECT_EQ(desc->lookupTag(String8("last"), String8("sec.three"), &tag), OK);
    EXPECT_EQ(tag, 0x80000001u);
}

TEST(DescriptorFromOpsTest, SameNameTwiceInASectionLooksUpTheLaterTag) {
    // The later listing has the lower id, so the result shows that listing order decides, not the
    // size of the id.
    FakeVendorTagOps hal(
        {{0x80000009, "sec", "gain", TYPE_BYTE}, {0x80000003, "sec", "gain", TYPE_BYTE}});
    sp<HelperDescriptor> desc = hal.build();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getTagCount(), 2);
    uint32_t tag = 0;
    EXPECT_EQ(desc->lookupTag(String8("gain"), String8("sec"), &tag), OK);
    EXPECT_EQ(tag, 0x80000003u);
}

// Bytes of this process's address space (first) or of its resident memory.
size_t statmBytes(bool resident) {
    // The first two fields of statm are the total size and the resident size, both counted in
    // pages.
    FILE* statm = fopen("/proc/self/statm", "r");
    unsigned long pages[2] = {0, 0};
    if (statm != nullptr) {
        if (fscanf(statm, "%lu %lu", &pages[0], &pages[1]) != 2) {
            // A partial read is discarded, so zero means that no figure could be had; both callers
            // check for it.
            pages[0] = pages[1] = 0;
        }
        fclose(statm);
    }
    // Converts pages to bytes: 1000 pages of 4096 bytes give 4096000.
    return static_cast<size_t>(pages[resident ? 1 : 0]) *
           static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// In a child process: rejects a count whose array cannot be had; exits 0 when right.
[[noreturn]] void rejectUnallocatableCount() {
    // 4 GiB more address space than the process has (a sanitizer's shadow
    // included): room for anything but the 8 GiB of ids the count asks for. A
    // 32-bit process has no room for them in the first place.
    if constexpr (sizeof(void*) == 8) {
        const uint64_t used = statmBytes(false);
        const rlim_t bytes = static_cast<rlim_t>(used + (uint64_t{1} << 32));
        const rlimit limit{bytes, bytes};
        // Without a usage figure the limit would be a bare 4 GiB, perhaps below what the process
        // already has mapped. Exit code 10 sets this setup failure apart from a wrong result,
        // which exits with 1.
        if (used == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(10);
        }
    }
    FakeVendorTagOps hal({{0x80000000, "s", "a", TYPE_BYTE}});
    // 2147483647 ids of 4 bytes each need just under 8 GiB, about twice the room the limit leaves.
    hal.reportCount(INT_MAX);
    LogCapture logs;
    sp<HelperDescriptor> desc;
    const bool rejected = HelperDescriptor::createDescriptorFromOps(hal.ops(), desc) == BAD_VALUE;
    const std::vector<std::string> expected{
        "6 createDescriptorFromOps: too many (2147483647) vendor tags defined."};
    const bool logged = errorTexts(logs, kTag) == expected;
    // Only the count was asked for: the build gave up before calling the listing entry, which
    // would have needed the array.
    const bool asked = hal.calls() == std::vector<std::string>{"count"};
    // Leaves at once with the verdict as the exit code, without running destructors or exit
    // handlers in the child.
    _exit(rejected && logged && asked && desc == nullptr ? 0 : 1);
}

// The HAL's count is believed: an array it cannot have must not abort.
TEST(DescriptorFromOpsTest, UnallocatableTagCountIsRejected) {
    // Only a 64-bit process needs the limit (see above).
    const char* emulator = emulatorName();
    if (emulator != nullptr && sizeof(void*) == 8) {
        GTEST_SKIP() << emulator << " cannot host this: the address space limit binds the "
                     << "emulator's own memory (its translated code and its heap), not the guest's";
    }
    // The limit applies to a whole process, so the check runs in a child and the other tests keep
    // their address space.
    EXPECT_EXIT(rejectUnallocatableCount(), ::testing::ExitedWithCode(0), "");
}

// A count with almost nothing behind it: the array the HAL is handed commits
// no memory before the HAL writes, and the HAL is asked only about the tag it
// delivered (the rest of the array reads as tag 0, which ends the build).
TEST(DescriptorFromOpsTest, HugeCountCommitsOnlyWhatTheHalDelivers) {
    constexpr int kCount = 1 << 26;  // 256 MiB of tag ids
    // 32 MiB covers unrelated growth, yet is an eighth of the array, so an array filled with zeros
    // by writing to it would exceed it.
    constexpr size_t kAllowance = size_t{32} << 20;
    FakeVendorTagOps hal({{0x80000000, "s", "a", TYPE_BYTE}});
    hal.reportCount(kCount);
    const size_t before = statmBytes(true);
    size_t handedOver = 0;
    // Measured during the listing call, while the array must exist; a reading taken after the
    // build could miss memory that had already been released.
    hal.onAllTags([&](const uint32_t*) { handedOver = statmBytes(true); });
    LogCapture logs;
    sp<HelperDescriptor> desc;

    EXPECT_EQ(HelperDescriptor::createDescriptorFromOps(hal.ops(), desc), BAD_VALUE);

    // If statm could not be read, both figures would be 0 and the comparison below would pass
    // without having measured anything.
    ASSERT_NE(before, 0u);
    EXPECT_LT(handedOver, before + kAllowance);
    EXPECT_EQ(hal.calls(), (std::vector<std::string>{"count", "all", "name 0x80000000",
                                                     "section 0x80000000", "type 0x80000000"}));
    EXPECT_EQ(errorTexts(logs, kTag),
              std::vector<std::string>{"6 createDescriptorFromOps: vendor tag 0 not in vendor tag "
                                       "section."});
    EXPECT_EQ(desc, nullptr);
}

}  // namespace
}  // namespace camdev34::test
