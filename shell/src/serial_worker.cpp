/*
 * Runs posted tasks one at a time on a single named thread, and counts each task's weight against
 * a byte bound from the moment it is posted until it has run and been destroyed. post takes the
 * mutex, checks the bound, queues the task with its weight and wakes the thread. run waits for
 * work, pops the front task, runs it outside the lock, logs anything it throws and then gives its
 * weight back. The destructor sets stopping_ and joins, and run returns only once the queue is
 * empty, so everything queued still runs. Two process-wide workers are created on first use by
 * function-local statics.
 */
#include "serial_worker.hpp"

#include "fw/log.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

namespace quellor {

SerialWorker::SerialWorker(std::string name, std::size_t max_queued_bytes)
    : name_(std::move(name)), max_queued_bytes_(max_queued_bytes), thread_([this] { run(); }) {}

// stopping_ is set under the mutex so that the waiting thread cannot test its predicate between
// the store and the notify and then miss the wake-up.
SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool SerialWorker::post(std::function<void()> task, std::size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        const std::size_t room = max_queued_bytes_ - queued_bytes_;
        // The check is written as two subtractions so that nothing wraps around: with a bound of 8
        // MiB and 1000 bytes of room left, a 600-byte task leaves 400, 512 is more than 400, and
        // the task is refused.
        if (bytes > room || kTaskOverheadBytes > room - bytes) return false;
        const std::size_t weight = bytes + kTaskOverheadBytes;
        queued_bytes_ += weight;
        tasks_.emplace_back(std::move(task), weight);
    }
    wake_.notify_one();
    return true;
}

void SerialWorker::run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> task;
        std::size_t weight = 0;
        {
            std::unique_lock lock(mutex_);
            // The predicate guards against spurious wake-ups, and a stop request does not end the
            // loop while tasks remain.
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return; // stopping, and nothing left
            task = std::move(tasks_.front().first);
            weight = tasks_.front().second;
            tasks_.pop_front();
        }
        try {
            // The task runs without the lock, so post can queue more work while it runs.
            task();
        } catch (const std::exception& error) {
            FW_LOG(fw::log::Level::Error, "quellor_desktop_lib", "background task failed: " + std::string(error.what()));
        } catch (...) {
            FW_LOG(fw::log::Level::Error, "quellor_desktop_lib", "background task failed");
        }
        task = nullptr; // what it held counts until it is gone
        // The weight is given back only after the task object is destroyed, so a poster cannot use
        // that room while the captured data still exists.
        std::lock_guard lock(mutex_);
        queued_bytes_ -= weight;
    }
}

SerialWorker& blocking_work() {
    // The workstation ends without static destructors; elsewhere (tests) the queue is
    // run out before the thread ends.
    static SerialWorker worker("quellor-files", kFileWorkBytes);
    return worker;
}

SerialWorker& log_work() {
    // A function-local static is created once and in a thread-safe way, so the thread starts on
    // the first call.
    static SerialWorker worker("quellor-records", kLogWorkBytes);
    return worker;
}

} // namespace quellor
