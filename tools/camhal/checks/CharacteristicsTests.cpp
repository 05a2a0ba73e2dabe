// SPDX-License-Identifier: Apache-2.0
// The Characteristics family of the conformance suite: the static characteristics of each
// camera as the module wrapper completes them, which is what the framework reads. The family's
// tests share their readers of stream and key entries, so they live together.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "helper/module/legacy_camera_hal.h"
#include "tools/camhal/checks/SessionSteps.h"
#include "tools/camhal/checks/Suite.h"

namespace camhal {
namespace {

// "camera 0: android.request.partialResultCount (0xc000a)", the start of most details.
std::string at(TestContext& test, uint32_t tag) {
    return "camera " + test.cameraId() + ": " + tagText(tag);
}

// The range check comes before the index because the type byte is read from the module's metadata
// and may lie past the end of the name table; such a type prints as its number, so 200 gives "type
// 200".
std::string typeText(uint8_t type) {
    return type < NUM_TYPES ? camera_metadata_type_names[type] : "type " + std::to_string(type);
}

// The map is static, so it is built on the first call and only read afterwards. A format without a
// name is cast to unsigned first, so that a negative value prints as its 32-bit pattern.
std::string formatText(int32_t format) {
    static const std::map<int32_t, const char*> kNames = {
        {HAL_PIXEL_FORMAT_RAW16, "RAW16"},
        {HAL_PIXEL_FORMAT_BLOB, "BLOB"},
        {HAL_PIXEL_FORMAT_IMPLEMENTATION_DEFINED, "IMPLEMENTATION_DEFINED"},
        {HAL_PIXEL_FORMAT_YCbCr_420_888, "YCbCr_420_888"},
        {HAL_PIXEL_FORMAT_RAW_OPAQUE, "RAW_OPAQUE"},
        {HAL_PIXEL_FORMAT_RAW10, "RAW10"},
        {HAL_PIXEL_FORMAT_RAW12, "RAW12"}};
    auto found = kNames.find(format);
    return found != kNames.end() ? found->second
                                 : "format " + hexText(static_cast<uint32_t>(format));
}

std::string sizeText(int32_t format, int32_t width, int32_t height) {
    return formatText(format) + " " + std::to_string(width) + "x" + std::to_string(height);
}

// The entry is cleared before the lookup, so after a miss the caller holds a count of 0 and no
// stale data from an earlier use of the same variable. checkRawKeys, for one, passes one variable
// to two lookups.
bool findEntry(const camera_metadata_t* chars, uint32_t tag, camera_metadata_ro_entry_t* entry) {
    *entry = {};
    return find_camera_metadata_ro_entry(chars, tag, entry) == 0;
}

// True when the entry holds values of the type; otherwise fail() says what it holds.
bool expectType(TestContext& test, const camera_metadata_ro_entry_t& entry, uint8_t type) {
    // The failure text takes its tag from the entry, so call this only after findEntry has
    // succeeded; a cleared entry would report tag 0.
    if (entry.type == type) {
        return true;
    }
    test.fail(at(test, entry.tag) + " holds " + typeText(entry.type) + " values, not " +
              typeText(type));
    return false;
}

// The keys an int32 key list names (none when it is absent or of another type).
std::set<uint32_t> keyList(const camera_metadata_t* chars, uint32_t tag) {
    camera_metadata_ro_entry_t entry;
    std::set<uint32_t> keys;
    // An absent list and a list of the wrong type both come back as an empty set, without a
    // failure. A caller that must tell them apart looks the entry up itself first, as
    // checkKeysListed does.
    if (findEntry(chars, tag, &entry) && entry.type == TYPE_INT32) {
        for (size_t i = 0; i < entry.count; ++i) {
            // Tags are unsigned but the list stores them as int32, so a tag with the top bit set
            // is held as a negative number; the cast restores it. 0x80000000 is stored as
            // -2147483648, for example. The set also folds duplicates silently.
            keys.insert(static_cast<uint32_t>(entry.data.i32[i]));
        }
    }
    return keys;
}

// One complete (format, width, height, direction or value) group of four of a stream entry.
struct StreamGroup {
    int32_t format;
    int32_t width;
    int32_t height;
    // The fourth value is a direction in the stream configurations and a duration in nanoseconds
    // in the two duration entries. It is 64 bits wide so that one struct serves both.
    int64_t value;
};

// The complete groups of four of an int32 or int64 stream entry (none when absent).
std::vector<StreamGroup> streamGroups(const camera_metadata_t* chars, uint32_t tag) {
    std::vector<StreamGroup> groups;
    camera_metadata_ro_entry_t entry;
    if (!findEntry(chars, tag, &entry)) {
        return groups;
    }
    // A trailing partial group is left out: with 10 values the groups start at 0 and 4, and values
    // 8 and 9 are ignored. Adding to i, rather than subtracting 4 from count, keeps the unsigned
    // arithmetic from wrapping when there are fewer than four values. checkStreamEntryShape
    // reports the leftover.
    for (size_t i = 0; i + 4 <= entry.count; i += 4) {
        if (entry.type == TYPE_INT32) {
            const int32_t* v = entry.data.i32 + i;
            groups.push_back({v[0], v[1], v[2], v[3]});
        } else if (entry.type == TYPE_INT64) {
            const int64_t* v = entry.data.i64 + i;
            // Format and size are narrowed to int32 so that a triple from a duration entry
            // compares directly with one from the stream configurations, which checkDurations
            // relies on.
            groups.push_back({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                              static_cast<int32_t>(v[2]), v[3]});
        }
    }
    return groups;
}

// The distinct output (format, width, height) triples of the stream configurations, in order.
std::vector<std::tuple<int32_t, int32_t, int32_t>> outputConfigurations(
    const camera_metadata_t* chars) {
    // A vector with a linear search, not a set, keeps the order in which the camera advertises its
    // outputs, and failures then come out in that order. Input configurations are dropped, and a
    // repeated output is kept once, so it is reported once.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> outputs;
    for (const StreamGroup& group :
         streamGroups(chars, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS)) {
        auto output = std::make_tuple(group.format, group.width, group.height);
        if (group.value == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT &&
            std::find(outputs.begin(), outputs.end(), output) == outputs.end()) {
            outputs.push_back(output);
        }
    }
    return outputs;
}

// The comparison runs both ways: first from the list to the metadata, for keys that are named but
// absent, then over every entry in the metadata, for keys that are present but not named.
void checkKeysListed(TestContext& test) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    const std::string list = tagText(ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS);
    camera_metadata_ro_entry_t keys;
    // An absent or mistyped list ends the check here. Going on with the empty set keyList would
    // return would report every entry of the camera as unlisted and bury the real cause.
    if (!findEntry(chars, ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS, &keys)) {
        test.fail(camera + ": " + list + " is absent");
        return;
    }
    if (!expectType(test, keys, TYPE_INT32)) {
        return;
    }
    const std::set<uint32_t> listed =
        keyList(chars, ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS);
    for (uint32_t tag : listed) {
        camera_metadata_ro_entry_t entry;
        if (tag != ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS &&
            !findEntry(chars, tag, &entry)) {
            test.fail(at(test, tag) + " is listed in " + list + " but absent");
        }
    }
    const size_t count = get_camera_metadata_entry_count(chars);
    for (size_t i = 0; i < count; ++i) {
        camera_metadata_ro_entry_t entry = {};
        // Entries are read by index here, not by tag, because the aim is to find tags the list
        // does not know about.
        if (get_camera_metadata_ro_entry(chars, i, &entry) != 0) {
            test.fail(camera + ": entry " + std::to_string(i) + " of " + std::to_string(count) +
                      " cannot be read");
            // The entry holds no valid tag after a failed read, so it is not compared with the
            // list; the remaining entries still are.
            continue;
        }
        // The list may leave itself out.
        if (entry.tag != ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS &&
            listed.count(entry.tag) == 0) {
            test.fail(at(test, entry.tag) + " is present but not listed in " + list);
        }
    }
}

// A single integer of any integer type; false after fail() when the entry is not one.
bool singleInteger(TestContext& test, const camera_metadata_ro_entry_t& entry, int64_t* value) {
    // The count is tested before any value is read, so element 0 exists in each case below. The
    // type then decides which member of the data union may be read; float, double and rational
    // values fall through to the failure. On false, the caller's value is left untouched.
    if (entry.count == 1) {
        switch (entry.type) {
            case TYPE_BYTE:
                *value = entry.data.u8[0];
                return true;
            case TYPE_INT32:
                *value = entry.data.i32[0];
                return true;
            case TYPE_INT64:
                *value = entry.data.i64[0];
                return true;
            default:
                break;
        }
    }
    test.fail(at(test, entry.tag) + " holds " + std::to_string(entry.count) + " " +
              typeText(entry.type) + " values, not one integer");
    return false;
}

// The entry under tag is one integer of 1 or more; absent, it fails unless absence means one.
void checkAtLeastOne(TestContext& test, uint32_t tag, bool absentMeansOne) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return;
    }
    camera_metadata_ro_entry_t entry;
    if (!findEntry(chars, tag, &entry)) {
        if (!absentMeansOne) {
            test.fail(at(test, tag) + " is absent");
        }
        // Absence ends the check in both cases; the flag only decides whether it is also a
        // failure.
        return;
    }
    int64_t value = 0;
    // The value is compared only when singleInteger succeeded. Otherwise it has already reported
    // the entry, and the initial 0 would add a second, misleading failure.
    if (singleInteger(test, entry, &value) && value < 1) {
        test.fail(at(test, tag) + " is " + std::to_string(value) + ", not 1 or more");
    }
}

