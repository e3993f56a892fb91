/*
 * Checks the engine's 4x4 and 3x3 matrix code with small hand-computed cases. The tests build a
 * matrix, send points through Transform, TransformPoint or Project, and compare with ExpectNear,
 * or exactly where the numbers are whole. They pin down one convention: vectors are rows
 * multiplied from the left, so the offset of a 4x4 matrix sits in row 3 and a product applies its
 * left factor first. TransformPoint3x4 is the exception and treats points as columns. The helpers
 * keep no state, so the tests can run in any order.
 */
#include "engine/platform/matrix.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace ZB50 {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Compares entry by entry, so a failure names the row and column that differ. A tolerance of 0
// demands equal values, which the identity checks use.
void ExpectNear(const TMat4& a, const TMat4& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "m" << r << c;
}

void ExpectNear(const TVec3& a, const TVec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Starts from the default identity, so x, y and z end up in row 3 and the rest stays untouched.
TMat4 Translation(float x, float y, float z) {
    TMat4 t;
    t.Translate(TVec3(x, y, z));
    return t;
}

// Lifts the point to w = 1, transforms it and divides by the resulting w, which TransformPoint
// does not do. The point must not land on w = 0.
TVec3 Project(const TVec3& p, const TMat4& m) {
    const TVec4 h = Transform(TVec4(p, 1.0f), m);
    return TVec3(h.x / h.w, h.y / h.w, h.z / h.w);
}

TEST(Matrix4, Inverse) {
    ExpectNear(Translation(1, 2, 3).Inverse(), Translation(-1, -2, -3));

    // A zero row makes the matrix singular: the inverse falls back to the identity.
    const TMat4 singular(1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 9, 1, 2, 3);
    EXPECT_EQ(singular.Determinant(), 0.0f);
    ExpectNear(singular.Inverse(), TMat4(), 0.0f);

    // The axis has unit length: 0.2304 + 0.36 + 0.4096 = 1. A longer or shorter axis might not
    // give a pure rotation.
    TMat4 rigid = Translation(4, -5, 6);
    rigid.Rotation(TVec3(0.48f, 0.6f, 0.64f), 0.9f);
    ExpectNear(Multiply(rigid, rigid.Inverse()), TMat4());

    // This matrix has determinant 2 * 12 + 1 * 1 = 25, so it is invertible without being a
    // rotation. The inverse stands on the left here and on the right above, which covers both
    // orders.
    const TMat4 general(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1);
    ExpectNear(Multiply(general.Inverse(), general), TMat4());
}

TEST(Matrix4, DeterminantAdjointTranspose) {
    const TMat4 d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    EXPECT_EQ(d.Determinant(), 24.0f);
    // Row swaps flip the sign.
    EXPECT_EQ(TMat4(0, 3, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1).Determinant(), -24.0f);
    ExpectNear(TMat4().Adjoint(), TMat4(), 0.0f);
    // For an invertible matrix the adjoint is det times the inverse, transposed.
    const TMat4 m(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1);
    // With determinant 25, dividing the transposed adjoint by 25 must give the inverse.
    TMat4 scaled = m.Adjoint().Transpose();
    scaled /= m.Determinant();
    ExpectNear(scaled, m.Inverse(), 1e-6f);

    // Off-diagonal entries show the swap: the 5 at [3][0] moves to [0][3], and the 1 at [2][1]
    // moves to [1][2].
    const TMat4 t = m.Transpose();
    EXPECT_EQ(t.m[3][0], 0.0f);
    EXPECT_EQ(t.m[0][3], 5.0f);
    EXPECT_EQ(t.m[1][2], 1.0f);
}

TEST(Matrix4, ConstructionAndRows) {
    std::array<float, 16> a{};
    for (int i = 0; i < 16; ++i)
        a[i] = static_cast<float>(i);
    // The array is read row by row: entry [r][c] comes from index 4 * r + c, so [1][2] holds 6 and
    // the y of row 2 holds 9.
    const TMat4 m(a);
    EXPECT_EQ(m.m[1][2], 6.0f);
    EXPECT_EQ(m.m[3][3], 15.0f);
    EXPECT_EQ(m.GetRow(2).y, 9.0f);
    TMat4 copy;
    copy = m;
    // Through a reference: the self-assignment is the point.
    const TMat4& same = copy;
    copy = same;
    EXPECT_EQ(copy.m[2][1], 9.0f);
    copy.SetIdentity();
    ExpectNear(copy, TMat4(), 0.0f);
    TMat4 t = Translation(1, 2, 3);
    // A second Translate adds to the first: z becomes 3 + 1 = 4, while w in the same row stays 1.
    t.Translate(TVec3(1, 1, 1));
    EXPECT_EQ(t.GetRow(3).z, 4.0f);
    EXPECT_EQ(t.GetRow(3).w, 1.0f);
}

TEST(Matrix4, RowVectorsComposeLeftToRight) {
    TMat4 spin;
    // A positive quarter turn about z carries +x to +y. This fixes the sign of the angle for the
    // cases below.
    spin.Rotation(TVec3(0, 0, 1), kPi / 2);
    ExpectNear(TransformPoint(TVec3(1, 0, 0), spin), TVec3(0, 1, 0));

    // Rotation multiplies on the right: translate first, then rotate.
    TMat4 m = Translation(1, 0, 0);
    // The origin first moves to (1, 0, 0) and then turns to (0, 1, 0). In the other order it would
    // end at (1, 0, 0).
    m.Rotation(TVec3(0, 0, 1), kPi / 2);
    ExpectNear(TransformPoint(TVec3(0, 0, 0), m), TVec3(0, 1, 0));

    TMat4 y;
    // About y, the same positive turn carries +x to -z.
    y.RotationY(kPi / 2);
    ExpectNear(TransformPoint(TVec3(1, 0, 0), y), TVec3(0, 0, -1));

    const TMat4 a = Translation(1, 2, 3);
    const TVec4 v(1, -1, 2, 1);
    // One pass through the product must match two separate passes: (1, -1, 2) moves to (2, 1, 5)
    // and then turns to about (-1, 2, 5).
    const TVec4 once = Transform(v, Multiply(a, spin));
    const TVec4 twice = Transform(Transform(v, a), spin);
    EXPECT_FLOAT_EQ(once.x, twice.x);
    EXPECT_FLOAT_EQ(once.y, twice.y);
    EXPECT_FLOAT_EQ(once.z, twice.z);
    EXPECT_FLOAT_EQ(once.w, twice.w);

    // TransformPoint leaves w alone: no perspective divide.
    const TMat4 p(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    ExpectNear(TransformPoint(TVec3(2, 4, 8), p), TVec3(2, 4, 8), 0.0f);
}

TEST(Matrix4, TransformPoint3x4UsesColumnVectors) {
    // Three rows of four, with the offset in the last column. For (1, 2, 3): x = -2 + 10 = 8, y =
    // 1 + 20 = 21, z = 6 + 30 = 36.
    const float n[12] = {0, -1, 0, 10, //
                         1, 0,  0, 20, //
                         0, 0,  2, 30};
    ExpectNear(TransformPoint3x4(n, TVec3(1, 2, 3)), TVec3(8, 21, 36), 0.0f);
}

TEST(Matrix4, ViewAndProjections) {
    // The eye sits 10 units behind the origin and looks along +z, so points ahead get a positive
    // view z and x keeps its direction.
    const TMat4 view = TMat4::LookAt(TVec3(0, 0, -10), TVec3(0, 0, 0), TVec3(0, 1, 0));
    ExpectNear(TransformPoint(TVec3(0, 0, 0), view), TVec3(0, 0, 10));
    ExpectNear(TransformPoint(TVec3(1, 2, 0), view), TVec3(1, 2, 10));

    // Depth runs from 0 at the near plane (z = 1) to 1 at the far plane (z = 100), not from -1 to
    // 1.
    const TMat4 persp = TMat4::Perspective(1, 100, kPi / 2, 1);
    EXPECT_NEAR(Project(TVec3(0, 0, 1), persp).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Project(TVec3(0, 0, 100), persp).z, 1.0f, 1e-6f);
    // A 90 degree field of view puts x = z on the right edge.
    EXPECT_NEAR(Project(TVec3(5, 0, 5), persp).x, 1.0f, 1e-6f);

    // Pixel coordinates with y pointing down: the top left corner (0, 0) maps to (-1, 1) and the
    // bottom right one (1024, 768) to (1, -1).
    const TMat4 ortho = TMat4::Ortho(0, 1024, 768, 0, 0, 1);
    ExpectNear(TransformPoint(TVec3(0, 0, 0), ortho), TVec3(-1, 1, 0));
    ExpectNear(TransformPoint(TVec3(1024, 768, 0), ortho), TVec3(1, -1, 0));
    EXPECT_NEAR(TransformPoint(TVec3(0, 0, 1), ortho).z, 1.0f, 1e-6f);
}

TEST(Matrix4, PerspectiveShifted) {
    const float fov = 0.8f, aspect = 4.0f / 3.0f;
    const TMat4 plain = TMat4::Perspective(0.5f, 50, fov, aspect);
    // With no shift the result must equal the plain projection exactly, hence the zero tolerance.
    ExpectNear(TMat4::PerspectiveShifted(0.5f, 50, fov, aspect, TVec2(0, 0)), plain, 0.0f);

    // Half a viewport of shift doubles the scale on that axis. Both offsets in row 2 come out as
    // +1 although the shifts have opposite signs, so x and y count in opposite directions.
    const TMat4 half = TMat4::PerspectiveShifted(0.5f, 50, fov, aspect, TVec2(0.5f, -0.5f));
    EXPECT_FLOAT_EQ(half.m[0][0], plain.m[0][0] * 2);
    EXPECT_FLOAT_EQ(half.m[1][1], plain.m[1][1] * 2);
    EXPECT_FLOAT_EQ(half.m[2][0], 1.0f);
    EXPECT_FLOAT_EQ(half.m[2][1], 1.0f);
}

TEST(Matrix4, PerspectiveShiftedByAFullViewportStaysFinite) {
    struct Case {
        TVec2 shift;
        // Marks the axes whose shift is exactly 1 or -1. The 0.25 in the fourth case is an
        // ordinary shift, so only its y entries are compared with the limit.
        bool xEdge, yEdge;
    };
    const Case cases[] = {
        {{1, 0}, true, false},      {{-1, 0}, true, false}, {{0, 1}, false, true},
        {{0.25f, -1}, false, true}, {{1, -1}, true, true},
    };
    // Cotangent of half the field of view of 1.0, about 1.83. It is the unshifted y scale; x is
    // further divided by the aspect of 2.
    const float k = std::cos(0.5f) / std::sin(0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift.x << "," << c.shift.y);
        const TMat4 p = TMat4::PerspectiveShifted(1, 10, 1.0f, 2.0f, c.shift);
        for (const auto& row : p.m)
            for (float e : row)
                EXPECT_TRUE(std::isfinite(e));
        // At the edge the scale stops at 10000 times the plain one, about 9152 in x and 18305 in
        // y, and the offset is -10000 for a shift of 1 and of -1 alike.
        if (c.xEdge) {
            EXPECT_EQ(p.m[2][0], -10000.0f);
            EXPECT_FLOAT_EQ(p.m[0][0], k / 2.0f * 10000.0f);
        }
        if (c.yEdge) {
            EXPECT_EQ(p.m[2][1], -10000.0f);
            EXPECT_FLOAT_EQ(p.m[1][1], k * 10000.0f);
        }
    }
}

TEST(Matrix3, TransformsAndBlocks) {
    TMat3 r;
    r.Rotate(kPi / 2);
    const TVec2 p = Transform(TVec2(1, 0), r);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    TMat3 s(1, 0, 0, 0, 1, 0, 7, 8, 1);
    // Scale changes the upper left 2x2 block and leaves the offset in row 2 alone, so (1, 1) goes
    // to (2 + 7, 2 + 8) = (9, 10).
    s.Scale(2);
    EXPECT_EQ(s.m[0][0], 2.0f);
    EXPECT_EQ(s.m[1][1], 2.0f);
    EXPECT_EQ(s.m[2][0], 7.0f);
    EXPECT_EQ(s.m[2][1], 8.0f);
    const TVec2 q = Transform(TVec2(1, 1), s);
    EXPECT_EQ(q.x, 9.0f);
    EXPECT_EQ(q.y, 10.0f);

    // MultiplyInto keeps row 2 and clears the third column of rows 0 and 1.
    TMat3 m(1, 2, 5, 3, 4, 6, 7, 8, 9);
    // Only the 2x2 block of the right operand counts; its 11 to 15 leave no trace. Row 0 becomes
    // (1 * 0 + 2 * 1, 1 * 1 + 2 * 0) = (2, 1).
    MultiplyInto(m, TMat3(0, 1, 11, 1, 0, 12, 13, 14, 15));
    const float want[3][3] = {{2, 1, 0}, {4, 3, 0}, {7, 8, 9}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m.m[i][j], want[i][j]) << i << j;

    const TMat3 a(1, 2, 0, 3, 4, 0, 5, 6, 1), b(0, 1, 0, 1, 0, 0, 2, 3, 1);
    const TVec2 v(1, -2);
    // Small whole numbers are exact in float, so plain equality works: a takes (1, -2) to (0, 0),
    // and b then adds its offset, giving (2, 3).
    const TVec2 once = Transform(v, Multiply(a, b));
    const TVec2 twice = Transform(Transform(v, a), b);
    EXPECT_EQ(once.x, twice.x);
    EXPECT_EQ(once.y, twice.y);
}

TEST(Matrix3, FromArray) {
    const float a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    TMat3 m(a);
    EXPECT_EQ(m.m[1][2], 6.0f);
    // The span views m's own storage, so source and target overlap. The entries must survive the
    // assignment.
    m = std::span<const float, 9>(&m.m[0][0], 9);
    EXPECT_EQ(m.m[2][0], 7.0f);
    EXPECT_EQ(TMat3().m[2][2], 1.0f);
    EXPECT_EQ(TMat3().m[0][1], 0.0f);
}

} // namespace
} // namespace ZB50
