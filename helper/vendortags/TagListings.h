// SPDX-License-Identifier: Apache-2.0
/**
 * What a HAL answered for the tags of its array, gathered while a descriptor
 * is built from its vendor_tag_ops, and the orders the descriptor's tables
 * are filled in.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string_view>
#include <vector>

namespace android::hardware::camera::common::helper {

/**
 * The listings of one HAL's tags, in the order of its array. Names and
 * sections are copied as they arrive, into blocks that never move (a section
 * equal to the one before is not copied again); the orders below are
 * computed from compact sort keys, so that sorting touches the copied text
 * only where two keys tie.
 */
class TagListings {
public:
    /** One listing: the tag and what the HAL answered for it. */
    struct Listing {
        uint32_t tag;
        int32_t type;
        const char* name;     // the listing's own copy
        const char* section;  // the listing's copy, shared with the listing before when equal
    };

    /** A tag as a descriptor holds it: its name and section from its last listing. */
    struct Tag {
        uint32_t tag;
        uint32_t last;     // position of the tag's last listing
        int32_t type;      // type of the tag's first listing
        uint32_t section;  // rank of the last listing's section (see sections())
        const char* name;  // the last listing's name
    };

    TagListings() = default;
    TagListings(const TagListings&) = delete;
    TagListings& operator=(const TagListings&) = delete;

    /**
     * Keeps copies of name and section (neither null) as the next listing;
     * answers it, so that the type can be filled in once the HAL gives it.
     */
    Listing& add(uint32_t tag, const char* name, const char* section);

    /** Number of listings kept; a listing's position is the number kept before it. */
    size_t size() const { return listings.size(); }
    const Listing& operator[](size_t position) const { return listings[position]; }

    /**
     * Every distinct section, in the order of their texts as strcmp orders
     * them, and for each listing (by position) the rank of its section there.
     */
    struct Sections {
        std::vector<const char*> texts;
        std::vector<uint32_t> rankOf;
    };
    Sections sections() const;

    /** Each tag once, in ascending tag order; rankOf is that of sections(). */
    std::vector<Tag> tagsInIdOrder(const std::vector<uint32_t>& rankOf) const;

    /**
     * Indices into tags in ascending (section, name) order. Of tags that
     * share a section and a name, only the one whose last listing comes
     * latest is kept.
     */
    static std::vector<uint32_t> filedOrder(const std::vector<Tag>& tags);

private:
    /** A copy of text in the blocks, NUL-terminated; it never moves. */
    const char* copy(std::string_view text);

    std::vector<Listing> listings;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* room = nullptr;  // the unused end of the last block
    size_t roomBytes = 0;
    size_t lastBlockBytes = 0;
};

}  // namespace android::hardware::camera::common::helper
