// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helper/vendortags/VendorTagDescriptor.h"

namespace camdev34::test {

using HelperDescriptor = ::android::hardware::camera::common::helper::VendorTagDescriptor;
using HelperCache = ::android::hardware::camera::common::helper::VendorTagDescriptorCache;
using ::android::sp;

/** One listing of a vendor tag as a HAL reports it. */
struct FakeTag {
    uint32_t tag;
    const char* section;
    const char* name;
    int type;
};

/**
 * A HAL's vendor_tag_ops answering from a list of FakeTag. A tag listed twice
 * is answered from its first listing the first time it is asked about, from
 * its second listing the second time, and so on. Every call is recorded, in
 * order, as "count", "all", "name 0x...", "section 0x..." or "type 0x...".
 */
class FakeVendorTagOps {
public:
    explicit FakeVendorTagOps(std::vector<FakeTag> listing) : tags(std::move(listing)) {
        table.ops.get_tag_count = getTagCount;
        table.ops.get_all_tags = getAllTags;
        table.ops.get_section_name = getSectionName;
        table.ops.get_tag_name = getTagName;
        table.ops.get_tag_type = getTagType;
        table.self = this;
    }
    FakeVendorTagOps(const FakeVendorTagOps&) = delete;
    FakeVendorTagOps& operator=(const FakeVendorTagOps&) = delete;

    vendor_tag_ops* ops() { return &table.ops; }
    /** Makes get_tag_count answer count instead of the listing's size. */
    void reportCount(int count) { countOverride = count; }
    const std::vector<std::string>& calls() const { return recorded; }
    /** Runs inspect on the caller's array when get_all_tags is called, before it is filled. */
    void onAllTags(std::function<void(const uint32_t* tagArray)> inspect) {
        allTagsHook = std::move(inspect);
    }

    /** A descriptor built from the listing; null when the build fails. */
    sp<HelperDescriptor> build() {
        sp<HelperDescriptor> desc;
        HelperDescriptor::createDescriptorFromOps(ops(), desc);
        return desc;
    }

private:
    struct Table {
        vendor_tag_ops ops{};  // first member: the entries get &ops back
        FakeVendorTagOps* self = nullptr;
    };

    static FakeVendorTagOps& of(const vendor_tag_ops* ops) {
        return *reinterpret_cast<const Table*>(ops)->self;
    }

    static std::string call(const char* what, uint32_t tag) {
        char text[48];
        snprintf(text, sizeof(text), "%s 0x%x", what, tag);
        return text;
    }

    /** The listing of tag for its asked-th question of one kind. */
    const FakeTag* listingFor(uint32_t tag, std::map<uint32_t, size_t>& asked) {
        const size_t wanted = asked[tag]++;
        const FakeTag* last = nullptr;
        size_t seen = 0;
        for (const FakeTag& entry : tags) {
            if (entry.tag == tag) {
                last = &entry;
                if (seen++ == wanted) {
                    break;
                }
            }
        }
        return last;
    }

    static int getTagCount(const vendor_tag_ops* ops) {
        FakeVendorTagOps& self = of(ops);
        self.recorded.push_back("count");
        return self.countOverride ? *self.countOverride : static_cast<int>(self.tags.size());
    }
    static void getAllTags(const vendor_tag_ops* ops, uint32_t* tagArray) {
        FakeVendorTagOps& self = of(ops);
        self.recorded.push_back("all");
        if (self.allTagsHook) {
            self.allTagsHook(tagArray);
        }
        const size_t count =
            self.countOverride ? static_cast<size_t>(*self.countOverride) : self.tags.size();
        for (size_t i = 0; i < count && i < self.tags.size(); ++i) {
            tagArray[i] = self.tags[i].tag;
        }
    }
    static const char* getSectionName(const vendor_tag_ops* ops, uint32_t tag) {
        FakeVendorTagOps& self = of(ops);
        self.recorded.push_back(call("section", tag));
        const FakeTag* entry = self.listingFor(tag, self.sectionAsked);
        return entry != nullptr ? entry->section : nullptr;
    }
    static const char* getTagName(const vendor_tag_ops* ops, uint32_t tag) {
        FakeVendorTagOps& self = of(ops);
        self.recorded.push_back(call("name", tag));
        const FakeTag* entry = self.listingFor(tag, self.nameAsked);
        return entry != nullptr ? entry->name : nullptr;
    }
    static int getTagType(const vendor_tag_ops* ops, uint32_t tag) {
        FakeVendorTagOps& self = of(ops);
        self.recorded.push_back(call("type", tag));
        const FakeTag* entry = self.listingFor(tag, self.typeAsked);
        return entry != nullptr ? entry->type : -1;
    }

    Table table;
    std::vector<FakeTag> tags;
    std::optional<int> countOverride;
    std::function<void(const uint32_t*)> allTagsHook;
    std::vector<std::string> recorded;
    std::map<uint32_t, size_t> nameAsked;
    std::map<uint32_t, size_t> sectionAsked;
    std::map<uint32_t, size_t> typeAsked;
};

/** Everything write(fd) wrote to a pipe. */
inline std::string captureFd(const std::function<void(int fd)>& write) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "<pipe failed>";
    }
    write(fds[1]);
    close(fds[1]);
    std::string text;
    char chunk[512];
    ssize_t got;
    while ((got = read(fds[0], chunk, sizeof(chunk))) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fds[0]);
    return text;
}

}  // namespace camdev34::test
