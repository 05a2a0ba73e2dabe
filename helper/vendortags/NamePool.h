// SPDX-License-Identifier: Apache-2.0
/**
 * The names of vendor tags and sections as the vendor tag subsystem hands
 * them out: interned copies that are never freed.
 */
#pragma once

namespace android::hardware::camera::common::helper {

/**
 * A process-wide pool holding each distinct name once. Callers of the
 * descriptors, the callbacks registered with the metadata library and the
 * library's own dump and log lines keep the pointers they get across any
 * re-registration: a name from the pool stays valid for the life of the
 * process, so its memory grows with distinct names, never with registrations.
 */
class NamePool {
public:
    /**
     * The pool's copy of text (null for null): equal texts give the same
     * pointer, valid until the process ends. Safe on any thread, also while
     * static objects are being destroyed.
     */
    static const char* intern(const char* text);
};

}  // namespace android::hardware::camera::common::helper
