/*
 * Computes products, lengths and unit vectors for the three- and four-component types, with every
 * length taken from Dot of a vector with itself.
 */
#include "engine/platform/vector.h"

#include <cmath>

namespace ZB50 {

float Dot(const TVec3& a, const TVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TVec3 Cross(const TVec3& a, const TVec3& b) {
    return TVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float TVec3::LengthSquared() const {
    return Dot(*this, *this);
}

float TVec3::Length() const {
    return std::sqrt(LengthSquared());
}

void TVec3::Normalize() {
    const float len = Length();
    // A vector so short that its squares underflow to zero, such as (1e-30, 0, 0), also stays as
    // it is.
    if (len != 0.0f) *this /= len;
}

float Dot(const TVec4& a, const TVec4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

namespace {

// Determinant of three columns, as first . (second x third).
float Det3(const TVec3& c0, const TVec3& c1, const TVec3& c2) {
    return Dot(c0, Cross(c1, c2));
}

} // namespace

TVec4 Cross(const TVec4& a, const TVec4& b, const TVec4& c) {
    // Each of these gathers one component of a, b and c, so three of them omit the fourth. Unit
    // vectors along x, y and z give w = -1.
    const TVec3 X(a.x, b.x, c.x);
    const TVec3 Y(a.y, b.y, c.y);
    const TVec3 Z(a.z, b.z, c.z);
    const TVec3 W(a.w, b.w, c.w);
    return TVec4(Det3(Y, Z, W), -Det3(X, Z, W), Det3(X, Y, W), -Det3(X, Y, Z));
}

float TVec4::LengthSquared() const {
    return Dot(*this, *this);
}

float TVec4::Length() const {
    return std::sqrt(LengthSquared());
}

void TVec4::Normalize() {
    const float len = Length();
    if (len != 0.0f) *this /= len;
}

} // namespace ZB50
