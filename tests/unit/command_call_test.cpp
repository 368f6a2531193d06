// A command call answered now, later from another thread, or dropped unanswered.

#include "fw/app.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Gathers each reply as its ok flag and dumped JSON, and counts the drop notices. The calls
// capture it by reference, so it must outlive every call made from it.
struct Outcome {
    std::vector<std::pair<bool, std::string>> replies;
    int dropped = 0;
};

// The third-to-last argument receives every answer with its ok flag, true for resolve and false
// for reject. The last argument runs when a call is destroyed without having been answered.
fw::CommandCall make_call(Outcome& outcome, std::string name = "cmd") {
    return fw::CommandCall(
        std::move(name), nlohmann::json::object(), "main", nullptr,
        [&outcome](bool ok, const nlohmann::ordered_json& value) { outcome.replies.emplace_back(ok, value.dump()); },
        [&outcome] { ++outcome.dropped; });
}

// A reject after a resolve must be ignored, and destroying a call that was already answered must
// not count as a drop.
TEST(CommandCall, AnsweredOnceAndNeverDropped) {
    Outcome outcome;
    {
        auto call = make_call(outcome);
        call.resolve("first");
        call.reject("second"); // a call is answered once
    }
    ASSERT_EQ(outcome.replies.size(), 1u);
    // The value is dumped as JSON, so the string "first" arrives with its quotes.
    EXPECT_EQ(outcome.replies[0], (std::pair<bool, std::string>{true, R"("first")"}));
    EXPECT_EQ(outcome.dropped, 0);
}

// Only the object that holds the call at the end reports the drop; a moved-from object reports
// nothing when it is destroyed.
TEST(CommandCall, DroppedUnansweredTellsOnceWhereverItWasMoved) {
    Outcome outcome;
    {
        auto call = make_call(outcome);
        std::optional<fw::CommandCall> moved(std::move(call)); // the husk left behind tells nothing
        // The lambda owns the call and is destroyed on the new thread before join returns, so the
        // drop has already been reported by the next check.
        std::thread([taken = std::move(*moved)]() mutable { (void)taken; }).join();
        EXPECT_EQ(outcome.dropped, 1);
        moved.reset();
    }
    // Neither resetting the emptied optional nor `call` leaving scope adds a second drop.
    EXPECT_EQ(outcome.dropped, 1);
    EXPECT_TRUE(outcome.replies.empty());
}

TEST(CommandCall, AnsweredOnAnotherThreadLater) {
    Outcome outcome;
    auto call = make_call(outcome);
    // The reply is written on the other thread, and join orders that write before the checks that
    // follow.
    std::thread([taken = std::move(call)]() mutable { taken.reject("late"); }).join();
    ASSERT_EQ(outcome.replies.size(), 1u);
    EXPECT_EQ(outcome.replies[0], (std::pair<bool, std::string>{false, R"("late")"}));
    EXPECT_EQ(outcome.dropped, 0);
}

// Assigning over a call that has not been answered must report the drop for the old call. The new
// call must still work normally afterwards.
TEST(CommandCall, AssigningOverAPendingCallDropsIt) {
    Outcome first, second;
    auto call = make_call(first);
    call = make_call(second);
    EXPECT_EQ(first.dropped, 1);
    // nullptr resolves the call with JSON null.
    call.resolve(nullptr);
    EXPECT_EQ(second.dropped, 0);
    EXPECT_EQ(second.replies.size(), 1u);
}

} // namespace
