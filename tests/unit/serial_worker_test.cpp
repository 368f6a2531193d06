// The worker that runs the shell's file and log work off the main thread.

#include "serial_worker.hpp"

#include <gtest/gtest.h>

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
                    worker.post([&, value = poster * 1000 + i] {
                        std::lock_guard lock(mutex);
                        order.push_back(value);
                        threads.push_back(std::this_thread::get_id());
                    });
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
    worker.post([released, &shared] {
        released.wait(); // a slow write
        shared = 42;
    });
    worker.post([] { throw std::runtime_error("a failing task"); });
    worker.post([&] { seen.set_value(shared); });
    auto result = seen.get_future();
    EXPECT_EQ(result.wait_for(100ms), std::future_status::timeout); // still behind the slow task
    release.set_value();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get(), 42);
}

} // namespace
