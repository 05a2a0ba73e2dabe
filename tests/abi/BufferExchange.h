// SPDX-License-Identifier: Apache-2.0
// A buffer shared by two processes, possibly of different ABIs. A transport
// carries a buffer handle as its header ints, its descriptors and its ints;
// here the creator passes the header and the ints on the command line and the
// descriptor by inheritance. The other side rebuilds the handle, must read the
// same buffer description from it and map the same bytes, and answers in them.
#pragma once

#include <string>
#include <vector>

namespace camdev34::test::abi {

/**
 * The allocating side: allocates and fills a buffer, runs userCommand followed by
 * "buffer-use <version> <numFds> <numInts> <fd> <ints...>" with the buffer's descriptor
 * inherited, then checks the answer in the buffer. Returns what went wrong, empty when nothing.
 */
std::string shareBufferAndExchange(const std::vector<std::string>& userCommand);

/**
 * The using side, given the arguments after "buffer-use": rebuilds the handle, checks what it
 * describes and the bytes, and answers. Returns what went wrong, empty when nothing did.
 */
std::string useBufferAndAnswer(const std::vector<std::string>& args);

}  // namespace camdev34::test::abi
