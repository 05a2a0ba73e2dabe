// SPDX-License-Identifier: Apache-2.0
#include "tools/camhal/options/CaptureOptions.h"

namespace camhal {

// Builds the list of template names once, on first use, and hands every caller a reference to it.
const std::vector<std::string>& templateNames() {
    static const std::vector<std::string> kNames = {"preview",  "still", "record",
                                                    "snapshot", "zsl",   "manual"};
    return kNames;
}

}  // namespace camhal
