#pragma once

#include "engine/platform/matrix.h"
#include "engine/platform/vector.h"

namespace ZB50 {

// Quaternion (x, y, z, w), w the scalar part, stored as a TVec4.
struct TQuat : TVec4 {
    constexpr TQuat() = default;
    constexpr TQuat(float x_, float y_, float z_, float w_) : TVec4(x_, y_, z_, w_) {}
    constexpr explicit TQuat(const TVec4& v) : TVec4(v) {}

    // Sets the rotation part of m; translation and scale are dropped.
    void FromMatrix(const TMat4& m);
    TMat4 ToMatrix() const;

    TQuat& operator+=(const TQuat& q) {
        TVec4::operator+=(q);
        return *this;
    }
};

// Always along the shorter arc: q2 is negated when the two point apart.
TQuat SlerpQuaternion(const TQuat& q1, const TQuat& q2, float t);
TQuat ScaleQuat(float s, const TQuat& q);

} // namespace ZB50
