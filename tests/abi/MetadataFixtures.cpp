// SPDX-License-Identifier: Apache-2.0
#include "tests/abi/MetadataFixtures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>

namespace camdev34::test::abi {
namespace {

// Lets buildFixtureBlob and cloneOf return early without leaking the library's allocation.
struct MetadataDeleter {
    void operator()(camera_metadata_t* m) const { free_camera_metadata(m); }
};
using MetadataPtr = std::unique_ptr<camera_metadata_t, MetadataDeleter>;

// The fixtures' vendor tags, in two sections.
struct VendorTag {
    uint32_t tag;
    const char* section;
    const char* name;
    // An int because vendorTagType returns it unchanged and uses -1 for an unknown tag.
    int type;
};
// The upper 16 bits of a tag choose its section and the lower 16 bits its place there: 0x80010001
// is the second tag of the second section. The constants below pick rows by position, so
// reordering the table changes which tag they name.
constexpr VendorTag kVendorTags[] = {
    {0x80000000, "com.camdev34.abi", "gain", TYPE_INT32},
    {0x80000001, "com.camdev34.abi", "curve", TYPE_FLOAT},
    {0x80010000, "com.camdev34.abi.extra", "flags", TYPE_BYTE},
    {0x80010001, "com.camdev34.abi.extra", "timestamps", TYPE_INT64},
};
constexpr uint32_t kVendorGain = kVendorTags[0].tag;
constexpr uint32_t kVendorCurve = kVendorTags[1].tag;
constexpr uint32_t kVendorFlags = kVendorTags[2].tag;
constexpr uint32_t kVendorTimestamps = kVendorTags[3].tag;

const VendorTag* findVendorTag(uint32_t tag) {
    for (const VendorTag& t : kVendorTags) {
        if (t.tag == tag) {
            return &t;
        }
    }
    return nullptr;
}

// Must equal the number of tags vendorAllTags writes, since a caller sizes its array by it.
int vendorTagCount(const vendor_tag_ops_t*) {
    return static_cast<int>(std::size(kVendorTags));
}

// Gets no array length, so the caller must provide room for vendorTagCount tags.
void vendorAllTags(const vendor_tag_ops_t*, uint32_t* tags) {
    for (const VendorTag& t : kVendorTags) {
        *tags++ = t.tag;
    }
}

const char* vendorSectionName(const vendor_tag_ops_t*, uint32_t tag) {
    const VendorTag* t = findVendorTag(tag);
    return t != nullptr ? t->section : nullptr;
}

const char* vendorTagName(const vendor_tag_ops_t*, uint32_t tag) {
    const VendorTag* t = findVendorTag(tag);
    return t != nullptr ? t->name : nullptr;
}

// Gives -1 for a tag outside the table, which is no value type, so an entry with an unregistered
// vendor tag does not pass the type comparison in buildFixtureBlob.
int vendorTagType(const vendor_tag_ops_t*, uint32_t tag) {
    const VendorTag* t = findVendorTag(tag);
    return t != nullptr ? t->type : -1;
}

// The initializers are positional and must follow the member order of vendor_tag_ops_t. It has
// static storage, so the pointer handed to the library stays valid for the whole process.
const vendor_tag_ops_t kVendorOps = {vendorTagCount, vendorAllTags, vendorSectionName,
                                     vendorTagName,  vendorTagType, {}};

// The bytes of values of one type, in this host's byte order (little-endian
// on every ABI built here, which the committed fixtures rely on).
template <typename T>
FixtureEntry entry(uint32_t tag, uint8_t type, std::initializer_list<T> values) {
    // T and type are not tied together by the compiler: the caller must pass a T as large as the
    // type's size in camera_metadata_type_size, or valueCount gives a wrong count.
    FixtureEntry e{tag, type, std::vector<uint8_t>(values.size() * sizeof(T))};
    std::memcpy(e.values.data(), values.begin(), e.values.size());
    return e;
}

// Counts values, not bytes: the three floats of the vendor curve take 12 bytes, and 12 / 4 = 3. A
// rational counts as one value of 8 bytes.
size_t valueCount(const FixtureEntry& e) {
    return e.values.size() / camera_metadata_type_size[e.type];
}

// A fixture with exactly the room its entries need.
MetadataFixture compact(std::string name, metadata_vendor_id_t vendorId,
                        std::vector<FixtureEntry> entries) {
    // Values of up to 4 bytes sit in the entry and add 0; larger ones are rounded up to a multiple
    // of 8. For "vendor_tags" the curve's 12 bytes add 16, the two timestamps add 16 and the other
    // three entries nothing, so the capacity is 32.
    size_t data = 0;
    for (const FixtureEntry& e : entries) {
        data += calculate_camera_metadata_entry_data_size(e.type, valueCount(e));
    }
    // Taken before entries is moved into the result.
    const size_t count = entries.size();
    return {std::move(name), count, data, vendorId, false, std::move(entries)};
}

// checkFixtureFiles compares files with freshly built blobs byte for byte, so a change to a value,
// an order or a capacity here also needs the committed fixture files written again.
std::vector<MetadataFixture> makeFixtures() {
    using R = camera_metadata_rational_t;
    std::vector<MetadataFixture> fixtures;
    // Each type once with values that fit in the entry and once with values
    // in the data area.
    fixtures.push_back(compact(
        "every_type", CAMERA_METADATA_INVALID_VENDOR_ID,
        {
            entry<uint8_t>(ANDROID_CONTROL_AE_MODE, TYPE_BYTE, {1}),
            entry<uint8_t>(ANDROID_CONTROL_AE_AVAILABLE_MODES, TYPE_BYTE, {0, 1, 2, 3, 4}),
            entry<int32_t>(ANDROID_SENSOR_ORIENTATION, TYPE_INT32, {270}),
            entry<int32_t>(ANDROID_REQUEST_AVAILABLE_REQUEST_KEYS, TYPE_INT32,
                           {ANDROID_CONTROL_AE_MODE, ANDROID_SENSOR_EXPOSURE_TIME, -1}),
            entry<float>(ANDROID_LENS_FOCAL_LENGTH, TYPE_FLOAT, {4.38f}),
            entry<float>(ANDROID_COLOR_CORRECTION_GAINS, TYPE_FLOAT, {1.5f, 1.0f, -0.0f, 2.25f}),
            entry<int64_t>(ANDROID_SENSOR_EXPOSURE_TIME, TYPE_INT64, {33333333}),
            entry<int64_t>(ANDROID_SENSOR_FRAME_DURATION, TYPE_INT64,
                           {INT64_MIN, int64_t{1} << 40}),
            entry<double>(ANDROID_JPEG_GPS_COORDINATES, TYPE_DOUBLE, {37.422, -122.084, 10.5}),
            entry<R>(ANDROID_CONTROL_AE_COMPENSATION_STEP, TYPE_RATIONAL, {R{1, 3}}),
            entry<R>(ANDROID_COLOR_CORRECTION_TRANSFORM, TYPE_RATIONAL,
                     {R{1, 1}, R{0, 1}, R{0, 1}, R{0, 1}, R{-7, 8}, R{0, 1}, R{0, 1}, R{0, 1},
                      R{INT32_MAX, INT32_MIN}}),
        }));
    // A vendor id above 32 bits and tags of two vendor sections.
    fixtures.push_back(
        compact("vendor_tags", 0x123456789abcdef0ull,
                {
                    entry<int32_t>(kVendorGain, TYPE_INT32, {-7}),
                    entry<float>(kVendorCurve, TYPE_FLOAT, {0.5f, 0.25f, 0.125f}),
                    entry<uint8_t>(kVendorFlags, TYPE_BYTE, {0xa5}),
                    entry<int64_t>(kVendorTimestamps, TYPE_INT64, {int64_t{1} << 40, -1}),
                    entry<uint8_t>(ANDROID_CONTROL_AE_MODE, TYPE_BYTE, {2}),
                }));
    // Room for more entries and data than it holds.
    MetadataFixture spare = compact(
        "spare_room", 42,
        {
            entry<int32_t>(ANDROID_SENSOR_ORIENTATION, TYPE_INT32, {90}),
            entry<double>(ANDROID_JPEG_GPS_COORDINATES, TYPE_DOUBLE, {1.0, 2.0, 3.0}),
            entry<uint8_t>(ANDROID_CONTROL_AE_AVAILABLE_MODES, TYPE_BYTE, {0, 1, 2, 3, 4, 5}),
        });
    // Three entries with 32 bytes of data get room for 16 entries and 512 bytes. The blob
    // therefore differs from its compact clone, which gives this fixture a clone file.
    spare.entryCapacity = 16;
    spare.dataCapacity = 512;
    fixtures.push_back(std::move(spare));
    // Added out of tag order, then sorted, with room to spare.
    MetadataFixture sorted = compact(
        "sorted", CAMERA_METADATA_INVALID_VENDOR_ID,
        {
            entry<int64_t>(ANDROID_SENSOR_EXPOSURE_TIME, TYPE_INT64, {1000000}),
            entry<int32_t>(kVendorGain, TYPE_INT32, {12}),
            entry<uint8_t>(ANDROID_CONTROL_AE_MODE, TYPE_BYTE, {3}),
            entry<double>(ANDROID_JPEG_GPS_COORDINATES, TYPE_DOUBLE, {-1.0, 0.5, 1e300}),
            entry<float>(ANDROID_COLOR_CORRECTION_GAINS, TYPE_FLOAT, {2.0f, 1.0f, 1.0f, 2.0f}),
            entry<R>(ANDROID_CONTROL_AE_COMPENSATION_STEP, TYPE_RATIONAL, {R{1, 2}}),
            entry<float>(ANDROID_LENS_FOCAL_LENGTH, TYPE_FLOAT, {3.5f}),
        });
    // Only sets what buildFixtureBlob is to do; the entries here stay in the order they are added.
    sorted.sorted = true;
    // Seven entries get room for 9, and the 56 data bytes (8 + 24 + 16 + 8) room for 80.
    sorted.entryCapacity += 2;
    sorted.dataCapacity += 24;
    fixtures.push_back(std::move(sorted));
    return fixtures;
}

// Blob bytes in memory aligned as the library needs (a byte vector's storage
// need not be).
struct AlignedBlob {
    // Rounds up to whole 64-bit words: 13 bytes need (13 + 7) / 8 = 2 words, with the last 3 bytes
    // zero. An empty blob gets no words at all, so callers must not let the library read its
    // header.
    explicit AlignedBlob(const std::vector<uint8_t>& bytes)
        : words((bytes.size() + 7) / 8), size(bytes.size()) {
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    // The pointer refers into words and is valid only as long as this object lives.
    camera_metadata_t* metadata() { return reinterpret_cast<camera_metadata_t*>(words.data()); }

    std::vector<uint64_t> words;
    size_t size;
};

// Copies the full size of the buffer, unused capacity included, so that a blob keeps its spare
// room.
std::vector<uint8_t> bytesOf(const camera_metadata_t* m) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m);
    return std::vector<uint8_t>(p, p + get_camera_metadata_size(m));
}

// An empty file reads successfully as no bytes, which checkFixtureBlob then reports as not
// validating; false means the file could not be opened or read.
bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A clone of the blob, empty when cloning fails.
std::vector<uint8_t> cloneOf(const std::vector<uint8_t>& blob) {
    // Does not validate the blob itself. Both callers do so first: writeFixtureFiles through
    // hasSpareRoom, checkFixtureBlob at its start.
    AlignedBlob aligned(blob);
    MetadataPtr clone(clone_camera_metadata(aligned.metadata()));
    return clone ? bytesOf(clone.get()) : std::vector<uint8_t>();
}

// False for a blob that does not validate (the check then says so).
bool hasSpareRoom(const std::vector<uint8_t>& blob) {
    AlignedBlob aligned(blob);
    const size_t size = blob.size();
    // The order matters: an empty blob has no header to validate, and the compact size may only be
    // computed from a structure that validated. A blob larger than its contents need has spare
    // room.
    return size != 0 && validate_camera_metadata_structure(aligned.metadata(), &size) == 0 &&
           get_camera_metadata_compact_size(aligned.metadata()) != size;
}

// The test's scratch folder removes files by this name and by that of blobFile, so a changed
// suffix must be changed there too.
std::string cloneFile(const std::string& dir, const MetadataFixture& fixture) {
    return dir + "/" + fixture.name + ".clone.bin";
}

std::string blobFile(const std::string& dir, const MetadataFixture& fixture) {
    return dir + "/" + fixture.name + ".bin";
}

// Compares the entry at index with what the fixture expects there.
void checkEntry(const camera_metadata_ro_entry_t& got, const FixtureEntry& want,
                std::ostringstream& out) {
    const size_t count = valueCount(want);
    if (got.tag != want.tag || got.type != want.type || got.count != count) {
        out << " entry " << got.index << ": tag 0x" << std::hex << got.tag << " type " << std::dec
            << int{got.type} << " count " << got.count << ", want 0x" << std::hex << want.tag
            << std::dec << " " << int{want.type} << " " << count << ";";
        // The values cannot be compared after a mismatch here: with another type or count, the
        // entry may hold fewer bytes than the comparison below would read.
        return;
    }
    // Compares bytes rather than numbers, so the -0.0f in "every_type" would not pass as 0.0f.
    if (std::memcmp(got.data.u8, want.values.data(), want.values.size()) != 0) {
        out << " entry " << got.index << " (0x" << std::hex << want.tag << std::dec
            << "): values differ;";
    }
}

}  // namespace

