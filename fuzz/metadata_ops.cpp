// SPDX-License-Identifier: Apache-2.0
// Runs a fuzz-chosen sequence of operations on a metadata buffer and on a
// CameraMetadata container, and after every step checks both against a plain
// model kept beside them: validation passes for what the library built, every
// entry reads back as written, the counts agree, and an operation runs out of
// room exactly when the room is missing. A crash, a sanitizer report or a
// broken invariant (checked with abort()) is a finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "fuzz/FuzzVendorTag.h"
#include "helper/metadata/CameraMetadata.h"
#include "platform/camera_metadata/camera_metadata.h"

namespace {

using android::OK;
using android::hardware::camera::common::helper::CameraMetadata;
using camdev34::fuzz::kVendorOps;
using camdev34::fuzz::kVendorTag;

// Caps one run; the loop in LLVMFuzzerTestOneInput also stops as soon as the input bytes run out.
constexpr size_t kMaxSteps = 48;
// Serves two limits: the largest value count drawn for one entry, and the entry count above which
// stepOnContainer stops appending the container to itself.
constexpr size_t kMaxValues = 40;

// Tags the steps choose from: each type, a few tags of one type, a vendor tag.
constexpr uint32_t kTags[] = {
    ANDROID_CONTROL_AE_AVAILABLE_MODES,
    ANDROID_CONTROL_AF_AVAILABLE_MODES,
    ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS,
    ANDROID_REQUEST_AVAILABLE_RESULT_KEYS,
    ANDROID_COLOR_CORRECTION_GAINS,
    ANDROID_SENSOR_EXPOSURE_TIME,
    ANDROID_JPEG_GPS_COORDINATES,
    ANDROID_COLOR_CORRECTION_TRANSFORM,
    kVendorTag,
};

// Callers pass calls that change state as the condition, such as the delete and sort steps, so the
// argument has to be evaluated in every build; an assert() compiled out under NDEBUG would drop
// those calls.
void require(bool condition) {
    if (!condition) {
        abort();
    }
}

// Owns a copy of the values, so it stays usable after the buffer it was read from is changed or
// freed. The length of bytes is the type's size times count, without the padding the buffer may
// add.
struct ModelEntry {
    uint32_t tag;
    uint8_t type;
    size_t count;
    std::vector<uint8_t> bytes;
};
using Model = std::vector<ModelEntry>;

// Bytes the entry takes in the data area, not its raw length: values of up to 4 bytes live inside
// the entry and take 0, longer ones round up to a multiple of 8. So 3 bytes take 0 and 12 bytes
// take 16.
size_t roomOf(const ModelEntry& e) {
    return calculate_camera_metadata_entry_data_size(e.type, e.count);
}

ModelEntry readEntry(const camera_metadata_t* m, size_t index) {
    camera_metadata_ro_entry_t e{};
    require(get_camera_metadata_ro_entry(m, index, &e) == 0);
    // count is in values, not bytes: three int32 values give 12 bytes.
    const size_t bytes = camera_metadata_type_size[e.type] * e.count;
    return {e.tag, e.type, e.count, std::vector<uint8_t>(e.data.u8, e.data.u8 + bytes)};
}

// Compares raw bytes rather than numbers, because fuzzed floats and doubles can be NaN, which
// would not equal itself.
bool sameEntry(const ModelEntry& a, const ModelEntry& b) {
    return a.tag == b.tag && a.type == b.type && a.count == b.count && a.bytes == b.bytes;
}

// The buffer holds exactly the model's entries, in order, and validates at its size.
void check(const camera_metadata_t* m, const Model& model) {
    const size_t size = get_camera_metadata_size(m);
    require(validate_camera_metadata_structure(m, &size) == 0);
    require(validate_camera_metadata_structure(m, nullptr) == 0);
    // Comes before the loop so that each index read there exists in the buffer.
    require(get_camera_metadata_entry_count(m) == model.size());
    size_t data = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        require(sameEntry(readEntry(m, i), model[i]));
        data += roomOf(model[i]);
    }
    // The data count has to be the sum of the rounded sizes, so an update or delete that left a
    // gap in the data area would show up here.
    require(get_camera_metadata_data_count(m) == data);
    // find answers the first entry with the tag.
    for (uint32_t tag : kTags) {
        camera_metadata_ro_entry_t e{};
        const auto first = std::find_if(model.begin(), model.end(),
                                        [tag](const ModelEntry& x) { return x.tag == tag; });
        const int res = find_camera_metadata_ro_entry(m, tag, &e);
        // Checks both directions: a tag in the model must be found, and a tag not in it must not
        // be.
        require((res == 0) == (first != model.end()));
        if (res == 0) {
            // Reads the entry again through e.index, so the index that find reports is tested too.
            // Tags can repeat, since the add and append steps do not look for an existing one.
            require(sameEntry(readEntry(m, e.index), *first));
        }
    }
}

