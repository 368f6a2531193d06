#pragma once
// Writes whole lines to one file descriptor from a thread of its own, so that the
// threads that log never wait for whoever reads the descriptor. Lines wait in a queue
// bounded in bytes; a line that does not fit is dropped and counted, and the next line
// that fits is preceded by a notice saying how many were dropped. Each line goes out in
// one write() (continued only after a partial write of that same line), so lines from
// different threads never interleave.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quellor {

class LineWriter {
public:
    // Makes the notice line (with its line end) for `dropped` lost lines.
    using DropNotice = std::function<std::string(std::size_t dropped)>;

    LineWriter(int fd, std::size_t max_queued_bytes, DropNotice notice);
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    // Writes out what is queued, then ends the thread (it waits for a stalled reader).
    ~LineWriter();

    // Queues `line` (which carries its own line end) and returns at once: true when it was
    // queued, false when it was dropped because the queue is full.
    bool submit(std::string line);
    // Counts `count` lines that were lost before they reached this writer; the next line
    // that is queued is preceded by the notice.
    void count_dropped(std::size_t count);
    // Waits until everything queued has been written, giving up when the reader takes
    // nothing for `patience_ms`. True when all was written.
    bool flush(unsigned patience_ms);

    // Lines dropped since the last notice was queued.
    std::size_t pending_drops() const;

private:
    void run();

    int fd_;
    std::size_t max_queued_bytes_;
    DropNotice notice_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // the writer: work or stop
    std::condition_variable idle_;  // flush(): progress
    std::deque<std::string> lines_;
    std::size_t queued_bytes_ = 0;  // the queue and the line being written
    std::size_t dropped_ = 0;
    std::uint64_t written_ = 0;     // lines finished, for flush()
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace quellor
