// SPDX-License-Identifier: Apache-2.0
// Internal interface for inherited, device: the sessions trace each call into the HAL with it;
// not installed, since a provider has no use for it.
#pragma once

#include <cutils/trace.h>

/** The trace bodies behind cutils' inline begin/end calls. */
extern "C" void atrace_begin_body(const char* name);
extern "C" void atrace_end_body();

namespace android::hardware::camera::common::helper {

/**
 * One trace section of the camera tag for the object's scope. The section is
 * opened only when the camera tag is enabled at construction, and a section
 * that was opened is always closed, even when the tag was switched off since.
 */
class ScopedCameraTrace {
public:
    explicit ScopedCameraTrace(const char* label)
        : opened(atrace_is_tag_enabled(ATRACE_TAG_CAMERA) != 0) {
        if (opened) {
            atrace_begin_body(label);
        }
    }
    ~ScopedCameraTrace() {
        if (opened) {
            atrace_end_body();
        }
    }
    ScopedCameraTrace(const ScopedCameraTrace&) = delete;
    ScopedCameraTrace& operator=(const ScopedCameraTrace&) = delete;

private:
    const bool opened;
};

}  // namespace android::hardware::camera::common::helper
