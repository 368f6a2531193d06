#pragma once
// One background thread that runs tasks one at a time, in the order they were
// posted. The shell's blocking file work goes through one of these and the page's log
// records through another, so slow storage or a flood of records never holds up the
// window, a read posted after a write sees what the write left, and file commands never
// wait behind log records. The queue is bounded in bytes: a task that does not fit is
// refused, and its caller answers for it at once.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace quellor {

class SerialWorker {
public:
    // What a queued task costs beyond the bytes its poster counts (the task itself, the
    // call it answers), so that a flood of small tasks is bounded too.
    static constexpr std::size_t kTaskOverheadBytes = 512;

    // `name` names the thread (at most 15 bytes are kept). Tasks waiting or running may
    // weigh `max_queued_bytes` in all.
    explicit SerialWorker(std::string name, std::size_t max_queued_bytes = std::numeric_limits<std::size_t>::max());
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    // Runs what is still queued, then ends the thread.
    ~SerialWorker();

    // Queues `task`, which holds about `bytes` of data, and returns at once: true when it
    // was queued, false when it would pass the bound (it is then dropped unrun). A task
    // that throws is dropped; later tasks still run.
    [[nodiscard]] bool post(std::function<void()> task, std::size_t bytes = 0);

private:
    void run();

    std::string name_;
    std::size_t max_queued_bytes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::function<void()>, std::size_t>> tasks_;
    std::size_t queued_bytes_ = 0; // waiting and running
    bool stopping_ = false;
    std::thread thread_; // last: starts once the members above exist
};

// The worker of the shell's file work (the settings and session commands), started on
// first use.
SerialWorker& blocking_work();

// The worker of the page's log records (redaction and composition), started on first use.
SerialWorker& log_work();

// Their bounds.
inline constexpr std::size_t kFileWorkBytes = 8 * 1024 * 1024;
inline constexpr std::size_t kLogWorkBytes = 16 * 1024 * 1024;

} // namespace quellor