ModelEntry fuzzEntry(FuzzedDataProvider& in) {
    ModelEntry e{};
    e.tag = in.PickValueInArray(kTags);
    // The type follows from the tag, so a generated entry always suits its tag. For kVendorTag
    // this needs the vendor ops installed by LLVMFuzzerInitialize.
    e.type = static_cast<uint8_t>(get_camera_metadata_tag_type(e.tag));
    e.count = in.ConsumeIntegralInRange<size_t>(0, kMaxValues);
    e.bytes = in.ConsumeBytes<uint8_t>(camera_metadata_type_size[e.type] * e.count);
    // ConsumeBytes returns fewer bytes when the input runs short; the zero fill keeps the length
    // in step with count, which the library trusts when it reads the values.
    e.bytes.resize(camera_metadata_type_size[e.type] * e.count);
    return e;
}

// The subtraction is unsigned and relies on the count never exceeding the capacity; check()
// validates the buffer between steps.
size_t freeEntries(const camera_metadata_t* m) {
    return get_camera_metadata_entry_capacity(m) - get_camera_metadata_entry_count(m);
}
size_t freeData(const camera_metadata_t* m) {
    return get_camera_metadata_data_capacity(m) - get_camera_metadata_data_count(m);
}

// The starting buffer: the fuzz blob when it validates (copied with room to spare), else empty.
camera_metadata_t* startingBuffer(FuzzedDataProvider& in, Model& model) {
    const size_t extraEntries = in.ConsumeIntegralInRange<size_t>(0, 16);
    // Small enough that running out is common: one entry of 40 doubles takes 320 bytes, so two of
    // them exceed 512.
    const size_t extraData = in.ConsumeIntegralInRange<size_t>(0, 512);
    // Words of 64 bits give the blob the alignment a metadata header needs. The length rounds up
    // to whole words: a draw of 9 gives (9 + 7) / 8 = 2 words, 16 bytes.
    std::vector<uint64_t> blob((in.ConsumeIntegralInRange<size_t>(0, 1024) + 7) / 8);
    const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(blob.size() * 8);
    if (!bytes.empty()) {
        memcpy(blob.data(), bytes.data(), bytes.size());
    }
    // Counts the bytes really consumed, which may be fewer than the blob holds, so validation is
    // not told that the zero tail is input.
    const size_t blobSize = bytes.size();
    const camera_metadata_t* src = reinterpret_cast<const camera_metadata_t*>(blob.data());
    const bool usable = blobSize != 0 && validate_camera_metadata_structure(src, &blobSize) == 0;
    // Sized from the counts in use, not the blob's own capacities, so the append below must
    // succeed and the spare room is exactly the two extras.
    camera_metadata_t* m =
        allocate_camera_metadata(extraEntries + (usable ? get_camera_metadata_entry_count(src) : 0),
                                 extraData + (usable ? get_camera_metadata_data_count(src) : 0));
    require(m != nullptr);
    if (usable) {
        require(append_camera_metadata(m, src) == 0);
        for (size_t i = 0; i < get_camera_metadata_entry_count(m); ++i) {
            model.push_back(readEntry(m, i));
        }
    }
    return m;
}

