/*
 * Does the matrix arithmetic for 3D views and projections and for 2D affine transforms. The
 * projection builders start from an all-zero matrix and share one focal length and one depth
 * mapping, so they differ only in scale and offset. Inversion goes through the cofactor rows,
 * which also yield the determinant. In-place 4x4 rotation is a full product and turns the
 * translation too, while in-place 3x3 rotation and scaling go through MultiplyInto, which leaves
 * the translation alone.
 */
#include "engine/platform/matrix.h"

#include <cmath>

namespace ZB50 {

namespace {

// Stands in for the shifted projection's edge terms when the shift reaches a full
// viewport, where 1 - |shift| is 0.
constexpr float kShiftEdge = 10000.0f;

} // namespace

TMat4::TMat4() {
    SetIdentity();
}

TMat4::TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

TMat4::TMat4(std::span<const float, 16> a) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = a[r * 4 + c];
}

void TMat4::SetRow(int r, const TVec4& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
    m[r][3] = v.w;
}

void TMat4::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// Equals multiplying by a translation matrix on the right as long as the last column is (0, 0, 0,
// 1), so t is not turned or scaled by what the matrix already holds.
void TMat4::Translate(const TVec3& t) {
    m[3][0] += t.x;
    m[3][1] += t.y;
    m[3][2] += t.z;
}

TMat4& TMat4::operator/=(float s) {
    for (auto& row : m)
        for (float& e : row)
            e /= s;
    return *this;
}

float TMat4::Determinant() const {
    return Dot(GetRow(0), Cross(GetRow(1), GetRow(2), GetRow(3)));
}

// Row i holds the signed cofactors of row i, not yet transposed; Inverse does that. The minus
// signs on rows 1 and 3 are the alternating cofactor signs.
TMat4 TMat4::Adjoint() const {
    const TVec4 r0 = GetRow(0), r1 = GetRow(1), r2 = GetRow(2), r3 = GetRow(3);
    TMat4 j;
    j.SetRow(0, Cross(r1, r2, r3));
    j.SetRow(1, -Cross(r0, r2, r3));
    j.SetRow(2, Cross(r0, r1, r3));
    j.SetRow(3, -Cross(r0, r1, r2));
    return j;
}

TMat4 TMat4::Inverse() const {
    const TMat4 j = Adjoint();
    // Row 0 of the cofactors dotted with row 0 is the determinant, so the cross products are not
    // computed again.
    const float d = Dot(j.GetRow(0), GetRow(0));
    // Only an exact zero counts as singular. The caller cannot tell this identity from a real
    // inverse.
    if (d == 0.0f) return TMat4();
    TMat4 inv = j.Transpose();
    inv /= d;
    return inv;
}

TMat4 TMat4::Transpose() const {
    TMat4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m[c][r];
    return t;
}

TMat4 TMat4::LookAt(const TVec3& eye, const TVec3& target, const TVec3& up) {
    TVec3 z = target - eye;
    z.Normalize();
    TVec3 x = Cross(up, z);
    x.Normalize();
    // Needs no normalising, as z and x are already perpendicular unit vectors. That requires up
    // not to be parallel to the view direction, where the cross product for x is zero.
    const TVec3 y = Cross(z, x);
    // The axes fill the columns, so p*M dots p with each of them, and the last row brings the eye
    // to the origin. With the eye at (0, 0, -5) looking at the origin, m[3][2] is 5 and the origin
    // lands at depth 5.
    return TMat4(x.x, y.x, z.x, 0.0f, //
                 x.y, y.y, z.y, 0.0f, //
                 x.z, y.z, z.z, 0.0f, //
                 -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f);
}

namespace {

// The default constructor gives the identity, whose 1 in m[3][3] would be added to w in the
// perspective matrices, which never write that element.
TMat4 Zero() {
    return TMat4(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 0.0f);
}

// The cotangent of half the angle: a 90 degree fov gives 1. An fov of 0 would divide by zero.
float FocalLength(float fov) {
    return std::cos(fov / 2.0f) / std::sin(fov / 2.0f);
}

// Copies z into w, so the later divide by w gives both perspective and depth. With n = 1 and f =
// 5, z = 1 gives 0 / 1 = 0 and z = 5 gives 5 / 5 = 1. n and f must differ.
void SetDepthRange(TMat4& p, float n, float f) {
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1.0f;
    p.m[3][2] = -n * f / (f - n);
}

} // namespace

TMat4 TMat4::Perspective(float zNear, float zFar, float fov, float aspect) {
    const float k = FocalLength(fov);
    TMat4 p = Zero();
    p.m[0][0] = k / aspect;
    p.m[1][1] = k;
    SetDepthRange(p, zNear, zFar);
    return p;
}

