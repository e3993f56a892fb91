#pragma once

#include <cstdint>

namespace ZB50 {

struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr TPoint() = default;
    constexpr TPoint(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}
};

// Integer rectangle; right and bottom are the far edges.
struct TRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr TRect() = default;
    constexpr TRect(std::int32_t left_, std::int32_t top_, std::int32_t right_, std::int32_t bottom_)
        : left(left_), top(top_), right(right_), bottom(bottom_) {
        CheckValid();
    }

    // The bounds of a and b; empty rectangles count like any other.
    void Union(const TRect& a, const TRect& b);
    // The overlap of a and b. Disjoint inputs leave right < left or bottom < top,
    // which is kept so callers can tell the two apart.
    void Intersect(const TRect& a, const TRect& b);
    // Debug hook after construction; nothing to check in release.
    constexpr void CheckValid() const {}
};

} // namespace ZB50