void checkPartialResultCount(TestContext& test) {
    // True because an absent partial result count stands for 1, so only a count that is present
    // can fail.
    checkAtLeastOne(test, ANDROID_REQUEST_PARTIAL_RESULT_COUNT, true);
}

void checkPipelineDepth(TestContext& test) {
    // False because the pipeline depth has no default: a camera without the key fails.
    checkAtLeastOne(test, ANDROID_REQUEST_PIPELINE_MAX_DEPTH, false);
}

// The shape of one stream entry: whole groups of four, positive sizes; the configurations also
// name a direction.
void checkStreamEntryShape(TestContext& test, const camera_metadata_t* chars, uint32_t tag,
                           uint8_t type) {
    const std::string where = at(test, tag);
    camera_metadata_ro_entry_t entry;
    if (!findEntry(chars, tag, &entry)) {
        // Only the configurations must be present at this point. Whether a duration entry may be
        // absent depends on which outputs the camera advertises, and checkDurations decides that.
        if (tag == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS) {
            test.fail(where + " is absent: the camera advertises no stream");
        }
        return;
    }
    if (!expectType(test, entry, type)) {
        return;
    }
    // No return is needed after this failure: 0 is a multiple of four and yields no groups, so an
    // empty entry is reported exactly once.
    if (entry.count == 0 && tag == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS) {
        test.fail(where + " is empty: the camera advertises no stream");
    }
    // The check goes on after this, so the complete groups are still examined. An entry of 10
    // values gives this failure plus any found in its first two groups.
    if (entry.count % 4 != 0) {
        test.fail(where + " holds " + std::to_string(entry.count) +
                  " values, not whole groups of four");
    }
    // The type was confirmed above, so an empty result here can only mean fewer than four values,
    // not an entry streamGroups could not read.
    const std::vector<StreamGroup> groups = streamGroups(chars, tag);
    for (size_t i = 0; i < groups.size(); ++i) {
        const StreamGroup& g = groups[i];
        const std::string group = where + " group " + std::to_string(i) + " (" +
                                  sizeText(g.format, g.width, g.height) + ")";
        if (g.width <= 0 || g.height <= 0) {
            test.fail(group + " has a size that is not positive");
        }
        // In the duration entries the fourth value is a time, not a direction, so it is left alone
        // here and compared with its lower limit in checkDurations.
        if (tag == ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS &&
            g.value != ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_OUTPUT &&
            g.value != ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS_INPUT) {
            test.fail(group + " has direction " + std::to_string(g.value) +
                      ", not output (0) or input (1)");
        }
    }
}