TMat4 TMat4::PerspectiveShifted(float zNear, float zFar, float fov, float aspect, const TVec2& shift) {
    const float k = FocalLength(fov);
    const float ax = std::fabs(shift.x);
    const float ay = std::fabs(shift.y);
    TMat4 p = Zero();
    // A shift of exactly one leaves no visible viewport on that axis; scale by the
    // edge constant rather than produce infinities.
    if (ax == 1.0f) {
        p.m[0][0] = (k / aspect) * kShiftEdge;
        p.m[2][0] = -kShiftEdge;
    } else {
        p.m[0][0] = (k / aspect) / (1.0f - ax);
        // This term is multiplied by z and later divided by w = z, so it is a constant offset. A
        // shift.x of 0.5 doubles the scale and puts the view axis at x = 1, the right edge.
        p.m[2][0] = shift.x / (1.0f - ax);
    }
    if (ay == 1.0f) {
        p.m[1][1] = k * kShiftEdge;
        p.m[2][1] = -kShiftEdge;
    } else {
        p.m[1][1] = k / (1.0f - ay);
        // The sign is opposite to x: a shift.y of 0.5 puts the view axis at y = -1, the bottom
        // edge.
        p.m[2][1] = -shift.y / (1.0f - ay);
    }
    SetDepthRange(p, zNear, zFar);
    return p;
}

TMat4 TMat4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    TMat4 p = Zero();
    p.m[0][0] = 2.0f / (right - left);
    p.m[1][1] = 2.0f / (top - bottom);
    p.m[2][2] = 1.0f / (zFar - zNear);
    // With left 0 and right 800 the scale is 1/400 and this offset -1, so x runs from -1 to 1.
    // Passing bottom 600 and top 0 flips y, putting y = 0 at the top.
    p.m[3][0] = (left + right) / (left - right);
    p.m[3][1] = (top + bottom) / (bottom - top);
    p.m[3][2] = zNear / (zNear - zFar);
    p.m[3][3] = 1.0f;
    return p;
}

// The signs of the sine terms suit row vectors: a quarter turn about +y takes +z to +x. An axis
// that is not of unit length also distorts.
void TMat4::Rotation(const TVec3& u, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float d = 1.0f - c;
    const TMat4 r(c + u.x * u.x * d, u.x * u.y * d + u.z * s, u.x * u.z * d - u.y * s, 0.0f, //
                  u.x * u.y * d - u.z * s, c + u.y * u.y * d, u.y * u.z * d + u.x * s, 0.0f, //
                  u.x * u.z * d + u.y * s, u.y * u.z * d - u.x * s, c + u.z * u.z * d, 0.0f, //
                  0.0f, 0.0f, 0.0f, 1.0f);
    *this = Multiply(*this, r);
}

void TMat4::RotationY(float angle) {
    Rotation(TVec3(0.0f, 1.0f, 0.0f), angle);
}

TMat4 Multiply(const TMat4& a, const TMat4& b) {
    TMat4 p;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            p.m[r][c] =
                a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return p;
}

TVec4 Transform(const TVec4& v, const TMat4& m) {
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + v.w * m.m[3][c];
    return TVec4(out[0], out[1], out[2], out[3]);
}

TVec3 TransformPoint(const TVec3& p, const TMat4& m) {
    return TVec3(Transform(TVec4(p, 1.0f), m));
}

// The layout is the transpose of a TMat4 without its last column: n[3] here is m[3][0] there.
TVec3 TransformPoint3x4(std::span<const float, 12> n, const TVec3& p) {
    float out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = n[i * 4 + 0] * p.x + n[i * 4 + 1] * p.y + n[i * 4 + 2] * p.z + n[i * 4 + 3];
    return TVec3(out[0], out[1], out[2]);
}

TMat3::TMat3() : m{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}} {}

TMat3::TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
             float m22)
    : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

TMat3::TMat3(std::span<const float, 9> a) {
    *this = a;
}

TMat3& TMat3::operator=(std::span<const float, 9> a) {
    if (a.data() == &m[0][0]) return *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = a[r * 3 + c];
    return *this;
}

// Takes +x towards +y for a positive angle.
void TMat3::Rotate(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    MultiplyInto(*this, TMat3(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f));
}

void TMat3::Scale(float s) {
    MultiplyInto(*this, TMat3(s, 0.0f, 0.0f, 0.0f, s, 0.0f, 0.0f, 0.0f, 1.0f));
}

TVec2 Transform(const TVec2& p, const TMat3& m) {
    return TVec2(p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0],
                 p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]);
}

TMat3 Multiply(const TMat3& a, const TMat3& b) {
    TMat3 p;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    return p;
}

// All four products are computed before any is stored, since each needs old elements; this also
// lets l be m itself. The translation of l is ignored, unlike in Multiply.
void MultiplyInto(TMat3& m, const TMat3& l) {
    const float a00 = m.m[0][0] * l.m[0][0] + m.m[0][1] * l.m[1][0];
    const float a01 = m.m[0][0] * l.m[0][1] + m.m[0][1] * l.m[1][1];
    const float a10 = m.m[1][0] * l.m[0][0] + m.m[1][1] * l.m[1][0];
    const float a11 = m.m[1][0] * l.m[0][1] + m.m[1][1] * l.m[1][1];
    m.m[0][0] = a00;
    m.m[0][1] = a01;
    m.m[0][2] = 0.0f;
    m.m[1][0] = a10;
    m.m[1][1] = a11;
    m.m[1][2] = 0.0f;
}

} // namespace ZB50
