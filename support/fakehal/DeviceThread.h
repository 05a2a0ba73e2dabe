// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace camdev34::test {

/**
 * One worker thread that runs queued tasks in the order they were queued, the way a camera
 * device runs its own pipeline thread. The thread starts with the first task and is joined by
 * the destructor after every queued task has run.
 *
 * Lock order: only the object's own lock, never held while a task runs.
 */
class DeviceThread {
public:
    /** No thread yet: it starts when the first task is queued. */
    DeviceThread() = default;
    /** Runs every task still queued, then joins the thread. */
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    /** Queues task behind the ones already queued; an empty task is ignored. */
    void post(std::function<void()> task);
    /**
     * Queues task and returns once it has run. Called from a task of this thread it runs the
     * task at once instead, since waiting for itself would never end.
     */
    void postAndWait(std::function<void()> task);
    /**
     * Returns once no task is queued or running. Called from a task of this thread it returns at
     * once (the calling task is still running).
     */
    void waitIdle();
    /** True when the calling thread is this object's worker thread. */
    [[nodiscard]] bool isCurrentThread() const;

private:
    void loop();

    mutable std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool taskRunning = false;
    bool stopping = false;
    std::thread worker;
};

}  // namespace camdev34::test
