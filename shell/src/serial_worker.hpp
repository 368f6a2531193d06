#pragma once
// One background thread that runs tasks one at a time, in the order they were
// posted. The shell's blocking file and log work goes through one of these, so
// slow storage or a stalled standard error never holds up the window, and a
// read posted after a write sees what the write left.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quellor {

class SerialWorker {
public:
    // `name` names the thread (at most 15 bytes are kept).
    explicit SerialWorker(std::string name);
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    // Runs what is still queued, then ends the thread.
    ~SerialWorker();

    // Queues `task`; returns at once. A task that throws is dropped; later tasks still run.
    void post(std::function<void()> task);

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the members above exist
};

// The worker of the shell's file and log work, started on first use.
SerialWorker& blocking_work();

} // namespace quellor