void checkStreamConfigurationsWellFormed(TestContext& test) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return;
    }
    // The configurations are int32 while both duration entries are int64, since they carry
    // nanoseconds. Each call reports on its own, so a fault in one entry does not hide faults in
    // the others.
    checkStreamEntryShape(test, chars, ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS, TYPE_INT32);
    checkStreamEntryShape(test, chars, ANDROID_SCALER_AVAILABLE_MIN_FRAME_DURATIONS, TYPE_INT64);
    checkStreamEntryShape(test, chars, ANDROID_SCALER_AVAILABLE_STALL_DURATIONS, TYPE_INT64);
}

// Every output configuration the filter keeps has a duration in the entry under tag, and the
// duration is at least least; skipped when no configuration is kept.
void checkDurations(TestContext& test, uint32_t tag, int64_t least, bool (*keep)(int32_t format),
                    const std::string& kept) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    std::vector<std::tuple<int32_t, int32_t, int32_t>> outputs;
    for (const auto& output : outputConfigurations(chars)) {
        // The filter is a plain function pointer, so the lambdas passed for it cannot capture
        // anything; whatever they test must come from the format alone.
        if (keep(std::get<0>(output))) {
            outputs.push_back(output);
        }
    }
    // This comes before the lookup of the duration entry, so a camera that has no output needing a
    // duration is skipped and not failed for lacking the key.
    if (outputs.empty()) {
        test.skip(camera + " advertises no " + kept + " in " +
                  tagText(ANDROID_SCALER_AVAILABLE_STREAM_CONFIGURATIONS));
        return;
    }
    camera_metadata_ro_entry_t entry;
    if (!findEntry(chars, tag, &entry)) {
        test.fail(at(test, tag) + " is absent, though the camera advertises " +
                  std::to_string(outputs.size()) + " " + kept + "(s)");
        return;
    }
    if (!expectType(test, entry, TYPE_INT64)) {
        return;
    }
    // Durations are indexed by the full triple, so a duration given for the right size under
    // another format does not count.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int64_t> durations;
    for (const StreamGroup& g : streamGroups(chars, tag)) {
        // emplace keeps the first value for a triple and ignores later ones, so if an output is
        // listed with 33333333 ns and then again with 0 ns, the first is the one compared.
        durations.emplace(std::make_tuple(g.format, g.width, g.height), g.value);
    }
    for (const auto& output : outputs) {
        const std::string stream =
            sizeText(std::get<0>(output), std::get<1>(output), std::get<2>(output));
        // The search runs from outputs to durations only; a duration for a stream the camera does
        // not advertise goes unreported.
        auto found = durations.find(output);
        if (found == durations.end()) {
            test.fail(camera + ": output " + stream + " has no entry in " + tagText(tag));
        } else if (found->second < least) {
            test.fail(camera + ": output " + stream + " has " + std::to_string(found->second) +
                      " ns in " + tagText(tag) + ", not " + std::to_string(least) + " ns or more");
        }
    }
}

