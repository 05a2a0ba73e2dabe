// SPDX-License-Identifier: Apache-2.0
/**
 * CAMDEV34_EXPORT marks what the shared libraries offer their users.
 *
 * Everything is built with hidden visibility, so a class, function or
 * variable is reachable from outside its library only when its declaration
 * carries this macro. Put it after `class`/`struct` for a class (its
 * members, vtable and type information follow), or before the return type
 * of a function or the type of a variable. Usable from C and C++.
 */
#pragma once

#if defined(_WIN32) || defined(__CYGWIN__)
#define CAMDEV34_EXPORT
#elif defined(__GNUC__) || defined(__clang__)
#define CAMDEV34_EXPORT __attribute__((visibility("default")))
#else
#define CAMDEV34_EXPORT
#endif
