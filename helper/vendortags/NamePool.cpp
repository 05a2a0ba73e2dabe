// SPDX-License-Identifier: Apache-2.0
// The pool behind NamePool::intern: a set of views over strings kept in a
// deque, whose elements never move, so each view and each handed-out pointer
// stays put while the pool grows.
#include "helper/vendortags/NamePool.h"

#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/Mutex.h"

namespace android::hardware::camera::common::helper {

namespace {

struct Pool {
    camdev34::SharedMutex mutex;
    std::deque<std::string> texts GUARDED_BY(mutex);
    std::unordered_set<std::string_view> views GUARDED_BY(mutex);
};

// Constructed on first use in static memory and never destroyed: names stay
// valid during process exit, and leak checkers still reach them.
Pool& pool() {
    alignas(Pool) static unsigned char storage[sizeof(Pool)];
    static Pool* const instance = new (storage) Pool();
    return *instance;
}

}  // namespace

const char* NamePool::intern(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::string_view wanted(text);
    Pool& p = pool();
    {
        // Names are asked for far more often than new ones arrive.
        camdev34::ReaderLock lock(p.mutex);
        const auto found = p.views.find(wanted);
        if (found != p.views.end()) {
            return found->data();
        }
    }
    camdev34::WriterLock lock(p.mutex);
    const auto found = p.views.find(wanted);
    if (found != p.views.end()) {
        return found->data();
    }
    const std::string& kept = p.texts.emplace_back(wanted);
    p.views.insert(std::string_view(kept));
    return kept.c_str();
}

}  // namespace android::hardware::camera::common::helper
