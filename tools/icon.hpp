#pragma once
// The default window icon: an open teal book on an off-white rounded square,
// drawn at build time so no image file has to be shipped or decoded.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quellor::tools {

inline constexpr int kIconSize = 32;

inline std::array<std::uint8_t, kIconSize * kIconSize * 4> draw_book_icon() {
    struct Rgb {
        std::uint8_t r, g, b;
    };
    constexpr Rgb kCorner{214, 218, 214}, kPaper{248, 246, 240}, kTeal{15, 118, 110}, kTealLight{94, 186, 176};
    std::array<std::uint8_t, kIconSize * kIconSize * 4> pixels{};
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Rounded square with a 6-pixel corner radius.
            const double dx = std::max({6.0 - cx, 0.0, cx - 26.0});
            const double dy = std::max({6.0 - cy, 0.0, cy - 26.0});
            Rgb colour = (dx * dx + dy * dy <= 36.0) ? kPaper : kCorner;
            // Two pages that rise towards the outer edges, joined at the spine.
            const double rise = std::abs(cx - 16.0) * 0.18;
            const bool in_book = cx >= 5 && cx <= 27 && cy >= 9 - rise && cy <= 24 - rise * 0.5;
            if (in_book) {
                const bool cover_edge = cy >= 22.5 - rise * 0.5 || cx < 6 || cx > 26;
                const bool spine = std::abs(cx - 16.0) < 0.9;
                const bool text_line = !cover_edge && !spine && std::abs(cx - 16.0) > 3 && std::abs(cx - 16.0) < 9.5 &&
                                       static_cast<int>(cy + rise) % 3 == 0 && cy > 11 - rise;
                colour = (cover_edge || spine) ? kTeal : (text_line ? kTealLight : Rgb{233, 244, 242});
            }
            auto* p = &pixels[static_cast<std::size_t>((y * kIconSize + x) * 4)];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = 255;
        }
    }
    return pixels;
}

} // namespace quellor::tools