// Built on the first call and kept for the life of the process, so references to single fixtures
// stay valid.
const std::vector<MetadataFixture>& metadataFixtures() {
    static const std::vector<MetadataFixture> fixtures = makeFixtures();
    return fixtures;
}

// The setting is global to the library in this process. Repeating the call stores the same table
// again, so each function that needs the tags can call it.
void registerFixtureVendorTags() {
    set_camera_metadata_vendor_ops(&kVendorOps);
}

// Runs the library's own sequence of allocating, setting the vendor id, adding and, where asked,
// sorting. Any failing step gives an empty vector, which cannot be mistaken for a blob because a
// real one has at least a header.
std::vector<uint8_t> buildFixtureBlob(const MetadataFixture& fixture) {
    // Has to precede the entries: without the table the library does not know the types of the
    // vendor tags.
    registerFixtureVendorTags();
    MetadataPtr m(allocate_camera_metadata(fixture.entryCapacity, fixture.dataCapacity));
    if (!m) {
        return {};
    }
    // A fixture with the invalid id relies on a new buffer already having it, which
    // checkFixtureBlob confirms.
    if (fixture.vendorId != CAMERA_METADATA_INVALID_VENDOR_ID) {
        set_camera_metadata_vendor_id(m.get(), fixture.vendorId);
    }
    for (const FixtureEntry& e : fixture.entries) {
        // Adding an entry takes no type, only the tag, from which the library derives how many
        // bytes to copy. A fixture whose type disagrees with its tag is stopped here, before the
        // wrong number of bytes is read.
        if (get_camera_metadata_tag_type(e.tag) != e.type ||
            add_camera_metadata_entry(m.get(), e.tag, e.values.data(), valueCount(e)) != 0) {
            return {};
        }
    }
    // Sorting comes after the last addition, since it orders the entries present and marks the
    // buffer as sorted.
    if (fixture.sorted && sort_camera_metadata(m.get()) != 0) {
        return {};
    }
    return bytesOf(m.get());
}