void checkMinFrameDurations(TestContext& test) {
    // The limit of 1 makes a minimum frame duration of 0 ns a failure, and the filter keeps every
    // format.
    checkDurations(
        test, ANDROID_SCALER_AVAILABLE_MIN_FRAME_DURATIONS, 1, [](int32_t) { return true; },
        "output configuration");
}

void checkBlobStallDurations(TestContext& test) {
    // A stall of 0 ns is a valid answer here, so the limit is 0 and only a negative value or a
    // missing entry fails. Formats other than BLOB are not held to having a stall duration.
    checkDurations(
        test, ANDROID_SCALER_AVAILABLE_STALL_DURATIONS, 0,
        [](int32_t format) { return format == HAL_PIXEL_FORMAT_BLOB; }, "BLOB output");
}

// A public camera id of the module, or a physical-only one, as the provider takes them.
bool decimalId(const std::string& text, int* id) {
    // At most six digits means the largest result is 999999, well inside the range of int, so atoi
    // cannot overflow. Signs and spaces are refused because they are not digits. On false, id is
    // left unchanged.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *id = std::atoi(text.c_str());
    return true;
}

// The work has two stages: the byte entry is split into ids, then each id's characteristics are
// fetched and validated. Faults in the list do not stop the second stage, so one run reports as
// much as it can.
void checkLogicalCamera(TestContext& test) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    if (!hasCapability(chars, ANDROID_REQUEST_AVAILABLE_CAPABILITIES_LOGICAL_MULTI_CAMERA)) {
        test.skip(camera + " is not a logical multi-camera (no LOGICAL_MULTI_CAMERA capability)");
        return;
    }
    const std::string list = tagText(ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS);
    camera_metadata_ro_entry_t entry;
    if (!findEntry(chars, ANDROID_LOGICAL_MULTI_CAMERA_PHYSICAL_IDS, &entry)) {
        test.fail(camera + " is a logical multi-camera but " + list + " is absent");
        return;
    }
    if (!expectType(test, entry, TYPE_BYTE)) {
        return;
    }
    std::vector<std::string> ids;
    std::string piece;
    for (size_t i = 0; i < entry.count; ++i) {
        const char c = static_cast<char>(entry.data.u8[i]);
        // Ids are stored as text, each closed by a NUL. The bytes '2', NUL, '3', NUL collect "2"
        // and then "3", and each NUL moves the collected piece into ids.
        if (c != '\0') {
            piece += c;
            continue;
        }
        // An empty piece, as two NULs in a row produce, is passed over. A repeated id is reported
        // but not added, so the count below is of distinct ids: "2" given twice leaves one id and
        // fails that test as well.
        if (!piece.empty() && std::find(ids.begin(), ids.end(), piece) != ids.end()) {
            test.fail(camera + ": " + list + " names physical camera '" + piece + "' twice");
        } else if (!piece.empty()) {
            ids.push_back(piece);
        }
        piece.clear();
    }
    // Text left over after the loop never met its NUL. It is not added to ids, so '2', NUL, '3'
    // leaves only "2" and also falls short of two cameras.
    if (!piece.empty()) {
        test.fail(camera + ": " + list + " ends in '" + piece +
                  "' without a NUL, so that id is lost to the framework");
    }
    if (ids.size() < 2) {
        test.fail(camera + ": " + list + " names " + std::to_string(ids.size()) +
                  " physical camera(s); a logical multi-camera has at least two");
    }
    const int count = test.provider().cameraCount();
    for (const std::string& id : ids) {
        const std::string physical = camera + ": physical camera '" + id + "'";
        // The logical camera's own id is not looked up further; a fetch would only return the
        // characteristics already being examined.
        if (id == test.cameraId()) {
            test.fail(physical + " is the logical camera itself");
            continue;
        }
        int number = 0;
        // The number is needed to tell public cameras from physical-only ones, so an id that does
        // not parse cannot be fetched by either route.
        if (!decimalId(id, &number)) {
            test.fail(physical +
                      " is not a decimal camera id, so its characteristics cannot be "
                      "fetched through the module");
            continue;
        }
        // A physical camera may also be a public one; the others are reached only through
        // get_physical_camera_info.
        const bool isPublic = number < count;
        const camera_metadata_t* physicalChars = nullptr;
        if (isPublic) {
            camera_info_t info = {};
            // Public ids run from 0 to count - 1. With a count of 2, id "1" is fetched here and id
            // "3" through physicalCharacteristics below.
            if (const int status = test.provider().cameraInfo(id, &info); status != 0) {
                const std::string answered = "get_camera_info answered " + std::to_string(status);
                test.fail(physical + ": its characteristics cannot be fetched (" + answered + ")");
                continue;
            }
            // The call can succeed and still leave this pointer null, because info starts out
            // zeroed; the shared null check below covers that as well as a failed physical lookup.
            physicalChars = info.static_camera_characteristics;
        } else {
            physicalChars = test.provider().physicalCharacteristics(id);
        }
        // Null is handled first because the validator reads through the pointer. It gets no
        // expected size, so it judges the buffer by its own recorded layout.
        if (physicalChars == nullptr) {
            test.fail(physical + ": its characteristics cannot be fetched (" +
                      (isPublic ? "get_camera_info gives none"
                                : "get_physical_camera_info fails or gives none") +
                      ")");
        } else if (int res = validate_camera_metadata_structure(physicalChars, nullptr); res != 0) {
            test.fail(physical +
                      ": its characteristics are malformed "
                      "(validate_camera_metadata_structure answers " +
                      std::to_string(res) + ")");
        }
    }
}

