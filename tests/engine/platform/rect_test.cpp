/*
 * Checks TRect's union, intersection and constructors by comparing the four edges with
 * hand-computed ones. A union takes the smaller left and top and the larger right and bottom; an
 * intersection does the reverse.
 */
#include "engine/platform/rect.h"

#include <gtest/gtest.h>

namespace ZB50 {
namespace {

void ExpectRect(const TRect& r, int left, int top, int right, int bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(Rect, UnionAndIntersect) {
    struct Case {
        TRect a, b, unite, intersect;
    };
    // In the second case the intersection has left max(0, 5) = 5, top max(0, -5) = 0, right
    // min(10, 15) = 10 and bottom min(10, 5) = 5.
    const Case cases[] = {
        // Disjoint: the intersection is inverted, not corrected.
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 30, 30}, {20, 20, 10, 10}},
        {{0, 0, 10, 10}, {5, -5, 15, 5}, {0, -5, 15, 10}, {5, 0, 10, 5}},
        // An empty rectangle still stretches the union.
        {{0, 0, 10, 10}, {50, 50, 50, 50}, {0, 0, 50, 50}, {50, 50, 10, 10}},
        {{2, 2, 4, 4}, {0, 0, 10, 10}, {0, 0, 10, 10}, {2, 2, 4, 4}},
    };
    for (const Case& c : cases) {
        TRect u, i;
        u.Union(c.a, c.b);
        i.Intersect(c.a, c.b);
        ExpectRect(u, c.unite.left, c.unite.top, c.unite.right, c.unite.bottom);
        ExpectRect(i, c.intersect.left, c.intersect.top, c.intersect.right, c.intersect.bottom);
    }
}

// The target is the first operand, then the second, so an edge must not be overwritten while it is
// still to be read.
TEST(Rect, OperandMayBeTheTarget) {
    TRect r(0, 0, 10, 10);
    r.Union(r, TRect(5, 5, 20, 8));
    ExpectRect(r, 0, 0, 20, 10);
    r.Intersect(TRect(5, -1, 15, 9), r);
    ExpectRect(r, 5, 0, 15, 9);
}

TEST(Rect, Construction) {
    ExpectRect(TRect(), 0, 0, 0, 0);
    ExpectRect(TRect(1, 2, 3, 4), 1, 2, 3, 4);
    const TPoint p(-3, 7);
    EXPECT_EQ(p.x, -3);
    EXPECT_EQ(p.y, 7);
}

} // namespace
} // namespace ZB50
