// The worker that runs the shell's file and log work off the main thread.

#include "serial_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SerialWorker, RunsTasksInPostingOrderOnOneOtherThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    {
        quellor::SerialWorker worker("test-worker");
        // Posted from several threads at once; each thread's own tasks keep their order.
        std::vector<std::thread> posters;
        for (int poster = 0; poster < 4; ++poster) {
            posters.emplace_back([&, poster] {
                for (int i = 0; i < 250; ++i) {
                    EXPECT_TRUE(worker.post([&, value = poster * 1000 + i] {
                        std::lock_guard lock(mutex);
                        order.push_back(value);
                        threads.push_back(std::this_thread::get_id());
                    }));
                }
            });
        }
        for (auto& poster : posters) poster.join();
    } // the destructor runs out the queue
    ASSERT_EQ(order.size(), 1000u);
    std::vector<int> last(4, -1);
    for (const int value : order) {
        EXPECT_GT(value % 1000, last[value / 1000]) << value;
        last[value / 1000] = value % 1000;
    }
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(SerialWorker, ALaterTaskWaitsForTheEarlierOneAndSurvivesAFailure) {
    quellor::SerialWorker worker("test-worker");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<int> seen;
    int shared = 0;
    ASSERT_TRUE(worker.post([released, &shared] {
        released.wait(); // a slow write
        shared = 42;
    }));
    ASSERT_TRUE(worker.post([] { throw std::runtime_error("a failing task"); }));
    ASSERT_TRUE(worker.post([&] { seen.set_value(shared); }));
    auto result = seen.get_future();
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout); // still behind the slow task
    release.set_value();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), 42);
}

// Slow storage or a flood of calls cannot make the queue grow without end: what is
// waiting and running may weigh the bound in all, a task that does not fit is refused
// unrun, and room comes back as tasks finish.
TEST(SerialWorker, TheQueueIsBoundedInBytes) {
    constexpr std::size_t kTask = 1000 + quellor::SerialWorker::kTaskOverheadBytes;
    quellor::SerialWorker worker("test-worker", 5 * kTask);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    auto task = [&ran] { ++ran; };
    ASSERT_TRUE(worker.post([released, &ran] { released.wait(); ++ran; }, 1000)); // running, and counted
    struct Step {
        std::size_t bytes;
        bool queued;
    };
    const Step steps[] = {{1000, true}, {1000, true}, {1000, true}, {1000, true}, {1000, false}, {0, false},
                          {std::size_t(-1), false}};
    int queued = 1;
    for (const Step& step : steps) {
        EXPECT_EQ(worker.post(task, step.bytes), step.queued) << step.bytes;
        queued += step.queued ? 1 : 0;
    }
    release.set_value();
    // Room again once they have run; a task larger than the whole bound never fits.
    std::promise<void> done;
    while (!worker.post([&done] { done.set_value(); }, 1000)) std::this_thread::yield();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(ran.load(), queued);
    EXPECT_FALSE(worker.post(task, 5 * kTask));
}

// File commands and log records have workers of their own: a record that holds its
// worker never holds a file command.
TEST(SerialWorker, FileWorkNeverWaitsBehindLogRecords) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(quellor::log_work().post([released] { released.wait(); }));
    std::promise<void> written;
    ASSERT_TRUE(quellor::blocking_work().post([&written] { written.set_value(); }));
    EXPECT_EQ(written.get_future().wait_for(30s), std::future_status::ready);
    release.set_value();
}

} // namespace
