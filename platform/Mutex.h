// SPDX-License-Identifier: Apache-2.0
/**
 * The standard library's locks as capabilities clang's -Wthread-safety can follow (libstdc++'s
 * std::mutex carries no annotations): camdev34::Mutex, TimedMutex and SharedMutex over
 * std::mutex, std::timed_mutex and std::shared_mutex; MutexLock, WriterLock and ReaderLock, the
 * scoped holders; and ConditionVariable, which waits with a MutexLock.
 *
 * They cost what the standard types cost: every operation is the standard one, inline. The
 * mutex types meet the standard's Lockable requirements (lock, unlock, try_lock), so
 * std::lock_guard and std::scoped_lock take them too; MutexLock is the holder the analysis
 * understands, and the one a ConditionVariable waits with.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#include "platform/ThreadAnnotations.h"

namespace camdev34 {

/** A std::mutex the analysis knows as a capability. Not recursive. */
class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /** Blocks until the calling thread holds the mutex. */
    void lock() ACQUIRE() { native.lock(); }
    /** Releases the mutex; the calling thread holds it. */
    void unlock() RELEASE() { native.unlock(); }
    /** True, with the mutex held, when it could be had without waiting. */
    bool try_lock() TRY_ACQUIRE(true) { return native.try_lock(); }

private:
    friend class MutexLock;
    std::mutex native;
};

/** A std::timed_mutex the analysis knows as a capability: a Mutex whose wait can be bounded. */
class CAPABILITY("mutex") TimedMutex {
public:
    TimedMutex() = default;
    TimedMutex(const TimedMutex&) = delete;
    TimedMutex& operator=(const TimedMutex&) = delete;

    /** Blocks until the calling thread holds the mutex. */
    void lock() ACQUIRE() { native.lock(); }
    /** Releases the mutex; the calling thread holds it. */
    void unlock() RELEASE() { native.unlock(); }
    /** True, with the mutex held, when it could be had without waiting. */
    bool try_lock() TRY_ACQUIRE(true) { return native.try_lock(); }
    /** True, with the mutex held, when it could be had before deadline. */
    template <typename Clock, typename Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline)
        TRY_ACQUIRE(true) {
        return native.try_lock_until(deadline);
    }

private:
    std::timed_mutex native;
};

/** A std::shared_mutex the analysis knows as a capability: one writer or many readers. */
class CAPABILITY("mutex") SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    /** Blocks until the calling thread holds the mutex alone. */
    void lock() ACQUIRE() { native.lock(); }
    /** Releases the mutex held alone. */
    void unlock() RELEASE() { native.unlock(); }
    /** True, with the mutex held alone, when it could be had without waiting. */
    bool try_lock() TRY_ACQUIRE(true) { return native.try_lock(); }
    /** Blocks until the calling thread holds the mutex as one of its readers. */
    void lock_shared() ACQUIRE_SHARED() { native.lock_shared(); }
    /** Releases the mutex held as a reader. */
    void unlock_shared() RELEASE_SHARED() { native.unlock_shared(); }

private:
    std::shared_mutex native;
};

/**
 * Holds a Mutex from construction to destruction, as std::unique_lock does; unlock() and lock()
 * let it go and take it again in between (the analysis follows both). A ConditionVariable waits
 * with it.
 */
class SCOPED_CAPABILITY MutexLock {
public:
    /** Blocks until mutex is held. */
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : held(mutex.native) {}
    /** Releases the mutex unless unlock() released it already. */
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    /** Takes the mutex again after unlock(). */
    void lock() ACQUIRE() { held.lock(); }
    /** Releases the mutex before the holder goes. */
    void unlock() RELEASE() { held.unlock(); }

private:
    friend class ConditionVariable;
    std::unique_lock<std::mutex> held;
};

/** Holds a SharedMutex alone from construction to destruction. */
class SCOPED_CAPABILITY WriterLock {
public:
    /** Blocks until mutex is held alone. */
    explicit WriterLock(SharedMutex& mutex) ACQUIRE(mutex) : held(mutex) { held.lock(); }
    /** Releases the mutex. */
    ~WriterLock() RELEASE() { held.unlock(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    SharedMutex& held;
};

/** Holds a SharedMutex as one of its readers from construction to destruction. */
class SCOPED_CAPABILITY ReaderLock {
public:
    /** Blocks until mutex is held as a reader. */
    explicit ReaderLock(SharedMutex& mutex) ACQUIRE_SHARED(mutex) : held(mutex) {
        held.lock_shared();
    }
    /** Releases the mutex. */
    ~ReaderLock() RELEASE() { held.unlock_shared(); }
    ReaderLock(const ReaderLock&) = delete;
    ReaderLock& operator=(const ReaderLock&) = delete;

private:
    SharedMutex& held;
};

/**
 * A std::condition_variable that waits with a MutexLock: the mutex is released while waiting and
 * held again when a wait returns, so that to the analysis it stays held throughout. A predicate
 * reads what the mutex guards: say so on it, [this]() REQUIRES(lock) { ... }.
 */
class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    /** Wakes one waiting thread, if any. */
    void notify_one() noexcept { native.notify_one(); }
    /** Wakes every waiting thread. */
    void notify_all() noexcept { native.notify_all(); }

    /** Waits until notified (or woken spuriously). */
    void wait(MutexLock& lock) { native.wait(lock.held); }
    /** Waits until ready() answers true; it is asked with the mutex held. */
    template <typename Predicate>
    void wait(MutexLock& lock, Predicate ready) {
        native.wait(lock.held, ready);
    }
    /** Waits until notified or deadline: std::cv_status::timeout for the deadline. */
    template <typename Clock, typename Duration>
    std::cv_status wait_until(MutexLock& lock,
                              const std::chrono::time_point<Clock, Duration>& deadline) {
        return native.wait_until(lock.held, deadline);
    }
    /** Waits until ready() answers true or deadline; ready()'s last answer. */
    template <typename Clock, typename Duration, typename Predicate>
    bool wait_until(MutexLock& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                    Predicate ready) {
        return native.wait_until(lock.held, deadline, ready);
    }

private:
    std::condition_variable native;
};

}  // namespace camdev34
