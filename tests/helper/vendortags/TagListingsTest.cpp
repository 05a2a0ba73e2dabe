// SPDX-License-Identifier: Apache-2.0
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helper/vendortags/TagListings.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::test {
namespace {

using ::android::hardware::camera::common::helper::TagListings;

// The distinct texts sorted as strcmp sorts them.
std::vector<std::string> strcmpOrder(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return strcmp(a.c_str(), b.c_str()) < 0;
    });
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// The sections of listings with these section texts (one tag each), as sections() gives them.
std::vector<std::string> sortedSections(const std::vector<std::string>& texts,
                                        std::vector<uint32_t>* rankOf = nullptr) {
    TagListings listings;
    uint32_t tag = 0x80000000;
    for (const std::string& text : texts) {
        listings.add(tag++, "name", text.c_str());
    }
    const TagListings::Sections sections = listings.sections();
    if (rankOf != nullptr) {
        *rankOf = sections.rankOf;
    }
    return std::vector<std::string>(sections.texts.begin(), sections.texts.end());
}

// Texts are compared by a key of eight bytes after the prefix they all
// share, and through the texts only where keys tie: each case puts the
// difference somewhere else relative to that prefix and that key.
TEST(TagListingsTest, SectionsSortAsStrcmpWhereverTheTextsDiffer) {
    struct Case {
        const char* label;
        std::vector<std::string> texts;
    };
    // "q" and "y" keep the shared prefix empty where a case needs the key to
    // start at the first byte.
    const Case cases[] = {
        {"difference within the key", {"com.vendor.b", "com.vendor.a", "com.vendor.c"}},
        {"difference past the key",
         {"com.vendor.abcdefghZ", "com.vendor.abcdefghA", "com.vendor.b"}},
        {"difference at the key's last byte", {"p123456B", "p123456A", "q"}},
        {"difference right after the key", {"p1234567B", "p1234567A", "q"}},
        {"one text is the shared prefix", {"com.vendor.x", "com.vendor.", "com.vendor.a"}},
        {"one text ends where the key ends", {"p12345678a", "p1234567", "p12345678", "q"}},
        {"one text ends within the key", {"pre.abc", "pre.ab", "pre.abcd"}},
        {"long texts equal but for the end",
         {std::string(40, 'x') + "2", std::string(40, 'x') + "1", std::string(40, 'x')}},
        {"long texts compared past the key",
         {std::string(40, 'x') + "2", std::string(40, 'x') + "1", std::string(40, 'x'), "y"}},
        {"bytes above 0x7f sort after ASCII", {"s.\xc3\xa9t\xc3\xa9", "s.zzz", "s.\xff", "s.a"}},
        {"empty text among others", {"b", "", "a"}},
        {"nothing shared", {"zeta", "alpha", "mid"}},
        {"all the same", {"only.section", "only.section", "only.section"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sortedSections(c.texts), strcmpOrder(c.texts));
    }
}

TEST(TagListingsTest, EachListingGetsTheRankOfItsSection) {
    // Repeated both right after each other and apart.
    const std::vector<std::string> texts = {"b.sec", "b.sec", "a.sec", "c.sec", "b.sec", "a.sec"};
    std::vector<uint32_t> rankOf;
    const std::vector<std::string> sections = sortedSections(texts, &rankOf);
    ASSERT_EQ(sections, (std::vector<std::string>{"a.sec", "b.sec", "c.sec"}));
    EXPECT_EQ(rankOf, (std::vector<uint32_t>{1, 1, 0, 2, 1, 0}));
}

// A HAL may hand out each answer from one buffer that it rewrites for the
// next question.
TEST(TagListingsTest, KeepsItsOwnCopiesOfTheAnswers) {
    TagListings listings;
    char name[32];
    char section[32];
    for (uint32_t i = 0; i < 3; ++i) {
        snprintf(name, sizeof(name), "name%u", i);
        snprintf(section, sizeof(section), "section%u", i / 2);
        listings.add(0x80000000 + i, name, section);
    }
    strcpy(name, "overwritten");
    strcpy(section, "overwritten");
    ASSERT_EQ(listings.size(), 3u);
    EXPECT_STREQ(listings[0].name, "name0");
    EXPECT_STREQ(listings[2].name, "name2");
    EXPECT_STREQ(listings[1].section, "section0");
    EXPECT_STREQ(listings[2].section, "section1");
}

// The copies go into blocks that grow, up to a bound that a longer text
// exceeds with a block of its own: every copy stays intact as more arrive.
TEST(TagListingsTest, CopiesSurviveEveryBlockSize) {
    const std::vector<size_t> lengths = {0, 1, 4095, 4096, 5000, 3 << 20, 10, 1 << 20, 7};
    std::vector<std::string> names;
    TagListings listings;
    for (size_t i = 0; i < 40; ++i) {
        const size_t length = lengths[i % lengths.size()];
        names.push_back(std::string(length, static_cast<char>('a' + i % 26)));
        listings.add(0x80000000 + static_cast<uint32_t>(i), names.back().c_str(), "s");
    }
    ASSERT_EQ(listings.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(strlen(listings[i].name), names[i].size());
        EXPECT_EQ(listings[i].name, names[i]);
    }
}

TEST(TagListingsTest, TagsInIdOrderTakeLastNameAndSectionFirstType) {
    TagListings listings;
    // Position:            0            1             2            3
    listings.add(0x80000009, "nine", "s.b").type = TYPE_BYTE;
    listings.add(0x80000002, "two", "s.a").type = TYPE_INT32;
    listings.add(0x80000009, "nineAgain", "s.a").type = TYPE_FLOAT;
    listings.add(0x80000005, "five", "s.b").type = TYPE_DOUBLE;
    const TagListings::Sections sections = listings.sections();
    const std::vector<TagListings::Tag> tags = listings.tagsInIdOrder(sections.rankOf);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].tag, 0x80000002u);
    EXPECT_EQ(tags[1].tag, 0x80000005u);
    EXPECT_EQ(tags[2].tag, 0x80000009u);
    EXPECT_EQ(tags[2].last, 2u);
    EXPECT_EQ(tags[2].type, TYPE_BYTE);
    EXPECT_STREQ(tags[2].name, "nineAgain");
    EXPECT_EQ(tags[2].section, 0u);  // s.a
    EXPECT_EQ(tags[1].section, 1u);  // s.b
}

TEST(TagListingsTest, FiledOrderKeepsTheLatestListedOfEachSectionAndName) {
    using Tag = TagListings::Tag;
    // Columns: tag, last, type, section (rank), name.
    const std::vector<Tag> tags = {
        {0x80000001, 4, TYPE_BYTE, 1, "gain"},   // 0
        {0x80000002, 7, TYPE_BYTE, 0, "gain"},   // 1: same name, other section
        {0x80000003, 9, TYPE_BYTE, 1, "gain"},   // 2: listed after 0: kept
        {0x80000004, 1, TYPE_BYTE, 1, "gains"},  // 3
        {0x80000005, 2, TYPE_BYTE, 0, "a"},      // 4
        {0x80000006, 3, TYPE_BYTE, 1, "gain"},   // 5: listed before 2: dropped
    };
    EXPECT_EQ(TagListings::filedOrder(tags), (std::vector<uint32_t>{4, 1, 2, 3}));
    EXPECT_TRUE(TagListings::filedOrder({}).empty());
}

}  // namespace
}  // namespace camdev34::test
