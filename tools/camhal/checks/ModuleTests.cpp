// SPDX-License-Identifier: Apache-2.0
// The Module family of the conformance suite: the module record, its camera count, the
// information of each camera, its vendor tags and its torches, as a provider reads them.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "helper/module/legacy_camera_hal.h"
#include "helper/vendortags/VendorTagDescriptor.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/checks/Suite.h"

namespace camhal {
namespace {

using android::sp;
using android::hardware::camera::common::helper::CameraModule;
using android::hardware::camera::common::helper::VendorTagDescriptor;

// Bounds past which a count the module gives is taken for a lie and not followed.
constexpr int kMaxCameras = 64;
// Inclusive bound of 1,048,576 tags. readOpsTags checks get_tag_count's answer against it before
// sizing an array from that answer, so an absurd count is reported instead of allocated.
constexpr int kMaxVendorTags = 1 << 20;
// Counts characters without the terminator: a text of exactly 256 characters still passes, one of
// 257 does not.
constexpr size_t kMaxTextLength = 256;
// 64 MiB, inclusive. It caps the copy that characteristicsProblem allocates on the strength of a
// size field the module wrote.
constexpr size_t kMaxCharacteristicsBytes = size_t{64} << 20;
// Slots beyond the announced count that get_all_tags must leave alone.
constexpr size_t kGuardSlots = 64;

std::string cameraText(int id) {
    return "camera " + std::to_string(id);
}

/**
 * Reads memory the module points at without trusting the pointer: the bytes pass through a pipe,
 * so the kernel does the reading and an address the module made up answers EFAULT instead of
 * faulting in the test.
 */
class UntrustedMemory {
public:
    UntrustedMemory() {
        // O_NONBLOCK keeps a write to a full pipe or a read from an empty one from hanging the
        // test; it answers an error instead. When no pipe can be had, both descriptors become -1,
        // which copyChunk and the destructor check for.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            fds[0] = fds[1] = -1;
        }
        const long size = sysconf(_SC_PAGESIZE);
        // Must not be 0, because copy() takes addresses modulo the page size.
        page = size > 0 ? static_cast<size_t>(size) : 4096;
    }
    ~UntrustedMemory() {
        for (int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    // The object owns its two descriptors; a copy would close the same ones a second time.
    UntrustedMemory(const UntrustedMemory&) = delete;
    UntrustedMemory& operator=(const UntrustedMemory&) = delete;

    /** Copies size bytes from source to target; false when any of them cannot be read. */
    bool copy(const void* source, void* target, size_t size) {
        auto from = reinterpret_cast<uintptr_t>(source);
        auto* to = static_cast<uint8_t*>(target);
        // The first chunk runs only to the end of the page the source starts in, and later ones
        // start on a page boundary. With 4096-byte pages, 48 bytes from 0x1ff0 go as 16 bytes up
        // to 0x2000 and then 32 bytes from there. A size of 0 answers true without looking at
        // source. On failure, target may already hold the chunks that came before.
        while (size > 0) {
            // One page at a time: a page is readable as a whole or not at all.
            const size_t chunk = std::min(size, page - from % page);
            if (!copyChunk(reinterpret_cast<const void*>(from), to, chunk)) {
                return false;
            }
            from += chunk;
            to += chunk;
            size -= chunk;
        }
        return true;
    }

    /** The NUL-terminated text at source; false when it is unreadable or runs past limit. */
    bool text(const char* source, size_t limit, std::string* out) {
        // The loop below runs while out holds at most limit characters, so it reads up to limit +
        // 1 bytes. With a limit of 256, a terminator in the 257th byte is still found, while a
        // 257th character ends the loop and the answer is false. On failure out keeps the
        // characters read so far, so callers go by the result first.
        out->clear();
        // A byte at a time: nothing past the terminator is touched, not even on its page.
        for (const char* at = source; out->size() <= limit; ++at) {
            char c = 0;
            if (!copyChunk(at, &c, 1)) {
                return false;
            }
            if (c == '\0') {
                return true;
            }
            out->push_back(c);
        }
        return false;
    }

private:
    // Writes size bytes from the doubtful address into the pipe and reads them back into the
    // tool's own buffer. The pipe is empty before and after each call, which is what lets one
    // object serve many copies in a row. Callers pass at most one page.
    bool copyChunk(const void* from, void* to, size_t size) {
        if (fds[1] < 0) {
            return false;
        }
        const ssize_t written = write(fds[1], from, size);
        // A short write means the readable bytes ran out inside the chunk. What did go in has to
        // come out again, or the next copyChunk would read these stale bytes as the start of its
        // own data.
        if (written > 0 && static_cast<size_t>(written) != size) {
            // A fault part way: throw away what went in.
            std::vector<uint8_t> drain(static_cast<size_t>(written));
            (void)!read(fds[0], drain.data(), drain.size());
            return false;
        }
        // Nothing entered the pipe here (an unreadable first byte answers -1), so there is nothing
        // to drain.
        if (written <= 0) {
            return false;
        }
        return read(fds[0], to, size) == static_cast<ssize_t>(size);
    }

    // Read end first, write end second, as pipe2 fills them; both are -1 when there is no pipe.
    int fds[2];
    size_t page;
};

// The module record itself, found again through the shared object the provider loaded.
const camera_module_t* moduleRecord(const sp<CameraModule>& module) {
    // Null comes back in three cases: no module, a module without a shared object handle, or a
    // shared object that does not export the symbol. Callers check for it before using the record.
    // The record lives in the shared object, so nobody frees it.
    void* dso = module != nullptr ? module->getDso() : nullptr;
    if (dso == nullptr) {
        return nullptr;
    }
    return static_cast<const camera_module_t*>(dlsym(dso, HAL_MODULE_INFO_SYM_AS_STR));
}

// Looks at the raw record, not at the wrapper. Only a missing record ends the check early; after
// that each entry is judged on its own, so that one run names everything that is wrong.
void checkMandatoryEntries(TestContext& test) {
    const sp<CameraModule>& module = test.provider().module();
    const std::string path = test.provider().path();
    const camera_module_t* record = moduleRecord(module);
    if (record == nullptr) {
        test.fail(path + ": the module record " HAL_MODULE_INFO_SYM_AS_STR
                         " cannot be found through the loaded shared object");
        return;
    }
    if (record->common.tag != HARDWARE_MODULE_TAG) {
        test.fail(path + ": the module record's tag is " + hexText(record->common.tag) +
                  ", not HARDWARE_MODULE_TAG " + hexText(HARDWARE_MODULE_TAG));
    }
    if (record->get_number_of_cameras == nullptr) {
        test.fail(path + ": the module record's get_number_of_cameras is null");
    }
    if (record->get_camera_info == nullptr) {
        test.fail(path + ": the module record's get_camera_info is null");
    }
    // methods is tested before open because reading open goes through it; a null table is worded
    // as its own failure.
    if (record->common.methods == nullptr) {
        test.fail(path + ": the module record's common.methods is null, so it has no open");
    } else if (record->common.methods->open == nullptr) {
        test.fail(path + ": the module record's common.methods->open is null");
    }
}

void checkCameraCount(TestContext& test) {
    const sp<CameraModule>& module = test.provider().module();
    const int count = module->getNumberOfCameras();
    if (count < 1 || count > kMaxCameras) {
        test.fail("get_number_of_cameras answers " + std::to_string(count) +
                  "; a module has 1 to " + std::to_string(kMaxCameras) + " cameras");
    }
    // The second call is made even when the first answer was out of range, so a module can fail
    // for both reasons. For example, 0 followed by 2 gives two failures.
    const int again = module->getNumberOfCameras();
    if (again != count) {
        test.fail("get_number_of_cameras answers " + std::to_string(count) + ", then " +
                  std::to_string(again) + " on the next call: the count of fixed cameras changed");
    }
}

// A conflicting device names a public camera by its decimal id.
bool namesCamera(const std::string& name, int count) {
    // The checks come before atoi because it would read an empty name or plain letters as 0, a
    // valid camera. Six digits at most keep the value (up to 999999) well inside an int. With a
    // count of 2, "1" names a camera, while "2", "-1" and "" do not.
    if (name.empty() || name.size() > 6 ||
        name.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    return std::atoi(name.c_str()) < count;
}

// Reads the list in two steps, first the array of pointers and then the text behind each one, both
// through UntrustedMemory since either may be a bad address. count is the number the module itself
// answered, not the capped number of cameras that checkCameraInfo visits.
void checkConflictingDevices(TestContext& test, int id, const camera_info_t& info, int count) {
    const std::string camera = cameraText(id);
    const size_t length = info.conflicting_devices_length;
    // A length of 0 means no conflicts, whatever the pointer holds; the pointer matters only once
    // entries are announced.
    if (length == 0) {
        return;
    }
    if (info.conflicting_devices == nullptr) {
        test.fail(camera + ": conflicting_devices_length is " + std::to_string(length) +
                  " but conflicting_devices is null");
        return;
    }
    // Checked before the length sizes a vector or is multiplied by the pointer size: 64 entries
    // are read, 65 are not.
    if (length > static_cast<size_t>(kMaxCameras)) {
        test.fail(camera + ": conflicting_devices_length is " + std::to_string(length) +
                  ", more than the " + std::to_string(kMaxCameras) +
                  " cameras a module can have; the list is not read");
        return;
    }
    UntrustedMemory memory;
    std::vector<char*> names(length);
    if (!memory.copy(info.conflicting_devices, names.data(), length * sizeof(char*))) {
        test.fail(camera + ": conflicting_devices does not hold the " + std::to_string(length) +
                  " readable entries conflicting_devices_length announces");
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        const std::string entry = camera + ": conflicting_devices[" + std::to_string(i) + "]";
        // A bad entry is reported and passed over, so that the entries after it are still judged.
        if (names[i] == nullptr) {
            test.fail(entry + " is null");
            continue;
        }
        std::string name;
        if (!memory.text(names[i], kMaxTextLength, &name)) {
            test.fail(entry + " is not a readable text of at most " +
                      std::to_string(kMaxTextLength) + " characters");
            continue;
        }
        if (!namesCamera(name, count)) {
            test.fail(entry + " is '" + name +
                      "', which is not a camera of the module (it lists 0 to " +
                      std::to_string(count - 1) + ")");
        }
    }
}

// The module's own characteristics buffer, copied out through memory and validated there: the
// module may hand over any pointer. Empty when it is well formed; otherwise what is wrong.
std::string characteristicsProblem(UntrustedMemory& memory, const camera_metadata_t* chars) {
    if (chars == nullptr) {
        return "static_camera_characteristics is null";
    }
    // The size of a buffer with no entries and no data, which is the least any metadata buffer can
    // have. That much is copied first, because only the header says how long the whole is.
    const size_t headerSize = calculate_camera_metadata_size(0, 0);
    // Held in 64-bit words so that the copy is aligned for the metadata structure, which a byte
    // vector would not promise. The division rounds up: 13 bytes would take 2 words, 16 bytes also
    // 2.
    std::vector<uint64_t> header((headerSize + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (!memory.copy(chars, header.data(), headerSize)) {
        return "static_camera_characteristics points to unreadable memory";
    }
    const size_t size =
        get_camera_metadata_size(reinterpret_cast<const camera_metadata_t*>(header.data()));
    // Must come before the second copy is allocated, as the size is just a number read from the
    // module's memory. Anything smaller than the header could not even hold the field it was read
    // from.
    if (size < headerSize || size > kMaxCharacteristicsBytes) {
        return "static_camera_characteristics claims " + std::to_string(size) +
               " bytes, not a buffer size of " + std::to_string(headerSize) + " to " +
               std::to_string(kMaxCharacteristicsBytes);
    }
    std::vector<uint64_t> copy((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (!memory.copy(chars, copy.data(), size)) {
        return "static_camera_characteristics claims " + std::to_string(size) +
               " bytes but not all of them can be read";
    }
    // Validation runs on the copy, so that offsets and counts are followed in the tool's own
    // memory. size tells the validator how long the copy really is, to hold the buffer's own
    // claims against.
    const int res = validate_camera_metadata_structure(
        reinterpret_cast<camera_metadata_t*>(copy.data()), &size);
    if (res != 0) {
        return "static_camera_characteristics is malformed (validate_camera_metadata_structure "
               "answers " +
               std::to_string(res) + ")";
    }
    return "";
}

void checkCameraInfo(TestContext& test) {
    const sp<CameraModule>& module = test.provider().module();
    // The module's own answers, not the wrapper's completed copy: that one stands in an empty
    // buffer for absent characteristics.
    const camera_module_t* record = moduleRecord(module);
    // get_camera_info is called straight through the record below, so a null entry has to be
    // caught here.
    if (record == nullptr || record->get_camera_info == nullptr) {
        test.fail(test.provider().path() +
                  ": the module record or its get_camera_info cannot be "
                  "found through the loaded shared object");
        return;
    }
    const int count = module->getNumberOfCameras();
    // A skip rather than a failure, because checkCameraCount already fails a module with fewer
    // than one camera.
    if (count < 1) {
        test.skip("the module lists no camera (get_number_of_cameras answers " +
                  std::to_string(count) + ")");
        return;
    }
    // Modules before API 2.0 have only version 1.0 devices, whatever they report.
    const bool legacyModule = module->getModuleApiVersion() < CAMERA_MODULE_API_VERSION_2_0;
    UntrustedMemory memory;
    // A count past the bound is Module.CameraCount's failure; the cameras within it are still
    // worth describing.
    const int checked = std::min(count, kMaxCameras);
    for (int id = 0; id < checked; ++id) {
        const std::string camera = cameraText(id);
        // Cleared for each camera, so that a field the module does not fill cannot show the
        // previous camera's value.
        camera_info_t info = {};
        const int status = record->get_camera_info(id, &info);
        // After a refusal nothing in info is judged; the loop goes on with the next camera.
        if (status != 0) {
            test.fail(camera + ": get_camera_info answered " + std::to_string(status));
            continue;
        }
        if (info.facing != CAMERA_FACING_BACK && info.facing != CAMERA_FACING_FRONT &&
            info.facing != CAMERA_FACING_EXTERNAL) {
            test.fail(camera + ": facing is " + std::to_string(info.facing) +
                      ", not back (0), front (1) or external (2)");
        }
        if (info.orientation != 0 && info.orientation != 90 && info.orientation != 180 &&
            info.orientation != 270) {
            test.fail(camera + ": orientation is " + std::to_string(info.orientation) +
                      ", not 0, 90, 180 or 270");
        }
        const uint32_t version = legacyModule ? CAMERA_DEVICE_API_VERSION_1_0 : info.device_version;
        // The major version is in the bits above the low eight, the minor version in the low
        // eight. 0x302 passes; 0x301 fails the first test; 0x400 passes the first but has major 4,
        // so it fails the second. For a module below API 2.0 the version is always taken as 1.0,
        // which fails here too.
        if (version < CAMERA_DEVICE_API_VERSION_3_2 || (version >> 8) != 3) {
            test.fail(camera + ": device_version is " + hexText(version) +
                      (legacyModule ? " (the module's API is below 2.0)" : "") +
                      ", not a camera3 device of API 3.2 or later (0x302 to 0x3ff)");
        }
        if (info.resource_cost < 0 || info.resource_cost > 100) {
            test.fail(camera + ": resource_cost is " + std::to_string(info.resource_cost) +
                      ", not 0 to 100");
        }
        // Gets the full count, not checked: with 70 cameras listed, a conflict naming camera 69 is
        // a valid name even though only cameras 0 to 63 are visited.
        checkConflictingDevices(test, id, info, count);
        const std::string problem =
            characteristicsProblem(memory, info.static_camera_characteristics);
        if (!problem.empty()) {
            test.fail(camera + ": " + problem);
        }
    }
}

// One vendor tag as the module's queries describe it.
struct OpsTag {
    std::string section;
    std::string name;
    // -1 is outside the valid types, so a description whose type was never filled in cannot pass
    // for a byte tag (0).
    int type = -1;
};

// The five queries of a vendor_tag_ops table, named for the failure that misses one.
const char* missingQuery(const vendor_tag_ops_t& ops) {
    // Answers the first null query in this order, or null when all five are set, so a table with
    // several gaps is reported by one name only.
    if (ops.get_tag_count == nullptr) {
        return "get_tag_count";
    }
    if (ops.get_all_tags == nullptr) {
        return "get_all_tags";
    }
    if (ops.get_section_name == nullptr) {
        return "get_section_name";
    }
    if (ops.get_tag_name == nullptr) {
        return "get_tag_name";
    }
    if (ops.get_tag_type == nullptr) {
        return "get_tag_type";
    }
    return nullptr;
}

// Tells an empty table, which means no vendor tags, from one with gaps, which is a failure.
// readOpsTags has to ask this before missingQuery, which would otherwise report the empty table as
// lacking get_tag_count.
bool noQuery(const vendor_tag_ops_t& ops) {
    return ops.get_tag_count == nullptr && ops.get_all_tags == nullptr &&
           ops.get_section_name == nullptr && ops.get_tag_name == nullptr &&
           ops.get_tag_type == nullptr;
}

// The tags the module's queries list, each described by them; false after fail() when the list
// itself cannot be had. *skipped says the module has none.
bool readOpsTags(TestContext& test, std::map<uint32_t, OpsTag>* tags, bool* skipped) {
    const sp<CameraModule>& module = test.provider().module();
    *skipped = false;
    if (!module->isVendorTagDefined()) {
        test.skip("the module has no get_vendor_tag_ops, so no vendor tags");
        *skipped = true;
        return false;
    }
    // Zeroed first, so that any query the module leaves alone reads as null in the two checks that
    // follow.
    vendor_tag_ops_t ops = {};
    module->getVendorTagOps(&ops);
    if (noQuery(ops)) {
        test.skip("get_vendor_tag_ops fills in no query, so the module has no vendor tags");
        *skipped = true;
        return false;
    }
    if (const char* missing = missingQuery(ops)) {
        test.fail(std::string("get_vendor_tag_ops leaves ") + missing + " null");
        return false;
    }
    const int count = ops.get_tag_count(&ops);
    if (count == 0) {
        test.skip("get_tag_count answers 0: the module has no vendor tags");
        *skipped = true;
        return false;
    }
    if (count < 0 || count > kMaxVendorTags) {
        test.fail("get_tag_count answers " + std::to_string(count) + ", not a count of 0 to " +
                  std::to_string(kMaxVendorTags) + " tags; the list is not read");
        return false;
    }
    const size_t size = static_cast<size_t>(count);
    // Unwritten slots read 0, which is no vendor tag; guard slots show a list longer than the
    // count.
    std::vector<uint32_t> array(size + kGuardSlots, 0);
    // The call is given no length, so the array is the only place an overrun can show. With a
    // count of 3 the array has 67 slots; a module that writes 5 tags leaves something in slot 3,
    // which the loop below reports.
    ops.get_all_tags(&ops, array.data());
    for (size_t i = size; i < array.size(); ++i) {
        if (array[i] != 0) {
            test.fail("get_all_tags writes more than the " + std::to_string(count) +
                      " tags get_tag_count announces (slot " + std::to_string(i) + " holds " +
                      hexText(array[i]) + ")");
            // One overrun is one mistake, so only the first guard slot found written is named.
            break;
        }
    }
    // A run of unwritten slots at the end is one mistake: a list shorter than the count.
    size_t filled = size;
    // Only the trailing run is cut. With a count of 4 and the slots 0x80000000, 0, 0x80000002, 0,
    // filled ends at 3; the zero in the middle stays in the list and is reported below as under
    // the vendor range.
    while (filled > 0 && array[filled - 1] == 0) {
        --filled;
    }
    if (filled < size) {
        test.fail("get_all_tags fills " + std::to_string(filled) + " of the " +
                  std::to_string(count) + " tags get_tag_count announces (the last " +
                  std::to_string(size - filled) + " slots stay unwritten)");
    }
    UntrustedMemory memory;
    for (size_t i = 0; i < filled; ++i) {
        const uint32_t tag = array[i];
        const std::string where =
            "vendor tag " + hexText(tag) + " (entry " + std::to_string(i) + " of get_all_tags)";
        // Such a tag is not put to the other queries and does not enter the map, so
        // checkVendorTags does not compare it either.
        if (tag < VENDOR_SECTION_START) {
            test.fail(where + " is below the vendor range starting at " +
                      hexText(VENDOR_SECTION_START));
            continue;
        }
        // The first entry's description stands; a repeat is reported and not queried again.
        if (tags->count(tag) > 0) {
            test.fail(where + " is listed more than once");
            continue;
        }
        OpsTag described;
        const char* section = ops.get_section_name(&ops, tag);
        if (section == nullptr) {
            // The order matters: null is told apart first, then an unreadable or overlong text,
            // and only a text that was read is judged for being empty.
            test.fail(where + ": get_section_name answers null");
        } else if (!memory.text(section, kMaxTextLength, &described.section)) {
            test.fail(where + ": get_section_name answers no readable text of at most " +
                      std::to_string(kMaxTextLength) + " characters");
        } else if (described.section.empty()) {
            test.fail(where + ": get_section_name answers an empty section");
        }
        const char* name = ops.get_tag_name(&ops, tag);
        if (name == nullptr) {
            test.fail(where + ": get_tag_name answers null");
        } else if (!memory.text(name, kMaxTextLength, &described.name)) {
            test.fail(where + ": get_tag_name answers no readable text of at most " +
                      std::to_string(kMaxTextLength) + " characters");
        } else if (described.name.empty()) {
            test.fail(where + ": get_tag_name answers an empty name");
        }
        described.type = ops.get_tag_type(&ops, tag);
        if (described.type < TYPE_BYTE || described.type >= NUM_TYPES) {
            test.fail(where + ": get_tag_type answers " + std::to_string(described.type) +
                      ", not a type of 0 (byte) to 5 (rational)");
        }
        // Kept even when part of its description failed, so that the tag still counts as listed
        // when checkVendorTags compares it with the registered descriptor.
        tags->emplace(tag, described);
    }
    return true;
}

void checkVendorTags(TestContext& test) {
    std::map<uint32_t, OpsTag> tags;
    bool skipped = false;
    // An empty map with a true answer means that no listed entry was usable. Those failures are
    // already recorded, so nothing is left to compare.
    if (!readOpsTags(test, &tags, &skipped) || tags.empty()) {
        return;
    }
    sp<VendorTagDescriptor> descriptor = VendorTagDescriptor::getGlobalVendorTagDescriptor();
    if (descriptor == nullptr) {
        test.fail("the module has " + std::to_string(tags.size()) +
                  " vendor tags but no vendor tag descriptor is registered");
        return;
    }
    const int count = descriptor->getTagCount();
    // A count of 0 or less gives an empty array; a negative int converted straight to size_t would
    // ask for an enormous one.
    std::vector<uint32_t> registered(count > 0 ? static_cast<size_t>(count) : 0);
    descriptor->getTagArray(registered.data());
    const std::set<uint32_t> known(registered.begin(), registered.end());
    // The two loops compare in both directions. If the module lists A and B and the descriptor
    // holds B and C, this loop reports C, the next one reports A, and only B has its section, name
    // and type compared.
    for (uint32_t tag : known) {
        if (tags.count(tag) == 0) {
            test.fail("vendor tag " + hexText(tag) +
                      " is in the registered descriptor but not in get_all_tags' list");
        }
    }
    for (const auto& [tag, described] : tags) {
        const std::string where = "vendor tag " + hexText(tag);
        if (known.count(tag) == 0) {
            test.fail(where + " is in get_all_tags' list but not in the registered descriptor");
            continue;
        }
        const char* section = descriptor->getSectionName(tag);
        const char* name = descriptor->getTagName(tag);
        const int type = descriptor->getTagType(tag);
        // Null is tested first because comparing a std::string with a null pointer is undefined. A
        // descriptor without a section therefore counts as a mismatch and is printed as (none).
        if (section == nullptr || described.section != section) {
            test.fail(where + ": the registered descriptor names its section '" +
                      (section != nullptr ? section : "(none)") + "', get_section_name '" +
                      described.section + "'");
        }
        if (name == nullptr || described.name != name) {
            test.fail(where + ": the registered descriptor names it '" +
                      (name != nullptr ? name : "(none)") + "', get_tag_name '" + described.name +
                      "'");
        }
        if (type != described.type) {
            test.fail(where + ": the registered descriptor gives type " + std::to_string(type) +
                      ", get_tag_type " + std::to_string(described.type));
        }
    }
}

// Runs once per camera and works from what the wrapper hands out, both for the characteristics and
// for the torch calls. The torch is tried only when the camera advertises a flash unit; the
// earlier exits are skips where the camera makes no such claim and failures where its data is
// missing or malformed.
void checkTorch(TestContext& test) {
    const std::string camera = "camera " + test.cameraId();
    const camera_metadata_t* chars = test.characteristics();
    if (chars == nullptr) {
        test.fail(camera + ": the module wrapper has no characteristics for it");
        return;
    }
    // Has to precede the lookup below, which follows the buffer's own counts and offsets. No
    // expected size is given, so the buffer is checked against its own header alone.
    if (int res = validate_camera_metadata_structure(chars, nullptr); res != 0) {
        test.fail(camera +
                  ": its characteristics are malformed "
                  "(validate_camera_metadata_structure answers " +
                  std::to_string(res) + ")");
        return;
    }
    camera_metadata_ro_entry_t flash = {};
    if (find_camera_metadata_ro_entry(chars, ANDROID_FLASH_INFO_AVAILABLE, &flash) != 0) {
        test.skip(camera + " does not list android.flash.info.available");
        return;
    }
    // Type and count are settled before data.u8[0] is read, because data is a union whose valid
    // member depends on the type, and an entry with no values has no first byte.
    if (flash.type != TYPE_BYTE || flash.count != 1) {
        test.fail(camera + ": android.flash.info.available holds " + std::to_string(flash.count) +
                  " values of type " + std::to_string(flash.type) + ", not one byte");
        return;
    }
    if (flash.data.u8[0] != ANDROID_FLASH_INFO_AVAILABLE_TRUE) {
        test.skip(camera + " advertises no flash unit (android.flash.info.available is " +
                  std::to_string(flash.data.u8[0]) + ")");
        return;
    }
    const sp<CameraModule>& module = test.provider().module();
    // Both answers are kept and judged only after both calls, so a failure to switch on does not
    // stop the switch off. Each call can then fail on its own.
    const int on = module->setTorchMode(test.cameraId().c_str(), true);
    // Switched off whatever the first call said, so that the torch is not left on.
    const int off = module->setTorchMode(test.cameraId().c_str(), false);
    // Added to either failure, to tell a module that lacks the entry from one that has it and
    // refused.
    const std::string why =
        module->isSetTorchModeSupported() ? "" : " (the module has no set_torch_mode)";
    if (on != 0) {
        test.fail(camera + ": set_torch_mode(on) answered " + std::to_string(on) + why +
                  " although android.flash.info.available is TRUE");
    }
    if (off != 0) {
        test.fail(camera + ": set_torch_mode(off) answered " + std::to_string(off) + why +
                  " although android.flash.info.available is TRUE");
    }
}

}  // namespace

// Lists the family for the suite: each row pairs a check with what it ensures and a sample of the
// failure it words. The limits in these texts are written out by hand (64 cameras, API 3.2, types
// 0 to 5), so a change to kMaxCameras or to a check needs the same change here.
std::vector<TestCase> moduleTests() {
    // No test of the family drives a session; only the torch test runs per camera.
    auto test = [](const char* name, const char* ensures, const char* catches, bool perCamera,
                   void (*body)(TestContext&)) {
        return TestCase{"Module", name, ensures, catches, perCamera, {}, body};
    };
    return {
        test("MandatoryEntries",
             "the module record is a hardware module with get_number_of_cameras, "
             "get_camera_info and common.methods->open set (a module lacking one is "
             "refused at load, so this passes on every module that loads)",
             "the module record's get_camera_info is null", false, checkMandatoryEntries),
        test("CameraCount", "get_number_of_cameras answers 1 to 64, and the same on a second call",
             "get_number_of_cameras answers 0; a module has 1 to 64 cameras", false,
             checkCameraCount),
        test("CameraInfoValid",
             "every camera's information reads: facing back, front or external, "
             "orientation 0/90/180/270, a camera3 device version of 3.2 or later, "
             "resource cost 0 to 100, well-formed characteristics, and conflicting "
             "devices that are readable and name cameras of the module (at most 64)",
             "camera 1: conflicting_devices_length is 2 but conflicting_devices is null", false,
             checkCameraInfo),
        test("VendorTagsConsistent",
             "every vendor tag get_vendor_tag_ops lists (count and list agreeing, each "
             "tag once, in the vendor range) has a section, a name and a type of 0 to 5, "
             "and the registered descriptor describes the same tags the same way; "
             "skipped for a module without vendor tags",
             "vendor tag 0x80000002 (entry 2 of get_all_tags): get_tag_name answers null", false,
             checkVendorTags),
        test("TorchWhereFlash",
             "a camera whose android.flash.info.available is TRUE switches its torch on "
             "and off (set_torch_mode answers 0 both times, through the module wrapper); "
             "skipped for a camera without a flash unit",
             "camera 1: set_torch_mode(on) answered -38 (the module has no "
             "set_torch_mode) although android.flash.info.available is TRUE",
             true, checkTorch),
    };
}

}  // namespace camhal