// The checks of one derived key: present, of its type, not empty, listed as a characteristics
// key; every value at most highest (when highest is not negative). False when the values cannot
// be looked at further.
bool checkDerivedKey(TestContext& test, const camera_metadata_t* chars, uint32_t tag, uint8_t type,
                     int64_t highest, const std::string& why, camera_metadata_ro_entry_t* entry) {
    const std::string where = at(test, tag);
    if (!findEntry(chars, tag, entry)) {
        test.fail(where + " is absent; " + why);
        return false;
    }
    // An unlisted key is reported without returning, since its values can still be read and
    // checked. If the key list itself is absent or mistyped, keyList is empty and every derived
    // key that is present fails here.
    if (!keyList(chars, ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS).count(tag)) {
        test.fail(where + " is not listed in " +
                  tagText(ANDROID_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS));
    }
    // The type and the count must both hold before a caller may index the data, which is what a
    // true result promises: values of the given type, and at least one of them.
    if (!expectType(test, *entry, type)) {
        return false;
    }
    if (entry->count == 0) {
        test.fail(where + " is empty");
        return false;
    }
    // The limit applies to byte keys only, because u8 is the member read here. Callers with int32
    // keys pass -1 to switch it off and check the values themselves.
    for (size_t i = 0; highest >= 0 && type == TYPE_BYTE && i < entry->count; ++i) {
        if (entry->data.u8[i] > highest) {
            test.fail(where + " holds " + std::to_string(entry->data.u8[i]) + ", not 0 to " +
                      std::to_string(highest));
        }
    }
    // Out-of-range values have been reported but do not make this false: the data is still
    // readable, so the caller can go on to test its shape.
    return true;
}

