// SPDX-License-Identifier: Apache-2.0
// Metadata blobs that one process writes and a process of another ABI reads:
// a table of fixtures, how to build each one, and the checks a reader makes.
//
// A fixture's blob lies in <dir>/<name>.bin; when the blob has spare room its
// clone (which is compact) lies beside it in <name>.clone.bin. The committed
// files in tests/abi/fixtures/ were written by a 64-bit process; every ABI
// checks them and checks that what it builds itself is the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/camera_metadata/camera_metadata.h"

namespace camdev34::test::abi {

/** One entry of a fixture: its tag, type and the bytes of its values. */
struct FixtureEntry {
    uint32_t tag;
    uint8_t type;
    std::vector<uint8_t> values;
};

/** A blob: its capacities, vendor id, whether it is sorted, and its entries as added. */
struct MetadataFixture {
    std::string name;
    size_t entryCapacity;
    size_t dataCapacity;
    metadata_vendor_id_t vendorId;
    bool sorted;
    std::vector<FixtureEntry> entries;
};

/**
 * Every fixture: each entry type inline and out of line, vendor tags with a vendor id, spare
 * room in both areas, a sorted buffer.
 */
const std::vector<MetadataFixture>& metadataFixtures();

/**
 * Registers the vendor tags the fixtures use with the metadata library (process-wide), so that
 * buffers holding them can be built and their tags typed.
 */
void registerFixtureVendorTags();

/** Builds the fixture's blob here (vendor tags registered first); empty when a step fails. */
std::vector<uint8_t> buildFixtureBlob(const MetadataFixture& fixture);

/**
 * Checks a blob that a process of any ABI wrote for the fixture: it validates against its
 * size, every entry reads back as the fixture has it (in tag order when sorted, where find
 * must reach each tag too), and its clone equals clone (the compact form from the writer).
 * Returns what differs, empty when nothing does.
 */
std::string checkFixtureBlob(const MetadataFixture& fixture, const std::vector<uint8_t>& blob,
                             const std::vector<uint8_t>& clone);

/** Writes every fixture's files into dir (which must exist); the failures, empty when none. */
std::string writeFixtureFiles(const std::string& dir);

/**
 * Checks every fixture's files in dir with checkFixtureBlob, and that the blobs this process
 * builds are the same bytes; the failures, one a line, empty when none.
 */
std::string checkFixtureFiles(const std::string& dir);

}  // namespace camdev34::test::abi
