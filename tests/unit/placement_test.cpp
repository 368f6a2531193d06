// Where the customer's window opens when there is more than one monitor.

#include "fw/placement.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using fw::Area;

// With fewer than two monitors the result is nullopt. Otherwise the primary is chosen when it
// exists and is not taken, else the first index other than `taken`. A primary of 5 past the end is
// ignored, giving index 0 when the till is on 1. An unknown `taken` of size_t(-1) with no primary
// also gives 0.
TEST(OtherMonitor, ThePrimaryWhenFreeElseTheFirstOther) {
    const Area left{0, 0, 1280, 800}, right{1280, 0, 1024, 768}, third{2304, 0, 800, 600};
    struct Case {
        std::string what;
        std::vector<Area> areas;
        std::size_t taken;
        std::optional<std::size_t> primary;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"one monitor: the window manager decides", {left}, 0, 0, std::nullopt},
        {"no monitor at all", {}, 0, std::nullopt, std::nullopt},
        {"two, the till on the primary", {left, right}, 0, 0, 1},
        {"two, the till on the other one: the primary", {left, right}, 1, 0, 0},
        {"two, no primary", {left, right}, 0, std::nullopt, 1},
        {"three, the primary free", {left, right, third}, 0, 2, 2},
        {"three, the till on the primary", {left, right, third}, 2, 2, 0},
        {"the till's monitor unknown", {left, right}, std::size_t(-1), std::nullopt, 0},
        {"a primary index past the end", {left, right}, 1, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fw::other_monitor(c.areas, c.taken, c.primary), c.chosen);
    }
}

TEST(CentredIn, CentresOrKeepsToTheCorner) {
    // The offsets are half the leftover space: (1024−640)/2 = 192 and (728−480)/2 = 124. A window
    // larger than the area on one axis is placed at that axis's edge (1280 or 40) instead of a
    // negative offset, and an exact fit lands on the corner.
    const Area right{1280, 40, 1024, 728}; // a work area below a top panel
    EXPECT_EQ(fw::centred_in(right, 1024, 728), std::make_pair(1280, 40));
    EXPECT_EQ(fw::centred_in(right, 640, 480), std::make_pair(1280 + 192, 40 + 124));
    EXPECT_EQ(fw::centred_in(right, 1200, 480), std::make_pair(1280, 40 + 124)); // too wide: at the left edge
    EXPECT_EQ(fw::centred_in(right, 640, 900), std::make_pair(1280 + 192, 40));
}

} // namespace
