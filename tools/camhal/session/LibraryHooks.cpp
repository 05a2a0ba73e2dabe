// SPDX-License-Identifier: Apache-2.0
// The entry points through which the library and the HAL log and trace, defined by the tool so
// that it sees both: Debian's libcutils answers the enabled trace tags from a property area a
// host never sets up, and liblog would send the lines where the tool cannot read them.
#include <cutils/trace.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "tools/camhal/output/TraceWriter.h"
#include "tools/camhal/session/LogRelay.h"

// The build hides symbols by default; these must be found by the shared libraries and the module.
#define CAMHAL_HOOK extern "C" __attribute__((visibility("default")))

CAMHAL_HOOK void atrace_init() {}

CAMHAL_HOOK uint64_t atrace_get_enabled_tags() {
    return camhal::TraceWriter::installed() ? ATRACE_TAG_CAMERA : 0;
}

CAMHAL_HOOK void atrace_begin_body(const char* name) {
    camhal::TraceWriter::librarySectionBegin(name);
}

CAMHAL_HOOK void atrace_end_body() {
    camhal::TraceWriter::librarySectionEnd();
}

CAMHAL_HOOK int __android_log_print(int priority, const char* tag, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    camhal::relayLog(priority, tag, length < 0 ? std::string("(unprintable)") : std::string(text));
    return length < 0 ? 0 : length;
}
