// The log's line writer: whole lines, a bounded queue, counted drops, and callers that
// never wait for whoever reads the other end.

#include "lib.hpp"
#include "line_writer.hpp"

#include "fw/unique_fd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fw::UniqueFd;
using namespace std::chrono_literals;

std::string notice(std::size_t dropped) { return "dropped " + std::to_string(dropped) + "\n"; }

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void set_nonblocking(int fd, bool on) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

// A pipe whose reader can stall: `fill()` leaves no room in it, so the next write to a
// blocking write end waits until `drain()` starts taking bytes.
class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        read_end_ = UniqueFd(fds[0]);
        write_end_ = UniqueFd(fds[1]);
        ::fcntl(write_end_.get(), F_SETPIPE_SZ, 4096); // small, so that it fills at once
    }
    int write_fd() const { return write_end_.get(); }

    // Fills the pipe to the last byte; returns how many bytes that took.
    std::size_t fill() {
        set_nonblocking(write_end_.get(), true);
        const std::string block(512, '#');
        std::size_t filled = 0;
        for (;;) {
            const ssize_t count = ::write(write_end_.get(), block.data(), block.size());
            if (count > 0) {
                filled += static_cast<std::size_t>(count);
                continue;
            }
            if (count < 0 && errno == EINTR) continue;
            break; // EAGAIN: full
        }
        set_nonblocking(write_end_.get(), false);
        return filled;
    }

    // Reads everything on a thread of its own until the write end is closed.
    void drain() {
        reader_ = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t count = ::read(read_end_.get(), buffer, sizeof buffer);
                if (count < 0 && errno == EINTR) continue;
                if (count <= 0) return;
                std::lock_guard lock(mutex_);
                text_.append(buffer, static_cast<std::size_t>(count));
            }
        });
    }

    // Closes the write end and gives all that was read (the filler included).
    std::string finish() {
        write_end_.reset();
        if (reader_.joinable()) reader_.join();
        std::lock_guard lock(mutex_);
        return text_;
    }

    ~Pipe() {
        write_end_.reset();
        if (reader_.joinable()) reader_.join();
    }

private:
    UniqueFd read_end_, write_end_;
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

TEST(LineWriter, AFullQueueDropsLinesCountsThemAndTheNextLineSaysHowMany) {
    Pipe pipe;
    const std::size_t filler = pipe.fill();
    std::vector<std::string> accepted;
    {
        // Room for exactly ten lines of 100 bytes: the one being written counts too.
        quellor::LineWriter writer(pipe.write_fd(), 1000, notice);
        struct Step {
            std::size_t bytes;
            bool queued;
        };
        const Step steps[] = {{100, true}, {100, true}, {100, true}, {100, true}, {100, true},
                              {100, true}, {100, true}, {100, true}, {100, true}, {100, true},
                              {100, false}, {1, false}, {2000, false}};
        int n = 0;
        for (const Step& step : steps) {
            std::string line = std::to_string(n++) + " " + std::string(step.bytes, 'x');
            line.resize(step.bytes - 1);
            line += '\n';
            EXPECT_EQ(writer.submit(line), step.queued) << n;
            if (step.queued) accepted.push_back(line);
        }
        EXPECT_EQ(writer.pending_drops(), 3u);
        writer.count_dropped(2); // lost before they reached the writer
        EXPECT_EQ(writer.pending_drops(), 5u);
        EXPECT_FALSE(writer.flush(50)); // nobody reads: it gives up
        pipe.drain();
        ASSERT_TRUE(writer.flush(60000));
        EXPECT_TRUE(writer.submit("after\n"));
        EXPECT_EQ(writer.pending_drops(), 0u);
        EXPECT_TRUE(writer.submit("and on\n"));
    } // the destructor writes out the rest
    std::string expected(filler, '#');
    for (const auto& line : accepted) expected += line;
    expected += "dropped 5\nafter\nand on\n";
    EXPECT_EQ(pipe.finish(), expected);
}

