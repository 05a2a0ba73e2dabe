// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <dirent.h>

namespace camdev34::test {

/** Entries of /proc/self/fd right now (the directory's own descriptor included),
 * or -1 without /proc: compare two counts to see descriptors closed or leaked. */
inline int openFdCount() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace camdev34::test
