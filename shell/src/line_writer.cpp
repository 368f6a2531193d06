#include "line_writer.hpp"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <utility>

namespace quellor {
namespace {

// The whole line, in as few write() calls as the descriptor allows. A descriptor left
// non-blocking by someone else is waited on rather than spun on; an error other than an
// interruption gives up the rest of this line only.
void write_line(int fd, std::string_view line) {
    while (!line.empty()) {
        const ssize_t count = ::write(fd, line.data(), line.size());
        if (count > 0) {
            line.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return;
    }
}

} // namespace

LineWriter::LineWriter(int fd, std::size_t max_queued_bytes, DropNotice notice)
    : fd_(fd), max_queued_bytes_(max_queued_bytes), notice_(std::move(notice)), thread_([this] { run(); }) {}

LineWriter::~LineWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool LineWriter::submit(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (line.size() > max_queued_bytes_ - std::min(queued_bytes_, max_queued_bytes_)) {
            ++dropped_;
            return false;
        }
        if (dropped_ > 0) {
            // Not counted against the bound: it is short, and it must not be lost itself.
            std::string notice = notice_(dropped_);
            queued_bytes_ += notice.size();
            lines_.push_back(std::move(notice));
            dropped_ = 0;
        }
        queued_bytes_ += line.size();
        lines_.push_back(std::move(line));
    }
    wake_.notify_one();
    return true;
}

void LineWriter::count_dropped(std::size_t count) {
    std::lock_guard lock(mutex_);
    dropped_ += count;
}

std::size_t LineWriter::pending_drops() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

bool LineWriter::flush(unsigned patience_ms) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (lines_.empty() && !writing_) return true;
        const std::uint64_t before = written_;
        const bool moved = idle_.wait_for(lock, std::chrono::milliseconds(patience_ms), [&] {
            return written_ != before || (lines_.empty() && !writing_);
        });
        if (!moved) return false; // the reader has stopped taking lines
    }
}

void LineWriter::run() {
    pthread_setname_np(pthread_self(), "quellor-stderr");
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !lines_.empty(); });
        if (lines_.empty()) return; // stopping, and nothing left
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        writing_ = true;
        lock.unlock();
        write_line(fd_, line);
        lock.lock();
        writing_ = false;
        queued_bytes_ -= std::min(queued_bytes_, line.size());
        ++written_;
        idle_.notify_all();
    }
}

} // namespace quellor
