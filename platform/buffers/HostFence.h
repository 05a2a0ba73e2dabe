// SPDX-License-Identifier: Apache-2.0
// Fences for buffers: an eventfd wrapped in a native handle.
//
// A fence handle holds exactly one descriptor, an eventfd, and no ints. It is
// created unsignalled; signalling it makes every wait succeed from then on.
// A fence is released like any native handle: native_handle_close then
// native_handle_delete (closeFence does both), so a fence that is never
// released really leaks a descriptor.
#pragma once

#include <cutils/native_handle.h>

#include "platform/Export.h"

namespace android::hardware::buffers {

/** Creates an unsignalled fence (owned by the caller), or nullptr when the system refuses. */
CAMDEV34_EXPORT native_handle_t* createFence();

/** True when fence is a fence handle: one eventfd descriptor and no ints. */
CAMDEV34_EXPORT bool isFence(const native_handle_t* fence);

/** Signals the fence; false for a handle that is not a fence or when the write fails. */
CAMDEV34_EXPORT bool signalFence(const native_handle_t* fence);

/**
 * Waits up to timeoutMs milliseconds (negative: without limit) for the fence to be signalled.
 * Returns 0 once signalled, -ETIME when the time ran out, -EINVAL for a handle that is not a
 * fence, or another negative errno when waiting failed.
 */
CAMDEV34_EXPORT int waitFence(const native_handle_t* fence, int timeoutMs);

/** Closes the fence's descriptor and deletes the handle; nothing happens for a null handle. */
CAMDEV34_EXPORT void closeFence(native_handle_t* fence);

}  // namespace android::hardware::buffers