void checkLockKey(TestContext& test, const camera_metadata_t* chars, uint32_t tag,
                  const std::string& why) {
    camera_metadata_ro_entry_t entry;
    // A limit of 1 admits only 0 and 1. Absent and empty entries were already reported with a
    // false result, so a count other than one means two or more here.
    if (checkDerivedKey(test, chars, tag, TYPE_BYTE, 1, why, &entry) && entry.count != 1) {
        test.fail(at(test, tag) + " holds " + std::to_string(entry.count) + " values, not one");
    }
}

// One pass over the outputs decides which keys apply: RAW_OPAQUE sizes call for the opaque raw
// size key, while a raw output of any of the four formats calls for the boost range.
void checkRawKeys(TestContext& test, const camera_metadata_t* chars, const std::string& why) {
    bool raw = false;
    std::vector<std::pair<int32_t, int32_t>> opaqueSizes;
    for (const auto& [format, width, height] : outputConfigurations(chars)) {
        if (format == HAL_PIXEL_FORMAT_RAW_OPAQUE) {
            opaqueSizes.emplace_back(width, height);
        }
        raw = raw || format == HAL_PIXEL_FORMAT_RAW_OPAQUE || format == HAL_PIXEL_FORMAT_RAW16 ||
              format == HAL_PIXEL_FORMAT_RAW10 || format == HAL_PIXEL_FORMAT_RAW12;
    }
    camera_metadata_ro_entry_t entry;
    // The test for opaque sizes must come first: it keeps checkDerivedKey from failing a camera
    // without RAW_OPAQUE outputs for a key it does not need.
    if (!opaqueSizes.empty() &&
        checkDerivedKey(test, chars, ANDROID_SENSOR_OPAQUE_RAW_SIZE, TYPE_INT32, -1,
                        why + " with RAW_OPAQUE outputs", &entry)) {
        if (entry.count % 3 != 0) {
            test.fail(at(test, entry.tag) + " holds " + std::to_string(entry.count) +
                      " values, not whole (width, height, bytes) triples");
        }
        for (const auto& [width, height] : opaqueSizes) {
            bool found = false;
            // Only whole triples are read, and the search stops at the first match. The byte size
            // must be positive to match, so for a 4000x3000 output the triple (4000, 3000, 0) is
            // passed over and a later one may still satisfy it.
            for (size_t i = 0; i + 3 <= entry.count && !found; i += 3) {
                found = entry.data.i32[i] == width && entry.data.i32[i + 1] == height &&
                        entry.data.i32[i + 2] > 0;
            }
            if (!found) {
                test.fail(at(test, entry.tag) + " gives no positive size for " +
                          sizeText(HAL_PIXEL_FORMAT_RAW_OPAQUE, width, height));
            }
        }
    }
    // The entry variable is reused, so from here on it describes the boost range and no longer the
    // opaque sizes. Without raw outputs the lookup is not made at all.
    if (!raw || !checkDerivedKey(test, chars, ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE,
                                 TYPE_INT32, -1, why + " with raw outputs", &entry)) {
        return;
    }
    // The count is settled before either value is read. Then (100, 3200) and (100, 100) pass,
    // while (0, 100) fails for its minimum and (200, 100) for its order.
    if (entry.count != 2) {
        test.fail(at(test, entry.tag) + " holds " + std::to_string(entry.count) +
                  " values, not a (min, max) range");
    } else if (entry.data.i32[0] <= 0 || entry.data.i32[0] > entry.data.i32[1]) {
        test.fail(at(test, entry.tag) + " is (" + std::to_string(entry.data.i32[0]) + ", " +
                  std::to_string(entry.data.i32[1]) +
                  "), not a range of positive values with min <= max");
    }
    // A range is of use to the framework only if the boost can be set in requests and read back in
    // results, so the control key must appear in both lists.
    for (uint32_t list :
         {ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, ANDROID_REQUEST_AVAILABLE_RESULT_KEYS}) {
        if (!keyList(chars, list).count(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST)) {
            test.fail(at(test, ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST) + " is not listed in " +
                      tagText(list) + ", though the camera gives " +
                      tagText(ANDROID_CONTROL_POST_RAW_SENSITIVITY_BOOST_RANGE));
        }
    }
}