// m is a reference because the grow step frees the buffer and puts another in its place. When an
// operation is expected to fail, the model stays as it was, so the caller's check() also proves
// that the failure changed nothing.
void stepOnBuffer(FuzzedDataProvider& in, camera_metadata_t*& m, Model& model) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: {  // add
            const ModelEntry e = fuzzEntry(in);
            // Worked out before the call, which uses up the room. With 8 data bytes free, 5 byte
            // values fit (room 8) but 9 do not (room 16).
            const bool fits = freeEntries(m) > 0 && roomOf(e) <= freeData(m);
            const int res = add_camera_metadata_entry(m, e.tag, e.bytes.data(), e.count);
            require((res == 0) == fits);
            if (fits) {
                model.push_back(e);
            }
            break;
        }
        case 1: {  // update in place, larger or smaller
            if (model.empty()) {
                break;
            }
            const size_t index = in.ConsumeIntegralInRange<size_t>(0, model.size() - 1);
            ModelEntry e = model[index];
            e.count = in.ConsumeIntegralInRange<size_t>(0, kMaxValues);
            e.bytes = in.ConsumeBytes<uint8_t>(camera_metadata_type_size[e.type] * e.count);
            e.bytes.resize(camera_metadata_type_size[e.type] * e.count);
            const size_t oldRoom = roomOf(model[index]);
            // Only the growth needs free room: going from 16 to 40 takes 24 more. The first
            // comparison also keeps the unsigned subtraction from wrapping when the entry shrinks.
            const bool fits = roomOf(e) <= oldRoom || roomOf(e) - oldRoom <= freeData(m);
            const int res =
                update_camera_metadata_entry(m, index, e.bytes.data(), e.count, nullptr);
            require((res == 0) == fits);
            if (fits) {
                model[index] = e;
            }
            break;
        }
        case 2: {  // delete
            if (model.empty()) {
                break;
            }
            const size_t index = in.ConsumeIntegralInRange<size_t>(0, model.size() - 1);
            require(delete_camera_metadata_entry(m, index) == 0);
            // Later entries move down by one and keep their order, as check() compares by index.
            model.erase(model.begin() + static_cast<long>(index));
            break;
        }
        case 3:  // sort: stable, by tag
            require(sort_camera_metadata(m) == 0);
            std::stable_sort(
                model.begin(), model.end(),
                [](const ModelEntry& a, const ModelEntry& b) { return a.tag < b.tag; });
            break;
        case 4: {  // append a clone of itself
            camera_metadata_t* clone = clone_camera_metadata(m);
            require(clone != nullptr);
            // Needs room for everything a second time: 3 entries fit into 4 free slots, but the
            // next append needs 6 with 1 left. An empty buffer always fits, as 0 >= 0.
            const bool fits =
                freeEntries(m) >= model.size() && freeData(m) >= get_camera_metadata_data_count(m);
            require((append_camera_metadata(m, clone) == 0) == fits);
            if (fits) {
                // A vector cannot insert a range of its own elements, so the model is copied
                // first.
                const Model copy = model;
                model.insert(model.end(), copy.begin(), copy.end());
            }
            free_camera_metadata(clone);
            break;
        }
        case 5: {  // clone, and grow into a larger buffer
            camera_metadata_t* clone = clone_camera_metadata(m);
            require(clone != nullptr);
            check(clone, model);
            // Capacity comes from what is in use plus the draws, not from the old capacity, so the
            // new buffer can have less spare room than m had, even none.
            camera_metadata_t* larger = allocate_camera_metadata(
                model.size() + in.ConsumeIntegralInRange<size_t>(0, 8),
                get_camera_metadata_data_count(m) + in.ConsumeIntegralInRange<size_t>(0, 256));
            require(larger != nullptr && append_camera_metadata(larger, clone) == 0);
            free_camera_metadata(clone);
            // Freed only once the entries are in the new buffer; m must then point to it, because
            // the caller goes on using it and frees it at the end.
            free_camera_metadata(m);
            m = larger;
            break;
        }
        case 6: {  // copy into exactly enough room, and into too little
            const size_t compact = get_camera_metadata_compact_size(m);
            const size_t missing = in.ConsumeIntegralInRange<size_t>(0, 16);
            // Always at least compact bytes, and aligned: 100 gives 13 words, 104 bytes. The copy
            // lives in this vector, so it is not freed separately.
            std::vector<uint64_t> room(compact / 8 + 1);
            const size_t offered = missing < compact ? compact - missing : 0;
            camera_metadata_t* copy = copy_camera_metadata(room.data(), offered, m);
            // A single missing byte has to make the copy fail.
            require((copy != nullptr) == (missing == 0));
            if (copy != nullptr) {
                check(copy, model);
            }
            break;
        }
        default: {  // validation with the true size and with a wrong one
            const size_t size = get_camera_metadata_size(m);
            require(validate_camera_metadata_structure(m, &size) == 0);
            // Drawing from 1 to size keeps the result between 0 and size - 1, without wrapping.
            const size_t less = size - in.ConsumeIntegralInRange<size_t>(1, size);
            require(validate_camera_metadata_structure(m, &less) != 0);
            // Only the claimed size grows, not the allocation, so validation must go by the size
            // in the header and read nothing past it.
            const size_t more = size + in.ConsumeIntegralInRange<size_t>(0, 64);
            require(validate_camera_metadata_structure(m, &more) == 0);
            break;
        }
    }
}

