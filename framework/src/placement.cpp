/*
 * Chooses a monitor for a window and centres a size within a work area, using only the work areas
 * the caller passes in.
 */
#include "fw/placement.hpp"

#include <algorithm>

namespace fw {

std::optional<std::size_t> other_monitor(const std::vector<Area>& work_areas, std::size_t taken,
                                         std::optional<std::size_t> primary) {
    if (primary && *primary < work_areas.size() && *primary != taken) return primary;
    for (std::size_t i = 0; i < work_areas.size(); ++i) {
        if (i != taken) return i;
    }
    return std::nullopt;
}

std::pair<int, int> centred_in(const Area& area, int width, int height) {
    // A window larger than the area is pinned to the area's edge rather than shifted off it: width
    // 1200 in an 800-wide area at x 100 gives x 100.
    return {area.x + std::max(0, (area.width - width) / 2), area.y + std::max(0, (area.height - height) / 2)};
}

} // namespace fw