// Gathers all differences into one text, so that a single run shows everything that is wrong. Only
// a blob that does not validate returns at once, because each later step reads through its
// structure.
std::string checkFixtureBlob(const MetadataFixture& fixture, const std::vector<uint8_t>& blob,
                             const std::vector<uint8_t>& clone) {
    std::ostringstream out;
    registerFixtureVendorTags();
    AlignedBlob aligned(blob);
    camera_metadata_t* m = aligned.metadata();
    const size_t size = blob.size();
    if (size == 0 || validate_camera_metadata_structure(m, &size) != 0) {
        return fixture.name + ": does not validate";
    }
    // Validation accepts a buffer that claims fewer bytes than it was given; comparing the sizes
    // for equality also catches bytes left over at the end.
    if (get_camera_metadata_size(m) != size ||
        get_camera_metadata_entry_capacity(m) != fixture.entryCapacity ||
        get_camera_metadata_data_capacity(m) != fixture.dataCapacity) {
        out << " sizes or capacities differ;";
    }
    if (get_camera_metadata_vendor_id(m) != fixture.vendorId) {
        out << " vendor id " << get_camera_metadata_vendor_id(m) << ";";
    }
    // A sorted copy, as the fixture keeps the order of adding. Tags compare as unsigned numbers,
    // so in "sorted" the vendor gain, 0x80000000, moves from index 1 to the last place, index 6.
    std::vector<FixtureEntry> expected = fixture.entries;
    if (fixture.sorted) {
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const FixtureEntry& a, const FixtureEntry& b) { return a.tag < b.tag; });
    }
    // With a different count the positions no longer correspond, so only the count is reported and
    // no entry is compared.
    if (get_camera_metadata_entry_count(m) != expected.size()) {
        out << " " << get_camera_metadata_entry_count(m) << " entries;";
    } else {
        for (size_t i = 0; i < expected.size(); ++i) {
            camera_metadata_ro_entry_t got{};
            if (get_camera_metadata_ro_entry(m, i, &got) != 0) {
                out << " entry " << i << " unreadable;";
                continue;
            }
            checkEntry(got, expected[i], out);
            // A sorted buffer is searched by bisection: every tag must be found.
            camera_metadata_ro_entry_t found{};
            // Comparing the index with i requires that no tag occurs twice in a sorted fixture, as
            // a search could return either of two equal tags.
            if (fixture.sorted && (find_camera_metadata_ro_entry(m, expected[i].tag, &found) != 0 ||
                                   found.index != i)) {
                out << " find misses entry " << i << ";";
            }
        }
    }
    // The clone made here must equal the writer's byte for byte. For a compact fixture the caller
    // passes the blob itself, so this tests that cloning reproduces it unchanged.
    if (cloneOf(blob) != clone) {
        out << " clone is not the writer's clone;";
    }
    const std::string faults = out.str();
    return faults.empty() ? faults : fixture.name + ":" + faults;
}

