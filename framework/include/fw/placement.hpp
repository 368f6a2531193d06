#pragma once
// Where a window opens when it belongs on another monitor than an existing window (the
// customer's screen beside the cashier's).

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace fw {

struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

// Of the monitors whose work areas are given, one other than `taken` (the existing
// window's): the primary monitor when that is another one, else the first other monitor.
// Nothing when there is no other monitor; the window manager then places the window.
std::optional<std::size_t> other_monitor(const std::vector<Area>& work_areas, std::size_t taken,
                                         std::optional<std::size_t> primary);

// The top-left corner of a window of `width` x `height` centred in `area`, or at the
// area's corner along a side where it does not fit.
std::pair<int, int> centred_in(const Area& area, int width, int height);

} // namespace fw
