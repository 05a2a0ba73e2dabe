// SPDX-License-Identifier: Apache-2.0
// A message queue shared by two processes, possibly of different ABIs: one
// creates it and starts the other, which inherits the queue's descriptor,
// maps it, reads the creator's message and answers.
//
// The positions start 40 short of 2^32, so both messages carry them past 32
// bits, and both messages wrap around the end of the ring. Each side also
// reads the shared memory directly at the offsets below, which are the
// queue's layout as every ABI must see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace camdev34::test::abi {

/** Offset of the writer's 64-bit position in the queue's shared memory. */
constexpr size_t kWritePositionAt = 0;
/** Offset of the reader's 64-bit position. */
constexpr size_t kReadPositionAt = 128;
/** Offset of the 32-bit event flag word. */
constexpr size_t kEventFlagAt = 256;
/** Offset of the ring's first element. */
constexpr size_t kRingAt = 384;

/** Capacity of the exchange's queue of bytes. */
constexpr size_t kExchangeCapacity = 96;
/** Where both positions start. */
constexpr uint64_t kExchangeStart = (uint64_t{1} << 32) - 40;

/**
 * The creating side: creates the queue, writes the greeting, runs userCommand followed by
 * "queue-use <fd>" with the queue's descriptor inherited, then checks the answer. Returns what
 * went wrong, empty when nothing did.
 */
std::string createQueueAndExchange(const std::vector<std::string>& userCommand);

/**
 * The using side: checks that fd is a memfd sealed at its size, maps the queue from it without
 * resetting it, checks the positions and the greeting, and answers. Returns what went wrong,
 * empty when nothing did.
 */
std::string useQueueAndAnswer(int fd);

}  // namespace camdev34::test::abi
