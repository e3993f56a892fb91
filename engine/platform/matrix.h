#pragma once

#include "engine/platform/vector.h"

#include <span>

namespace ZB50 {

// 4x4 float matrix for row vectors: a point p maps to p*M, the translation is row 3,
// and applying A then B is A*B. Projections are left-handed with depth 0 to 1.
struct TMat4 {
    float m[4][4];

    TMat4(); // identity
    TMat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
          float m21, float m22, float m23, float m30, float m31, float m32, float m33);
    // Sixteen floats, row by row.
    explicit TMat4(std::span<const float, 16> a);

    TVec4 GetRow(int r) const { return TVec4(m[r][0], m[r][1], m[r][2], m[r][3]); }
    void SetRow(int r, const TVec4& v);

    void SetIdentity();
    // Adds t to the translation row.
    void Translate(const TVec3& t);
    TMat4& operator/=(float s);

    float Determinant() const;
    TMat4 Adjoint() const;
    // The identity when the matrix is singular.
    TMat4 Inverse() const;
    TMat4 Transpose() const;

    static TMat4 LookAt(const TVec3& eye, const TVec3& target, const TVec3& up);
    // fov is the vertical field of view in radians, aspect is width over height.
    static TMat4 Perspective(float zNear, float zFar, float fov, float aspect);
    // For a viewport cut off at one side; shift (0, 0) is Perspective. A shift of
    // exactly +-1 on an axis pins that axis instead of dividing by zero.
    static TMat4 PerspectiveShifted(float zNear, float zFar, float fov, float aspect, const TVec2& shift);
    static TMat4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);

    // M becomes M*R, R the rotation by angle radians about axis (used as given, not normalised).
    void Rotation(const TVec3& axis, float angle);
    void RotationY(float angle);
};

TMat4 Multiply(const TMat4& a, const TMat4& b);
// The row vector v*M.
TVec4 Transform(const TVec4& v, const TMat4& m);
// (p, 1)*M without the divide by w.
TVec3 TransformPoint(const TVec3& p, const TMat4& m);
// Column-vector form for a 3x4 matrix stored row by row, translation in the last column.
TVec3 TransformPoint3x4(std::span<const float, 12> n, const TVec3& p);

// 3x3 matrix for 2D affine transforms: (x, y) is taken as (x, y, 1), rows 0 and 1
// hold the linear part and row 2 the translation.
struct TMat3 {
    float m[3][3];

    TMat3(); // identity
    TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    // Nine floats, row by row.
    explicit TMat3(std::span<const float, 9> a);
    TMat3& operator=(std::span<const float, 9> a);

    // M's linear part becomes M's times the rotation; the translation is kept.
    void Rotate(float angle);
    // M's linear part becomes M's times diag(s, s); the translation is kept.
    void Scale(float s);
};

TVec2 Transform(const TVec2& p, const TMat3& m);
TMat3 Multiply(const TMat3& a, const TMat3& b);
// Upper 2x2 of M becomes M's times L's; row 2 of M is kept and m02, m12 become 0.
void MultiplyInto(TMat3& m, const TMat3& l);

} // namespace ZB50
