// SPDX-License-Identifier: Apache-2.0
// The listings of a HAL's tags and the orders a descriptor is filled in.
//
// Sorting texts by strcmp through pointers costs a cache miss or two per
// comparison once the texts no longer fit the cache, and tag names and
// section names often share a long prefix ("com.vendor.", "sensor") that
// every strcmp walks again. So each text to sort gets a key: the eight bytes
// that follow the prefix all of them share, big-endian, so that comparing
// keys as integers orders as strcmp does. Only texts whose keys tie are
// compared through their pointers, from the byte after the key.
#include "helper/vendortags/TagListings.h"

#include <string.h>

#include <algorithm>

namespace android::hardware::camera::common::helper {

namespace {

// Blocks for the copied names: small for a small HAL, growing to a bound.
constexpr size_t kFirstBlockBytes = 4096;
constexpr size_t kLargestBlockBytes = size_t{1} << 20;

constexpr size_t kKeyBytes = sizeof(uint64_t);

// How far ahead a walk in an order other than memory's asks for what it reads next.
constexpr size_t kAhead = 8;

// A text to sort, with its key, by group first and by position last.
struct KeyedText {
    uint64_t key;  // kKeyBytes of the text after the shared prefix, zero-padded
    const char* text;
    uint32_t group;
    uint32_t position;
    uint32_t item;  // what the caller sorts
};

// The length of the prefix that every text shares.
size_t sharedPrefix(const std::vector<KeyedText>& texts) {
    if (texts.empty()) {
        return 0;
    }
    const char* first = texts.front().text;
    size_t shared = strlen(first);
    for (size_t t = 0; t < texts.size() && shared > 0; ++t) {
        if (t + kAhead < texts.size()) {
            __builtin_prefetch(texts[t + kAhead].text);
        }
        const char* text = texts[t].text;
        size_t i = 0;
        // A shorter text stops the loop at its NUL, which first has not reached.
        while (i < shared && text[i] == first[i]) {
            ++i;
        }
        shared = i;
    }
    return shared;
}

uint64_t keyOf(const char* text) {
    uint64_t key = 0;
    for (size_t i = 0; i < kKeyBytes && text[i] != '\0'; ++i) {
        key |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * (kKeyBytes - 1 - i));
    }
    return key;
}

// Orders the texts as strcmp does, given that both start with `shared` equal bytes.
int compareTexts(const KeyedText& a, const KeyedText& b, size_t shared) {
    if (a.key != b.key) {
        return a.key < b.key ? -1 : 1;
    }
    // Equal keys whose last byte is NUL: both texts ended within the key.
    if ((a.key & 0xff) == 0) {
        return 0;
    }
    return strcmp(a.text + shared + kKeyBytes, b.text + shared + kKeyBytes);
}

// Sorts by group, then text, then position; answers the shared prefix's length.
size_t sortTexts(std::vector<KeyedText>& texts) {
    const size_t shared = sharedPrefix(texts);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i + kAhead < texts.size()) {
            __builtin_prefetch(texts[i + kAhead].text + shared);
        }
        texts[i].key = keyOf(texts[i].text + shared);
    }
    std::sort(texts.begin(), texts.end(), [shared](const KeyedText& a, const KeyedText& b) {
        if (a.group != b.group) {
            return a.group < b.group;
        }
        const int order = compareTexts(a, b, shared);
        return order != 0 ? order < 0 : a.position < b.position;
    });
    return shared;
}

}  // namespace

const char* TagListings::copy(std::string_view text) {
    const size_t bytes = text.size() + 1;
    if (bytes > roomBytes) {
        const size_t grown =
            std::min(kLargestBlockBytes, std::max(kFirstBlockBytes, 2 * lastBlockBytes));
        lastBlockBytes = std::max(grown, bytes);
        // Not value-initialized: every byte handed out is written first.
        blocks.emplace_back(new char[lastBlockBytes]);
        room = blocks.back().get();
        roomBytes = lastBlockBytes;
    }
    char* kept = room;
    memcpy(kept, text.data(), text.size());
    kept[text.size()] = '\0';
    room += bytes;
    roomBytes -= bytes;
    return kept;
}

TagListings::Listing& TagListings::add(uint32_t tag, const char* name, const char* section) {
    // Tags of one section tend to be listed together: keep one copy for a run.
    const char* sectionCopy = !listings.empty() && strcmp(listings.back().section, section) == 0
                                  ? listings.back().section
                                  : copy(section);
    listings.push_back({tag, 0, copy(name), sectionCopy});
    return listings.back();
}

TagListings::Sections TagListings::sections() const {
    // Sorting the listings by section (rather than hashing the sections)
    // reads the copies in blocks, in order, and finds each rank on the way.
    std::vector<KeyedText> texts;
    texts.reserve(listings.size());
    for (uint32_t position = 0; position < listings.size(); ++position) {
        texts.push_back({0, listings[position].section, 0, position, position});
    }
    const size_t shared = sortTexts(texts);
    Sections sections;
    sections.rankOf.resize(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i == 0 || compareTexts(texts[i - 1], texts[i], shared) != 0) {
            sections.texts.push_back(texts[i].text);
        }
        sections.rankOf[texts[i].item] = static_cast<uint32_t>(sections.texts.size() - 1);
    }
    return sections;
}

std::vector<TagListings::Tag> TagListings::tagsInIdOrder(
    const std::vector<uint32_t>& rankOf) const {
    // Tag and position in one integer: sorting those keeps the listings of a
    // tag in the order of the array, its first listing first.
    std::vector<uint64_t> order;
    order.reserve(listings.size());
    for (size_t position = 0; position < listings.size(); ++position) {
        order.push_back(uint64_t{listings[position].tag} << 32 | position);
    }
    std::sort(order.begin(), order.end());
    std::vector<Tag> tags;
    tags.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // The listings are read in tag order, which is the HAL's order only
        // by chance: ask for each a few ahead, so that the misses overlap.
        if (i + kAhead < order.size()) {
            __builtin_prefetch(&listings[static_cast<uint32_t>(order[i + kAhead])]);
        }
        const uint32_t tag = static_cast<uint32_t>(order[i] >> 32);
        const uint32_t position = static_cast<uint32_t>(order[i]);
        const Listing& listing = listings[position];
        if (tags.empty() || tags.back().tag != tag) {
            tags.push_back({tag, position, listing.type, rankOf[position], listing.name});
        } else {
            tags.back().last = position;
            tags.back().section = rankOf[position];
            tags.back().name = listing.name;
        }
    }
    return tags;
}

std::vector<uint32_t> TagListings::filedOrder(const std::vector<Tag>& tags) {
    std::vector<KeyedText> texts;
    texts.reserve(tags.size());
    for (uint32_t index = 0; index < tags.size(); ++index) {
        const Tag& tag = tags[index];
        texts.push_back({0, tag.name, tag.section, tag.last, index});
    }
    const size_t shared = sortTexts(texts);
    std::vector<uint32_t> filed;
    filed.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // Of a run with one section and one name, the last (latest listed) is kept.
        const bool lastOfItsName = i + 1 == texts.size() || texts[i + 1].group != texts[i].group ||
                                   compareTexts(texts[i + 1], texts[i], shared) != 0;
        if (lastOfItsName) {
            filed.push_back(texts[i].item);
        }
    }
    return filed;
}

}  // namespace android::hardware::camera::common::helper