// The container: updates replace the first entry of a tag, erase removes it.
void stepOnContainer(FuzzedDataProvider& in, CameraMetadata& c, Model& model) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: {  // typed update through the entry form, which types by the entry
            const ModelEntry e = fuzzEntry(in);
            camera_metadata_ro_entry_t entry{};
            entry.tag = e.tag;
            entry.type = e.type;
            entry.count = e.count;
            entry.data.u8 = e.bytes.data();
            // There is no room to predict here, unlike in stepOnBuffer: the container must find it
            // itself, so each well-typed update has to succeed.
            require(c.update(entry) == OK);
            const auto first = std::find_if(model.begin(), model.end(),
                                            [&](const ModelEntry& x) { return x.tag == e.tag; });
            // A replaced entry keeps its position and a new tag goes to the end, which the ordered
            // comparison in check() relies on.
            if (first != model.end()) {
                *first = e;
            } else {
                model.push_back(e);
            }
            break;
        }
        case 1: {  // an update of the wrong type changes nothing
            const uint32_t tag = in.PickValueInArray(kTags);
            const uint8_t u8 = 1;
            const double d = 1;
            // Picks a value type that cannot match: a double for byte tags, a byte for all others.
            const android::status_t res = get_camera_metadata_tag_type(tag) == TYPE_BYTE
                                              ? c.update(tag, &d, 1)
                                              : c.update(tag, &u8, 1);
            require(res != OK);
            break;
        }
        case 2: {  // erase
            const uint32_t tag = in.PickValueInArray(kTags);
            // Erasing a tag that is not there must also return OK.
            require(c.erase(tag) == OK);
            const auto first = std::find_if(model.begin(), model.end(),
                                            [&](const ModelEntry& x) { return x.tag == tag; });
            if (first != model.end()) {
                model.erase(first);
            }
            break;
        }
        case 3: {  // append a copy of itself (the container grows as needed)
            // At 40 entries the append still runs and gives 80; from 41 on it is skipped.
            if (c.entryCount() > kMaxValues) {
                break;  // each append doubles the entries: keep the runs small
            }
            const CameraMetadata copy(c);
            const android::status_t res = c.append(copy);
            // A failed append is accepted only when there was nothing to append.
            require(res == OK || copy.entryCount() == 0);
            if (res == OK) {
                const Model before = model;
                model.insert(model.end(), before.begin(), before.end());
            }
            break;
        }
        default:
            // Only an Empty container (no buffer at all) has nothing to sort.
            if (c.sort() == OK) {
                std::stable_sort(
                    model.begin(), model.end(),
                    [](const ModelEntry& a, const ModelEntry& b) { return a.tag < b.tag; });
            } else {
                require(c.entryCount() == 0);
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Must happen before the first input, since the type of kVendorTag is looked up through these
    // ops.
    set_camera_metadata_vendor_ops(&kVendorOps);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Model model;
    camera_metadata_t* m = startingBuffer(in, model);
    check(m, model);
    CameraMetadata container;
    // The buffer and the container are independent, each with its own model, and a step touches
    // only one pair.
    Model containerModel;
    for (size_t step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
        if (in.ConsumeBool()) {
            stepOnBuffer(in, m, model);
            check(m, model);
        } else {
            stepOnContainer(in, container, containerModel);
            // Locking gives direct access to the container's buffer for check(). It has to be
            // unlocked with the same pointer before the next step, as a locked container refuses
            // changes.
            const camera_metadata_t* held = container.getAndLock();
            require(container.entryCount() == containerModel.size());
            // Null means the container has no buffer yet; the count comparison above is then the
            // whole check.
            if (held != nullptr) {
                check(held, containerModel);
            }
            require(container.unlock(held) == OK);
        }
    }
    // Frees whichever buffer m ended up with, as a grow step may have replaced the first one.
    free_camera_metadata(m);
    return 0;
}
