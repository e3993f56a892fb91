/*
 * Pins the arithmetic of TVec2, TVec3 and TVec4 to small values worked by hand. Each test builds
 * its own vectors, so no state passes between them. Results a binary float holds exactly are
 * compared with EXPECT_EQ; lengths and normalised parts such as 0.6 use EXPECT_FLOAT_EQ, which
 * allows 4 units in the last place.
 */
#include "engine/platform/vector.h"

#include <cmath>
#include <gtest/gtest.h>

namespace ZB50 {
namespace {

TEST(Vector, NormalizeAndLength) {
    struct Case {
        TVec3 in;
        float length;
        TVec3 normalised;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, {0, 0, 0}}, // zero is left alone, no NaN
        {{3, 0, 4}, 5.0f, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, 2.0f, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        EXPECT_FLOAT_EQ(c.in.Length(), c.length);
        TVec3 v = c.in;
        v.Normalize();
        EXPECT_FLOAT_EQ(v.x, c.normalised.x);
        EXPECT_FLOAT_EQ(v.y, c.normalised.y);
        EXPECT_FLOAT_EQ(v.z, c.normalised.z);
    }
    // Relies on the default constructor giving zeros, which Normalize must leave alone.
    TVec4 zero;
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    TVec4 v(0, 0, 3, 4);
    EXPECT_FLOAT_EQ(v.Length(), 5.0f);
    v.Normalize();
    EXPECT_FLOAT_EQ(v.z, 0.6f);
    EXPECT_FLOAT_EQ(v.w, 0.8f);
}

TEST(Vector, EqualityIsExact) {
    const TVec3 a(1.0f, 2.0f, 3.0f);
    TVec3 b = a;
    EXPECT_TRUE(a == b);
    // The very next float above 3, so a comparison with any tolerance would fail here.
    b.z = std::nextafter(3.0f, 4.0f);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
}

TEST(Vector, Cross3) {
    EXPECT_EQ(Cross(TVec3(1, 0, 0), TVec3(0, 1, 0)), TVec3(0, 0, 1));
    EXPECT_EQ(Cross(TVec3(0, 1, 0), TVec3(1, 0, 0)), TVec3(0, 0, -1));
}

TEST(Vector, Cross4IsOrthogonalAndGivesTheDeterminant) {
    const TVec4 a(1, 2, 0, -1), b(0, 3, 1, 2), c(2, -1, 4, 0);
    // By cofactors n is (-29, 6, 16, -17); with a that gives -29 + 12 + 0 + 17 = 0.
    const TVec4 n = Cross(a, b, c);
    EXPECT_FLOAT_EQ(Dot(n, a), 0.0f);
    EXPECT_FLOAT_EQ(Dot(n, b), 0.0f);
    EXPECT_FLOAT_EQ(Dot(n, c), 0.0f);

    // Dot(d, Cross(a, b, c)) is the determinant of the rows d, a, b, c: for the
    // unit rows that is +1 and each swap of two rows flips the sign.
    const TVec4 e0(1, 0, 0, 0), e1(0, 1, 0, 0), e2(0, 0, 1, 0), e3(0, 0, 0, 1);
    EXPECT_EQ(Dot(e0, Cross(e1, e2, e3)), 1.0f);
    EXPECT_EQ(Dot(e1, Cross(e0, e2, e3)), -1.0f);
    EXPECT_EQ(Dot(e2, Cross(e0, e1, e3)), 1.0f);
    EXPECT_EQ(Dot(e3, Cross(e0, e1, e2)), -1.0f);
}

TEST(Vector, ArithmeticAndConversions) {
    TVec2 v2(1, 2);
    v2 += TVec2(3, 4);
    v2 *= 2.0f;
    EXPECT_EQ(v2.x, 8.0f);
    EXPECT_EQ(v2.y, 12.0f);
    EXPECT_EQ((-v2).x, -8.0f);
    // The product comes first: y is 1 + 3 * 2 = 7, where adding first would give 8.
    EXPECT_EQ((TVec2(1, 1) + TVec2(2, 3) * 2.0f).y, 7.0f);

    TVec3 v3(TVec2(1, 2), 3);
    v3 -= TVec3(1, 1, 1);
    v3 /= 2.0f;
    EXPECT_EQ(v3, TVec3(0, 0.5f, 1));
    EXPECT_EQ(2.0f * v3, v3 * 2.0f);
    EXPECT_EQ(TVec3(TVec4(1, 2, 3, 4)), TVec3(1, 2, 3));
    EXPECT_EQ(TVec2(TVec3(5, 6, 7)).y, 6.0f);

    // w is (4 + 1) / 2 = 2.5, and the dot product below doubles it to 5.
    const TVec4 v4 = (TVec4(TVec3(1, 2, 3), 4) + TVec4(1, 1, 1, 1)) / 2.0f;
    EXPECT_EQ(v4.w, 2.5f);
    EXPECT_EQ(Dot(v4, TVec4(0, 0, 0, 2)), 5.0f);
}

} // namespace
} // namespace ZB50
