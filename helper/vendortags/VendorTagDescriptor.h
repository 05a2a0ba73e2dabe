// SPDX-License-Identifier: Apache-2.0
/**
 * Vendor tag descriptors and descriptor caches.
 *
 * A descriptor describes one vendor's camera metadata tags (id, name, section,
 * value type); a cache keeps several descriptors apart by the vendor id that
 * metadata buffers carry. One descriptor and one cache can be registered for
 * the whole process: the camera metadata library then resolves vendor tag
 * names and types through them.
 *
 * Locking: the registration of both (descriptor and cache) is guarded by one
 * process-wide, non-recursive lock, taken by every registration change and by
 * every callback from the metadata library. It is the only lock here; the
 * descriptors and caches themselves have none (they are built, then only read).
 *
 * The caches are declared in VendorTagDescriptorCache.h, which this header
 * includes: the descriptor, the cache and their registration are all reached
 * through this header.
 */
#pragma once

#include <sys/types.h>

#include <unordered_map>

#include <utils/KeyedVector.h>
#include <utils/SortedVector.h>
#include <utils/String8.h>

// Also brings the metadata library, the reference counting and the forward
// declaration of the reference-counted descriptor below.
#include "helper/vendortags/VendorTagDescriptorCache.h"

namespace android::hardware {

namespace camera2::params {

/**
 * The tags of one vendor: for each tag id its name, its section and its type.
 * Built once, then only read; any number of threads may query it at once.
 * Names it returns come from NamePool and stay valid for the life of the
 * process, also after the descriptor is assigned to or destroyed.
 */
class CAMDEV34_EXPORT VendorTagDescriptor {
public:
    /** Empty: no tags, no sections, a null query table. */
    VendorTagDescriptor();
    /** A deep copy of src (inner maps are not shared). */
    VendorTagDescriptor(const VendorTagDescriptor& src);
    /** Frees the inner maps of tagIdsBySection. */
    virtual ~VendorTagDescriptor();

    /** Replaces the content by a deep copy of src; returns *this. */
    VendorTagDescriptor& operator=(const VendorTagDescriptor& src);

    /** Deep copy of src, query table and reported count included; no-op for itself. */
    void copyFrom(const VendorTagDescriptor& src);

    /** Number of tags; -1 (never 0) when there are none. */
    int getTagCount() const;
    /** Writes every tag id, ascending, into tagArray (room for getTagCount() ids). */
    void getTagArray(uint32_t* tagArray) const;
    /** The tag's section name, or null when the tag is not defined. */
    const char* getSectionName(uint32_t tag) const;
    /** The tag's index into getAllSectionNames(), or -1 when the tag is not defined. */
    ssize_t getSectionIndex(uint32_t tag) const;
    /** The tag's name without its section, or null when the tag is not defined. */
    const char* getTagName(uint32_t tag) const;
    /** The tag's type code (TYPE_BYTE ... TYPE_RATIONAL), or -1 when not defined. */
    int getTagType(uint32_t tag) const;
    /** The sorted section names themselves (not a copy); a section's index is its position. */
    const SortedVector<String8>* getAllSectionNames() const;

    /**
     * The id of tag `name` in section `section` (note: name first). OK, or
     * BAD_VALUE with a log line when the section or the name is unknown;
     * *tag is written only on OK, and only when tag is not null.
     */
    status_t lookupTag(const String8& name, const String8& section, uint32_t* tag) const;
    /** The same for a NUL-terminated tag name (spares the caller building a String8). */
    status_t lookupTag(const char* name, const String8& section, uint32_t* tag) const;

    /** Writes a listing of the tags to fd, indented by `indentation` spaces. */
    void dump(int fd, int verbosity, int indentation) const;

protected:
    /** Frees every inner map and empties tagIdsBySection. */
    void deleteInnerMaps();

    /** Section name -> (tag name -> tag id). The inner maps are owned. */
    KeyedVector<String8, KeyedVector<String8, uint32_t>*> tagIdsBySection;
    /** Tag id -> tag name; its size is the tag count. */
    KeyedVector<uint32_t, String8> nameOfTag;
    /** Tag id -> index of the tag's section in sectionNames. */
    KeyedVector<uint32_t, uint32_t> sectionIndexOfTag;
    /** Tag id -> type code. */
    std::unordered_map<uint32_t, int32_t> typeOfTag;
    /** Every distinct section name, sorted. */
    SortedVector<String8> sectionNames;
    /** The count the HAL reported when built from its vendor_tag_ops; 0 otherwise. */
    int32_t reportedTagCount;
    /** The callbacks the metadata library calls while this is the registered descriptor. */
    vendor_tag_ops queryOps;
};

}  // namespace camera2::params

namespace camera::common::helper {

/**
 * A reference-counted descriptor, with the operations that build one from a
 * HAL's vendor_tag_ops and register one for the whole process.
 */
class CAMDEV34_EXPORT VendorTagDescriptor
    : public ::android::hardware::camera2::params::VendorTagDescriptor,
      public LightRefBase<VendorTagDescriptor> {
public:
    VendorTagDescriptor() = default;
    ~VendorTagDescriptor() override;

    /**
     * Asks ops for every vendor tag and builds a new descriptor from the
     * answers. OK with `descriptor` referring to it, or BAD_VALUE (with the
     * log line of the first bad answer) and `descriptor` untouched.
     */
    static status_t createDescriptorFromOps(const vendor_tag_ops* ops,
                                            sp<VendorTagDescriptor>& descriptor);

    /**
     * Makes desc (may be null) the registered descriptor and hands its
     * callback table to the metadata library; returns the library's result.
     * The previously registered descriptor is released afterwards.
     */
    static status_t setAsGlobalVendorTagDescriptor(const sp<VendorTagDescriptor>& desc);

    /** Withdraws the registration from the metadata library and drops the descriptor. */
    static void clearGlobalVendorTagDescriptor();

    /** A new reference to the registered descriptor, or null. */
    static sp<VendorTagDescriptor> getGlobalVendorTagDescriptor();
};

}  // namespace camera::common::helper

}  // namespace android::hardware
