// SPDX-License-Identifier: Apache-2.0
// The other side of the cross-ABI tests, built for every ABI. A test of one
// ABI runs it (the peer of another ABI, or this build's own under its
// emulator) and reads its exit status: 0 when its side of the exchange held,
// 1 with the reason on standard error when not, 2 for a usage error.
//
//   abi_peer write-metadata DIR         writes the metadata fixtures into DIR
//   abi_peer check-metadata DIR         checks the metadata fixtures in DIR
//   abi_peer queue-create COMMAND...    creates a queue; COMMAND queue-use FD uses it
//   abi_peer queue-use FD               uses the queue whose descriptor FD it inherited
//   abi_peer buffer-share COMMAND...    allocates a buffer; COMMAND buffer-use ... uses it
//   abi_peer buffer-use ARGS...         uses the buffer a handle's header and ints describe
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/abi/BufferExchange.h"
#include "tests/abi/MetadataFixtures.h"
#include "tests/abi/QueueExchange.h"

namespace {

using namespace camdev34::test::abi;

int usage() {
    std::fprintf(stderr,
                 "usage: abi_peer write-metadata DIR | check-metadata DIR | queue-create "
                 "COMMAND... | queue-use FD | buffer-share COMMAND... | buffer-use ARGS...\n");
    return 2;
}

std::string run(const std::string& verb, const std::vector<std::string>& rest) {
    if (verb == "write-metadata") {
        return writeFixtureFiles(rest[0]);
    }
    if (verb == "check-metadata") {
        return checkFixtureFiles(rest[0]);
    }
    if (verb == "queue-create") {
        return createQueueAndExchange(rest);
    }
    if (verb == "queue-use") {
        return useQueueAndAnswer(std::atoi(rest[0].c_str()));
    }
    if (verb == "buffer-share") {
        return shareBufferAndExchange(rest);
    }
    return useBufferAndAnswer(rest);
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<std::string> kVerbs = {"write-metadata", "check-metadata",
                                                    "queue-create",   "queue-use",
                                                    "buffer-share",   "buffer-use"};
    if (argc < 3) {
        return usage();
    }
    const std::string verb = argv[1];
    bool known = false;
    for (const std::string& v : kVerbs) {
        known = known || v == verb;
    }
    if (!known) {
        return usage();
    }
    const std::string fault = run(verb, std::vector<std::string>(argv + 2, argv + argc));
    if (!fault.empty()) {
        std::fprintf(stderr, "abi_peer %s (%zu-bit): %s\n", verb.c_str(), sizeof(void*) * 8,
                     fault.c_str());
        return 1;
    }
    return 0;
}
