// SPDX-License-Identifier: Apache-2.0
/**
 * The in-process HIDL runtime: the value types that interface methods carry
 * (hidl_vec, hidl_string, hidl_handle), the transport result of every method
 * (Return, Void), the root interface IBase and interface casting.
 *
 * There is no transport on the host: caller and callee live in one process
 * and a method call is a virtual call. A transport error can still be built
 * (Return<T>::fromTransportError) so that code which must survive a failing
 * transport can be exercised. Nothing here aborts: a failed Return that is
 * converted to its value yields a value-initialised T. Like std::vector, a
 * hidl_vec whose storage cannot be allocated throws std::bad_alloc (from
 * resize and from the sized constructor); code that takes a size from a peer
 * bounds it before resizing.
 *
 * Each of these has a header of its own; this one includes them all, for
 * callers that want the whole runtime.
 */
#pragma once

#include "platform/hidl/Casting.h"
#include "platform/hidl/HidlDeathRecipient.h"
#include "platform/hidl/HidlHandle.h"
#include "platform/hidl/HidlString.h"
#include "platform/hidl/HidlVec.h"
#include "platform/hidl/IBase.h"
#include "platform/hidl/Return.h"
