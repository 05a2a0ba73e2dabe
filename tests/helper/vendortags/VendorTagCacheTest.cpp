// SPDX-License-Identifier: Apache-2.0
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/vendortags/VendorTagDescriptor.h"
#include "tests/support/FakeVendorTagOps.h"
#include "tests/support/LogCapture.h"

namespace camdev34::test {
namespace {

using ::android::BAD_VALUE;
using ::android::NAME_NOT_FOUND;
using ::android::OK;
using PlainCache = ::android::hardware::camera2::params::VendorTagDescriptorCache;

// Checks a cache that files tag descriptors under vendor ids: adding, fetching, querying by id and
// dumping. The fixture builds two descriptors from fake HALs, and each test adds them to an empty
// cache under ids it picks itself. Both HALs define kModeTag, with different names, sections and
// types, so an answer shows which descriptor the cache went to. Where errors are expected, the log
// capture starts after the setup calls, because the captured lines are compared as a whole list.
constexpr const char* kTag = "CamComm1.0-VTDesc";
constexpr uint32_t kModeTag = 0x80000004;

class VendorTagCacheTest : public ::testing::Test {
protected:
    FakeVendorTagOps halA{{{kModeTag, "vendor.a", "mode", TYPE_INT32}}};
    FakeVendorTagOps halB{{{kModeTag, "vendor.b", "gain", TYPE_FLOAT},
                           {0x80000005, "vendor.b", "zoom", TYPE_DOUBLE}}};
    // Members initialise in declaration order, so the HALs must stay above the descriptors built
    // from them.
    sp<HelperDescriptor> descA = halA.build();
    sp<HelperDescriptor> descB = halB.build();
    PlainCache cache;
};

TEST_F(VendorTagCacheTest, IdAddedTwiceKeepsTheFirstDescriptor) {
    ASSERT_EQ(cache.addVendorDescriptor(7, descA), OK);
    LogCapture logs;
    EXPECT_EQ(cache.addVendorDescriptor(7, descB), BAD_VALUE);
    EXPECT_EQ(errorTexts(logs, kTag),
              std::vector<std::string>{
                  "6 addVendorDescriptor: Vendor descriptor with same id already present!"});
    // The refused add must leave the first entry alone: "gain" or a float here would mean that
    // descB had replaced descA.
    EXPECT_STREQ(cache.getTagName(kModeTag, 7), "mode");
    EXPECT_EQ(cache.getTagType(kModeTag, 7), TYPE_INT32);
    // Id 8 is still free, so this refusal is due to the null descriptor and not to a duplicate id.
    EXPECT_EQ(cache.addVendorDescriptor(8, nullptr), BAD_VALUE);
}

TEST_F(VendorTagCacheTest, GetVendorTagDescriptorHandsOutTheObjectAdded) {
    ASSERT_EQ(cache.addVendorDescriptor(7, descA), OK);
    // Starts as descB rather than null, so that a miss which reset the output would show.
    sp<HelperDescriptor> out = descB;
    LogCapture logs;
    EXPECT_EQ(cache.getVendorTagDescriptor(9, &out), NAME_NOT_FOUND);
    EXPECT_EQ(out, descB);
    // A miss is silent here, unlike the per-id queries, which log an error for an absent id.
    EXPECT_TRUE(logs.lines().empty());
    EXPECT_EQ(cache.getVendorTagDescriptor(7, &out), OK);
    EXPECT_EQ(out.get(), descA.get());
    EXPECT_EQ(cache.getVendorTagDescriptor(7, nullptr), BAD_VALUE);
}

TEST_F(VendorTagCacheTest, QueriesPerIdAndTheAbsentIdAnswers) {
    ASSERT_EQ(cache.addVendorDescriptor(7, descA), OK);
    ASSERT_EQ(cache.addVendorDescriptor(9, descB), OK);
    ASSERT_EQ(cache.addVendorDescriptor(11, new HelperDescriptor()), OK);

    EXPECT_EQ(cache.getTagCount(9), 2);
    EXPECT_EQ(cache.getTagCount(11), -1);  // an empty descriptor
    EXPECT_STREQ(cache.getSectionName(kModeTag, 9), "vendor.b");
    EXPECT_EQ(cache.getTagType(kModeTag, 9), TYPE_FLOAT);
    EXPECT_EQ(cache.getTagType(0x80000005, 7), -1);  // undefined tag of a present id
    uint32_t tags[2] = {};
    cache.getTagArray(tags, 9);
    EXPECT_EQ(tags[1], 0x80000005u);

    LogCapture logs;
    uint32_t untouched[1] = {3};
    // An absent id counts 0 tags, while the empty descriptor under id 11 counts -1. The type
    // differs in the same way: 0 for an absent id, -1 for an undefined tag of a present one.
    EXPECT_EQ(cache.getTagCount(5), 0);
    cache.getTagArray(untouched, 5);
    EXPECT_EQ(cache.getSectionName(kModeTag, 5), nullptr);
    EXPECT_EQ(cache.getTagName(kModeTag, 5), nullptr);
    EXPECT_EQ(cache.getTagType(kModeTag, 5), 0);
    EXPECT_EQ(untouched[0], 3u);
    EXPECT_EQ(errorTexts(logs, kTag), (std::vector<std::string>{
                                          "6 getTagCount: Vendor descriptor id is missing!",
                                          "6 getTagArray: Vendor descriptor id is missing!",
                                          "6 getSectionName: Vendor descriptor id is missing!",
                                          "6 getTagName: Vendor descriptor id is missing!",
                                          "6 getTagType: Vendor descriptor id is missing!",
                                      }));
}

TEST_F(VendorTagCacheTest, DumpIsTheDescriptorsDumpsOnly) {
    auto dumpOf = [](const auto& object) {
        return captureFd([&](int fd) { object.dump(fd, 1, 2); });
    };
    EXPECT_EQ(dumpOf(cache), "");
    ASSERT_EQ(cache.addVendorDescriptor(7, descA), OK);
    ASSERT_EQ(cache.addVendorDescriptor(9, descB), OK);
    const std::string a = dumpOf(*descA);
    const std::string b = dumpOf(*descB);
    const std::string both = dumpOf(cache);
    // The order of the ids is left open, but the exact concatenation rules out a header or
    // separator from the cache itself.
    EXPECT_TRUE(both == a + b || both == b + a) << both;
}

}  // namespace
}  // namespace camdev34::test
