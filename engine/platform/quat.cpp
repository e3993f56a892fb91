/*
 * Converts between unit quaternions and rotation matrices and interpolates between two rotations.
 * Matrices use the row-vector layout: the upper three rows hold the rotated x, y and z axes, and
 * FromMatrix and ToMatrix must agree on that or rotations come back inverted. The formulas assume
 * unit length, which ToMatrix and SlerpQuaternion do not check.
 */
#include "engine/platform/quat.h"

#include <algorithm>
#include <cmath>

namespace ZB50 {

namespace {

// A determinant this far from 1 means scale or shear: re-orthonormalise first.
constexpr float kUnitDeterminantTolerance = 0.01f;
// Above this |cos| the arc is too short for sin(theta) to divide by safely.
constexpr float kSlerpLinearThreshold = 0.99f;

TVec3 Row3(const TMat4& m, int r) {
    return TVec3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

} // namespace

void TQuat::FromMatrix(const TMat4& source) {
    TMat4 m = source;
    m.m[0][3] = 0.0f;
    m.m[1][3] = 0.0f;
    m.m[2][3] = 0.0f;
    if (std::fabs(m.Determinant() - 1.0f) > kUnitDeterminantTolerance) {
        TVec3 rx = Row3(m, 0);
        rx.Normalize();
        // Only the first two rows steer the result: z is rebuilt from them and y from z and x, so
        // a mirrored input still yields a proper rotation.
        TVec3 rz = Cross(rx, Row3(m, 1));
        rz.Normalize();
        const TVec3 ry = Cross(rz, rx);
        m.SetRow(0, TVec4(rx, 0.0f));
        m.SetRow(1, TVec4(ry, 0.0f));
        m.SetRow(2, TVec4(rz, 0.0f));
    }
    // Each branch divides by four times the component it finds first, chosen large enough to keep
    // s away from zero. A half turn about x has diagonal 1, -1, -1 and trace -1, so the x branch
    // gets s = 4, x = 1, w = 0.
    const float trace = m.m[0][0] + m.m[1][1] + m.m[2][2];
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        w = s / 4.0f;
        x = (m.m[1][2] - m.m[2][1]) / s;
        y = (m.m[2][0] - m.m[0][2]) / s;
        z = (m.m[0][1] - m.m[1][0]) / s;
    } else if (m.m[0][0] > m.m[1][1] && m.m[0][0] > m.m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m.m[0][0] - m.m[1][1] - m.m[2][2]);
        x = s / 4.0f;
        w = (m.m[1][2] - m.m[2][1]) / s;
        y = (m.m[1][0] + m.m[0][1]) / s;
        z = (m.m[2][0] + m.m[0][2]) / s;
    } else if (m.m[1][1] > m.m[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + m.m[1][1] - m.m[0][0] - m.m[2][2]);
        y = s / 4.0f;
        w = (m.m[2][0] - m.m[0][2]) / s;
        x = (m.m[1][0] + m.m[0][1]) / s;
        z = (m.m[2][1] + m.m[1][2]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + m.m[2][2] - m.m[0][0] - m.m[1][1]);
        z = s / 4.0f;
        w = (m.m[0][1] - m.m[1][0]) / s;
        x = (m.m[2][0] + m.m[0][2]) / s;
        y = (m.m[2][1] + m.m[1][2]) / s;
    }
}

TMat4 TQuat::ToMatrix() const {
    return TMat4(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * w * z, 2.0f * x * z - 2.0f * w * y,
                 0.0f, 2.0f * x * y - 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z,
                 2.0f * y * z + 2.0f * w * x, 0.0f, 2.0f * x * z + 2.0f * w * y, 2.0f * y * z - 2.0f * w * x,
                 1.0f - 2.0f * x * x - 2.0f * y * y, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

TQuat SlerpQuaternion(const TQuat& q1, const TQuat& q2, float t) {
    const float c = std::clamp(Dot(q1, q2), -1.0f, 1.0f);
    // q and -q are the same rotation, so flipping the weight of q2 takes the shorter way round.
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    const float cosTheta = std::fabs(c);
    if (cosTheta < kSlerpLinearThreshold) {
        const float theta = std::acos(cosTheta);
        const float sinTheta = std::sin(theta);
        return TQuat((std::sin((1.0f - t) * theta) / sinTheta) * q1 +
                     (sign * std::sin(t * theta) / sinTheta) * q2);
    }
    // A straight blend falls slightly inside the unit sphere, so it is renormalised.
    TVec4 r = (1.0f - t) * q1 + (sign * t) * q2;
    r.Normalize();
    return TQuat(r);
}

TQuat ScaleQuat(float s, const TQuat& q) {
    return TQuat(s * q);
}

} // namespace ZB50