// Lines far longer than a pipe takes in one piece, from many threads at once, through a
// reader that takes them in small bites: each arrives whole, each thread's in order. The
// non-blocking case makes every line take several partial writes.
TEST(LineWriter, LinesFromManyThreadsArriveWhole) {
    for (const bool nonblocking : {false, true}) {
        SCOPED_TRACE(nonblocking ? "non-blocking descriptor" : "blocking descriptor");
        Pipe pipe;
        set_nonblocking(pipe.write_fd(), nonblocking);
        pipe.drain();
        constexpr int kThreads = 8, kLines = 60;
        auto make_line = [](int thread, int i) {
            const std::size_t length = 1 + static_cast<std::size_t>((thread * 7919 + i * 104729) % 70000);
            return "T" + std::to_string(thread) + " " + std::to_string(i) + " " +
                   std::string(length, static_cast<char>('a' + thread)) + "\n";
        };
        {
            quellor::LineWriter writer(pipe.write_fd(), std::size_t(1) << 30, notice);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&, t] {
                    for (int i = 0; i < kLines; ++i) EXPECT_TRUE(writer.submit(make_line(t, i)));
                });
            }
            for (auto& thread : threads) thread.join();
            ASSERT_TRUE(writer.flush(60000));
        }
        const auto lines = split_lines(pipe.finish());
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
        std::vector<int> next(kThreads, 0);
        for (const std::string& line : lines) {
            ASSERT_GE(line.size(), 2u);
            const int thread = line[1] - '0';
            ASSERT_TRUE(thread >= 0 && thread < kThreads) << line.substr(0, 40);
            const std::string expected = make_line(thread, next[thread]++);
            ASSERT_EQ(line + "\n", expected) << "a line was split or mixed: " << line.substr(0, 40);
        }
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines);
    }
}

// The logger itself, with nobody reading: every call returns, what does not fit is
// dropped, and once the reader is back the next line is preceded by the logger's own
// WARN line with the exact count. Run on another thread, so that a logger that blocked
// would fail the test instead of hanging it.
TEST(StderrLogger, NeverWaitsForAStalledReaderAndReportsTheLinesItDropped) {
    Pipe pipe;
    const std::size_t filler = pipe.fill();
    constexpr int kRecords = 5000;
    const std::string message(1000, 'm');
    const quellor::StderrLogger logger(fw::log::LevelFilter::Info, pipe.write_fd(), 64 * 1024);
    auto logged = std::async(std::launch::async, [&] {
        for (int i = 0; i < kRecords; ++i) {
            const std::string text = std::to_string(i) + " " + message;
            logger.log(fw::log::Record{{fw::log::Level::Info, "t"}, text, "t", "src/lib", 1});
        }
    });
    ASSERT_EQ(logged.wait_for(120s), std::future_status::ready) << "logging waited for the reader";
    logged.get();

    pipe.drain();
    logger.count_dropped(3); // three page records that never reached it
    logger.log(fw::log::Record{{fw::log::Level::Error, "t"}, "back", "t", "src/lib", 1});
    logger.flush();
    const auto lines = split_lines(pipe.finish().substr(filler));
    ASSERT_GE(lines.size(), 3u);
    const std::size_t written = lines.size() - 2;
    EXPECT_LT(written, 70u); // about 64 KiB of 1 KiB lines
    for (std::size_t i = 0; i < written; ++i) {
        EXPECT_EQ(lines[i], "[INFO] t " + std::to_string(i) + " " + message);
    }
    const std::size_t dropped = kRecords - written + 3;
    EXPECT_EQ(lines[written], "[WARN] quellor_desktop_lib " + std::to_string(dropped) +
                                  " log lines were dropped: standard error was not being read");
    EXPECT_EQ(lines[written + 1], "[ERROR] t back");
}

} // namespace