void checkHighSpeedBatches(TestContext& test, const camera_metadata_t* chars) {
    camera_metadata_ro_entry_t entry;
    // Absence is accepted without a failure, as not every camera offers high-speed video; only an
    // entry that is present has its shape and batch sizes checked.
    if (!findEntry(chars, ANDROID_CONTROL_AVAILABLE_HIGH_SPEED_VIDEO_CONFIGURATIONS, &entry) ||
        !expectType(test, entry, TYPE_INT32)) {
        return;
    }
    const std::string where = at(test, entry.tag);
    if (entry.count % 5 != 0) {
        test.fail(where + " holds " + std::to_string(entry.count) +
                  " values, not whole (width, height, fps min, fps max, batch) groups of five");
    }
    // Whole groups are checked even when values are left over: 12 values are reported above, and
    // the groups starting at 0 and 5 are still read. The batch size is the fifth value, at offset
    // 4.
    for (size_t i = 0; i + 5 <= entry.count; i += 5) {
        if (entry.data.i32[i + 4] < 1) {
            test.fail(where + " group " + std::to_string(i / 5) + " has batch size " +
                      std::to_string(entry.data.i32[i + 4]) + ", not 1 or more");
        }
    }
}

void checkDerivedKeys(TestContext& test) {
    const camera_metadata_t* chars = usableCharacteristics(test);
    if (chars == nullptr) {
        return;
    }
    const std::string camera = "camera " + test.cameraId();
    int id = 0;
    camera_info_t info = {};
    // The module takes a numeric id, so the text is parsed first, and the short circuit keeps an
    // unparsed id from being passed on.
    if (!decimalId(test.cameraId(), &id) ||
        test.provider().module()->getCameraInfo(id, &info) != 0) {
        test.fail(camera + ": its device version cannot be read (get_camera_info fails)");
        return;
    }
    const uint32_t version = info.device_version;
    // This must precede the key checks, which would otherwise fail an older device for keys nobody
    // provides.
    if (version < CAMERA_DEVICE_API_VERSION_3_0) {
        test.skip(camera + " is of device API " + hexText(version) +
                  ", not a camera3 device: nothing is derived for it (Module.CameraInfoValid "
                  "reports the version)");
        return;
    }
    // The version keeps its major number above the low byte and its minor number in it, so 0x303
    // gives 3 and 3, printed as "API 3.3".
    const std::string api =
        "API " + std::to_string(version >> 8) + "." + std::to_string(version & 0xff);
    const std::string derived = "the module wrapper derives it for devices before ";
    const std::string own = "a device of " + api + " lists it itself";

    // Every device gives these to the framework: derived before 3.3, the device's own after.
    const bool before33 = version < CAMERA_DEVICE_API_VERSION_3_3;
    // This text is only the reason added when a key is absent; the control keys are required
    // either way.
    const std::string controlWhy = before33 ? derived + "3.3" : own;
    checkLockKey(test, chars, ANDROID_CONTROL_AE_LOCK_AVAILABLE, controlWhy);
    checkLockKey(test, chars, ANDROID_CONTROL_AWB_LOCK_AVAILABLE, controlWhy);
    camera_metadata_ro_entry_t entry;
    checkDerivedKey(test, chars, ANDROID_CONTROL_AVAILABLE_MODES, TYPE_BYTE,
                    ANDROID_CONTROL_MODE_OFF_KEEP_STATE, controlWhy, &entry);
    // Newer devices are not held to these keys, so a 3.3 device skips this block yet still reaches
    // the raw checks below, whose limit is 3.4. From 3.4 on, only the lock and control mode checks
    // above apply.
    if (before33) {
        checkDerivedKey(test, chars, ANDROID_SHADING_AVAILABLE_MODES, TYPE_BYTE,
                        ANDROID_SHADING_MODE_HIGH_QUALITY, controlWhy, &entry);
        checkDerivedKey(test, chars, ANDROID_STATISTICS_INFO_AVAILABLE_LENS_SHADING_MAP_MODES,
                        TYPE_BYTE, ANDROID_STATISTICS_LENS_SHADING_MAP_MODE_ON, controlWhy, &entry);
        checkHighSpeedBatches(test, chars);
    }
    if (version < CAMERA_DEVICE_API_VERSION_3_4) {
        checkRawKeys(test, chars, derived + "3.4");
    }
}

}  // namespace

