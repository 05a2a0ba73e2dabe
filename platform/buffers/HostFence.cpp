// SPDX-License-Identifier: Apache-2.0
#include "platform/buffers/HostFence.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace android::hardware::buffers {
namespace {

// The kernel names an eventfd's anonymous inode this way in /proc/self/fd.
constexpr char kEventfdLink[] = "anon_inode:[eventfd]";

bool isEventfd(int fd) {
    if (fd < 0) {
        return false;
    }
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    char target[sizeof(kEventfdLink) + 1];
    ssize_t length = readlink(path, target, sizeof(target));
    return length == static_cast<ssize_t>(sizeof(kEventfdLink) - 1) &&
           memcmp(target, kEventfdLink, sizeof(kEventfdLink) - 1) == 0;
}

}  // namespace

native_handle_t* createFence() {
    // Non-blocking, so that signalling never waits even if the counter is high.
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
        return nullptr;
    }
    native_handle_t* fence = native_handle_create(1, 0);
    if (fence == nullptr) {
        close(fd);
        return nullptr;
    }
    fence->data[0] = fd;
    return fence;
}

bool isFence(const native_handle_t* fence) {
    return fence != nullptr && fence->version == static_cast<int>(sizeof(native_handle_t)) &&
           fence->numFds == 1 && fence->numInts == 0 && isEventfd(fence->data[0]);
}

bool signalFence(const native_handle_t* fence) {
    if (!isFence(fence)) {
        return false;
    }
    uint64_t one = 1;
    return write(fence->data[0], &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one));
}

int waitFence(const native_handle_t* fence, int timeoutMs) {
    if (!isFence(fence)) {
        return -EINVAL;
    }
    // Waiting only polls: the counter is never read, so a signalled fence stays signalled.
    struct pollfd pfd = {fence->data[0], POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return -errno;
    }
    return ready == 0 ? -ETIME : 0;
}

void closeFence(native_handle_t* fence) {
    if (fence == nullptr) {
        return;
    }
    native_handle_close(fence);
    native_handle_delete(fence);
}

}  // namespace android::hardware::buffers