// Goes on after a failure and returns one line for each fixture that failed, empty when all were
// written. Only "spare_room" and "sorted" get a clone file beside their blob.
std::string writeFixtureFiles(const std::string& dir) {
    std::string faults;
    for (const MetadataFixture& fixture : metadataFixtures()) {
        const std::vector<uint8_t> blob = buildFixtureBlob(fixture);
        // The emptiness test comes first, so a fixture that could not be built leaves no file
        // behind.
        if (blob.empty() || !writeFile(blobFile(dir, fixture), blob) ||
            (hasSpareRoom(blob) && !writeFile(cloneFile(dir, fixture), cloneOf(blob)))) {
            faults += fixture.name + ": cannot be built or written\n";
        }
    }
    return faults;
}

// Checks each blob twice: as a reader would see it, through checkFixtureBlob, and against the
// bytes this process builds. An empty result means that both held for every fixture.
std::string checkFixtureFiles(const std::string& dir) {
    std::string faults;
    for (const MetadataFixture& fixture : metadataFixtures()) {
        std::vector<uint8_t> blob;
        std::vector<uint8_t> clone;
        if (!readFile(blobFile(dir, fixture), &blob)) {
            faults += fixture.name + ": no " + blobFile(dir, fixture) + "\n";
            continue;
        }
        // A compact blob is its own clone; only one with spare room has a clone file.
        if (!hasSpareRoom(blob)) {
            // A blob that does not validate also comes this way; checkFixtureBlob rejects it
            // before it looks at the clone.
            clone = blob;
        } else if (!readFile(cloneFile(dir, fixture), &clone)) {
            faults += fixture.name + ": no " + cloneFile(dir, fixture) + "\n";
            continue;
        }
        const std::string fault = checkFixtureBlob(fixture, blob, clone);
        if (!fault.empty()) {
            faults += fault + "\n";
        }
        // Stricter than the check above, which looks at values through the library: offsets,
        // reserved fields and unused capacity must match as well. It depends on the library giving
        // those bytes the same content in every build.
        if (buildFixtureBlob(fixture) != blob) {
            faults += fixture.name + ": built here, the blob is other bytes\n";
        }
    }
    return faults;
}

}  // namespace camdev34::test::abi
