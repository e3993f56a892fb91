#include "engine/platform/quat.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace ZB50 {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const TVec4& a, const TVec4& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

void ExpectNear(const TMat4& a, const TMat4& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << "m" << r << c;
}

TMat4 Rotation(const TVec3& axis, float angle) {
    TMat4 m;
    m.Rotation(axis, angle);
    return m;
}

// Quaternion of a rotation by angle about a unit axis, in the matrices' handedness.
TQuat AxisAngle(const TVec3& axis, float angle) {
    const float s = std::sin(angle / 2);
    return TQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2));
}

TEST(Quat, IdentityBothWays) {
    TQuat q(5, 5, 5, 5);
    q.FromMatrix(TMat4());
    ExpectNear(q, TQuat(0, 0, 0, 1), 0.0f);
    ExpectNear(TQuat(0, 0, 0, 1).ToMatrix(), TMat4(), 0.0f);
}

TEST(Quat, MatrixRoundTripOnEveryBranch) {
    struct Case {
        TVec3 axis;
        float angle;
    };
    // Small angles take the positive-trace branch; half turns about each axis take
    // the branch of the largest diagonal element.
    const Case cases[] = {
        {{0, 0, 1}, 0.3f}, {{0.6f, 0, 0.8f}, 1.2f}, {{1, 0, 0}, kPi},
        {{0, 1, 0}, kPi},  {{0, 0, 1}, kPi},        {{0.48f, 0.6f, 0.64f}, 2.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis.x << "," << c.axis.y << "," << c.axis.z << " " << c.angle);
        const TMat4 r = Rotation(c.axis, c.angle);
        TQuat q;
        q.FromMatrix(r);
        EXPECT_NEAR(q.Length(), 1.0f, 1e-5f);
        ExpectNear(q.ToMatrix(), r);
        // Same rotation as the axis-angle quaternion, up to the sign of the whole.
        const TQuat want = AxisAngle(c.axis, c.angle);
        ExpectNear(Dot(q, want) < 0 ? TQuat(-q) : q, want);
    }
}

TEST(Quat, FromMatrixDropsScaleAndTranslation) {
    const TMat4 r = Rotation(TVec3(0, 1, 0), 0.7f);
    TQuat plain;
    plain.FromMatrix(r);

    TMat4 scaled = r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            scaled.m[i][j] *= 2;
    scaled.Translate(TVec3(10, 20, 30));
    scaled.m[0][3] = 0.5f; // projective column is ignored too
    TQuat q;
    q.FromMatrix(scaled);
    ExpectNear(q, plain);
}

TEST(Quat, Slerp) {
    const TQuat a = AxisAngle(TVec3(0, 0, 1), 0.0f);
    const TQuat b = AxisAngle(TVec3(0, 0, 1), 1.0f);
    ExpectNear(SlerpQuaternion(a, b, 0), a);
    ExpectNear(SlerpQuaternion(a, b, 1), b);
    ExpectNear(SlerpQuaternion(a, b, 0.5f), AxisAngle(TVec3(0, 0, 1), 0.5f));

    // Pointing apart: the far end is -b, the shorter arc.
    const TQuat negB(-b);
    ExpectNear(SlerpQuaternion(a, negB, 1), b);
    ExpectNear(SlerpQuaternion(a, negB, 0.5f), AxisAngle(TVec3(0, 0, 1), 0.5f));

    // q and -q are the same rotation: every step stays on q.
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
        ExpectNear(SlerpQuaternion(b, negB, t), b);

    // Nearly equal rotations blend linearly and stay unit length.
    const TQuat c = AxisAngle(TVec3(0, 0, 1), 0.01f);
    const TQuat mid = SlerpQuaternion(a, c, 0.5f);
    EXPECT_NEAR(mid.Length(), 1.0f, 1e-6f);
    ExpectNear(mid, AxisAngle(TVec3(0, 0, 1), 0.005f));
}

TEST(Quat, ScaleAndAdd) {
    TQuat q = ScaleQuat(2, TQuat(1, 2, 3, 4));
    ExpectNear(q, TQuat(2, 4, 6, 8), 0.0f);
    q += TQuat(1, 1, 1, 1);
    ExpectNear(q, TQuat(3, 5, 7, 9), 0.0f);
}

} // namespace
} // namespace ZB50
