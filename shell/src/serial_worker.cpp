#include "serial_worker.hpp"

#include "fw/log.hpp"

#include <pthread.h>

#include <exception>
#include <utility>

namespace quellor {

SerialWorker::SerialWorker(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWorker::run() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return; // stopping, and nothing left
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& error) {
            FW_LOG(fw::log::Level::Error, "quellor_desktop_lib", "background task failed: " + std::string(error.what()));
        } catch (...) {
            FW_LOG(fw::log::Level::Error, "quellor_desktop_lib", "background task failed");
        }
    }
}

SerialWorker& blocking_work() {
    // The workstation ends without static destructors; elsewhere (tests) the queue is
    // run out before the thread ends.
    static SerialWorker worker("quellor-files");
    return worker;
}

} // namespace quellor
