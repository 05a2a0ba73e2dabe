// SPDX-License-Identifier: Apache-2.0
#include "support/fakehal/DeviceThread.h"

#include <future>

namespace camdev34::test {
namespace {

// The worker a thread belongs to, so that a task can tell it runs on that worker.
thread_local const DeviceThread* gCurrentDeviceThread = nullptr;

}  // namespace

DeviceThread::~DeviceThread() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) {
        worker.join();
    }
}

void DeviceThread::post(std::function<void()> task) {
    if (!task) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        tasks.push_back(std::move(task));
        // Started under the lock so that two first posts cannot both start a worker.
        if (!worker.joinable()) {
            worker = std::thread(&DeviceThread::loop, this);
        }
    }
    wake.notify_one();
}

void DeviceThread::postAndWait(std::function<void()> task) {
    if (!task) {
        return;
    }
    if (isCurrentThread()) {
        task();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    post([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

void DeviceThread::waitIdle() {
    if (isCurrentThread()) {
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    idle.wait(guard, [this] { return tasks.empty() && !taskRunning; });
}

bool DeviceThread::isCurrentThread() const {
    return gCurrentDeviceThread == this;
}

void DeviceThread::loop() {
    gCurrentDeviceThread = this;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) {
            // Stopping, and everything queued has run.
            break;
        }
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        taskRunning = true;
        guard.unlock();
        task();
        // The task's captures go before the thread counts as idle, so a waiter may free what
        // they refer to.
        task = nullptr;
        guard.lock();
        taskRunning = false;
        if (tasks.empty()) {
            idle.notify_all();
        }
    }
    gCurrentDeviceThread = nullptr;
}

}  // namespace camdev34::test