// Each entry pairs a check above with its texts: what the test ensures, then an example of a
// failure it catches. The examples follow the wording the checks build, so a changed message in a
// check should be changed here too.
std::vector<TestCase> characteristicsTests() {
    // Every test of the family runs per camera and drives no session.
    auto test = [](const char* name, const char* ensures, const char* catches,
                   void (*body)(TestContext&)) {
        // The values are matched to TestCase's fields by position, so a reordering of that struct
        // has to be followed here.
        return TestCase{"Characteristics", name, ensures, catches, true, {}, body};
    };
    return {
        test("KeysListed",
             "every key android.request.availableCharacteristicsKeys names is present, "
             "and every key present is named there (the list may leave itself out)",
             "camera 0: android.lens.facing (0x80007) is present but not listed in "
             "android.request.availableCharacteristicsKeys (0xc000f)",
             checkKeysListed),
        test("PartialResultCount",
             "android.request.partialResultCount is one integer of 1 or more (absent "
             "means 1)",
             "camera 0: android.request.partialResultCount (0xc000a) is 0, not 1 or more",
             checkPartialResultCount),
        test("PipelineDepth",
             "the static pipeline depth, android.request.pipelineMaxDepth, is present "
             "and one integer of 1 or more",
             "camera 0: android.request.pipelineMaxDepth (0xc0009) is absent", checkPipelineDepth),
        test("StreamConfigurationsWellFormed",
             "the stream configurations are present and, like the minimum frame and "
             "stall durations, hold whole groups of four with positive sizes; each "
             "configuration is an output or an input",
             "camera 0: android.scaler.availableStreamConfigurations (0xd000a) holds 10 "
             "values, not whole groups of four",
             checkStreamConfigurationsWellFormed),
        test("MinFrameDurations",
             "every advertised output configuration has a positive minimum frame "
             "duration in android.scaler.availableMinFrameDurations",
             "camera 0: output YCbCr_420_888 640x480 has no entry in "
             "android.scaler.availableMinFrameDurations (0xd0006)",
             checkMinFrameDurations),
        test("BlobStallDurations",
             "every advertised BLOB (0x21) output has a stall duration of 0 or more in "
             "android.scaler.availableStallDurations; skipped without BLOB outputs",
             "camera 1: output BLOB 640x480 has no entry in "
             "android.scaler.availableStallDurations (0xd0007)",
             checkBlobStallDurations),
        test("LogicalCameraPhysicalIds",
             "a logical multi-camera names at least two distinct physical cameras, each "
             "NUL-terminated and not itself, whose characteristics can be fetched; "
             "skipped for a camera that is not logical",
             "camera 0: physical camera '3': its characteristics cannot be fetched "
             "(get_physical_camera_info fails or gives none)",
             checkLogicalCamera),
        test("DerivedKeysPresent",
             "the keys the module wrapper derives for older devices are present, valid "
             "and listed: AE/AWB lock availability and control modes on every camera "
             "(a device of API 3.3 or later lists them itself), shading and lens shading "
             "map modes and 5-value high-speed configurations before 3.3, opaque raw "
             "sizes (RAW_OPAQUE outputs) and the post-raw boost range with its request "
             "and result key (raw outputs) before 3.4; newer devices are not held to "
             "the keys only derivation adds",
             "camera 1: android.control.aeLockAvailable (0x10024) is absent; the module "
             "wrapper derives it for devices before 3.3",
             checkDerivedKeys),
    };
}

}  // namespace camhal
