// SPDX-License-Identifier: Apache-2.0
/**
 * Lock discipline that clang checks: attributes for -Wthread-safety.
 *
 * A member guarded by a mutex says so with GUARDED_BY(mutex) (PT_GUARDED_BY for what a pointer
 * member points at); a function that expects its caller to hold a lock says REQUIRES(lock)
 * (REQUIRES_SHARED for a reader's lock); one that takes or drops a lock for its caller says
 * ACQUIRE(lock) / RELEASE(lock), or TRY_ACQUIRE(result, lock) when it takes it only on the
 * answer result; one that takes the lock itself and must not be called with it held says
 * EXCLUDES(lock). A lock type is a CAPABILITY, a lock holder a SCOPED_CAPABILITY.
 * NO_THREAD_SAFETY_ANALYSIS turns the check off for one function whose locking is correct but
 * beyond the analysis; each use says why beside it.
 *
 * With other compilers every macro expands to nothing. libutils' utils/Mutex.h (whose
 * android::Mutex carries these attributes) defines the same names with the same meaning: each
 * macro here is defined only when no definition came first, and the platform utilities' headers
 * are system headers, whose own definition after ours is taken silently.
 */
#pragma once

#if defined(__clang__)
#define CAMDEV34_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CAMDEV34_THREAD_ANNOTATION(x)
#endif

#ifndef CAPABILITY
#define CAPABILITY(x) CAMDEV34_THREAD_ANNOTATION(capability(x))
#endif
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY CAMDEV34_THREAD_ANNOTATION(scoped_lockable)
#endif
#ifndef GUARDED_BY
#define GUARDED_BY(x) CAMDEV34_THREAD_ANNOTATION(guarded_by(x))
#endif
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) CAMDEV34_THREAD_ANNOTATION(pt_guarded_by(x))
#endif
#ifndef ACQUIRED_BEFORE
#define ACQUIRED_BEFORE(...) CAMDEV34_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#endif
#ifndef ACQUIRED_AFTER
#define ACQUIRED_AFTER(...) CAMDEV34_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#endif
#ifndef REQUIRES
#define REQUIRES(...) CAMDEV34_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#endif
#ifndef REQUIRES_SHARED
#define REQUIRES_SHARED(...) CAMDEV34_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
#endif
#ifndef ACQUIRE
#define ACQUIRE(...) CAMDEV34_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif
#ifndef ACQUIRE_SHARED
#define ACQUIRE_SHARED(...) CAMDEV34_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#endif
#ifndef RELEASE
#define RELEASE(...) CAMDEV34_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif
#ifndef RELEASE_SHARED
#define RELEASE_SHARED(...) CAMDEV34_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
#endif
#ifndef TRY_ACQUIRE
#define TRY_ACQUIRE(...) CAMDEV34_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#endif
#ifndef TRY_ACQUIRE_SHARED
#define TRY_ACQUIRE_SHARED(...) \
    CAMDEV34_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))
#endif
#ifndef EXCLUDES
#define EXCLUDES(...) CAMDEV34_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif
#ifndef ASSERT_CAPABILITY
#define ASSERT_CAPABILITY(x) CAMDEV34_THREAD_ANNOTATION(assert_capability(x))
#endif
#ifndef RETURN_CAPABILITY
#define RETURN_CAPABILITY(x) CAMDEV34_THREAD_ANNOTATION(lock_returned(x))
#endif
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS CAMDEV34_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif
