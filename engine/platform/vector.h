#pragma once

namespace ZB50 {

struct TVec3;
struct TVec4;

// Plain float vectors. Arithmetic stays in single precision on purpose: results
// must match bit for bit across builds, and they feed vertex data directly.
struct TVec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr TVec2() = default;
    constexpr TVec2(float x_, float y_) : x(x_), y(y_) {}
    explicit TVec2(const TVec3& v);

    TVec2& operator+=(const TVec2& v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    TVec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    TVec2 operator-() const { return TVec2(-x, -y); }
};

inline TVec2 operator+(const TVec2& a, const TVec2& b) {
    return TVec2(a.x + b.x, a.y + b.y);
}
inline TVec2 operator*(const TVec2& v, float s) {
    return TVec2(v.x * s, v.y * s);
}

struct TVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr TVec3() = default;
    constexpr TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}
    explicit TVec3(const TVec4& v);

    TVec3& operator+=(const TVec3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    TVec3& operator-=(const TVec3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    TVec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    TVec3& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    TVec3 operator-() const { return TVec3(-x, -y, -z); }

    float LengthSquared() const;
    float Length() const;
    // Leaves a zero vector unchanged instead of dividing by zero.
    void Normalize();
};

inline TVec3 operator+(const TVec3& a, const TVec3& b) {
    return TVec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline TVec3 operator-(const TVec3& a, const TVec3& b) {
    return TVec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline TVec3 operator*(const TVec3& v, float s) {
    return TVec3(v.x * s, v.y * s, v.z * s);
}
inline TVec3 operator*(float s, const TVec3& v) {
    return TVec3(v.x * s, v.y * s, v.z * s);
}
// Exact comparison, no tolerance.
inline bool operator==(const TVec3& a, const TVec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool operator!=(const TVec3& a, const TVec3& b) {
    return !(a == b);
}

float Dot(const TVec3& a, const TVec3& b);
TVec3 Cross(const TVec3& a, const TVec3& b);

// Also the storage of quaternions.
struct TVec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr TVec4() = default;
    constexpr TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr TVec4(const TVec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    TVec4& operator+=(const TVec4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    TVec4& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    TVec4& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
    TVec4 operator-() const { return TVec4(-x, -y, -z, -w); }

    float LengthSquared() const;
    float Length() const;
    // Leaves a zero vector unchanged instead of dividing by zero.
    void Normalize();
};

inline TVec4 operator+(const TVec4& a, const TVec4& b) {
    return TVec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline TVec4 operator*(float s, const TVec4& v) {
    return TVec4(v.x * s, v.y * s, v.z * s, v.w * s);
}
inline TVec4 operator*(const TVec4& v, float s) {
    return TVec4(v.x * s, v.y * s, v.z * s, v.w * s);
}
inline TVec4 operator/(const TVec4& v, float s) {
    return TVec4(v.x / s, v.y / s, v.z / s, v.w / s);
}

float Dot(const TVec4& a, const TVec4& b);
// The vector orthogonal to all three: component i is the 3x3 determinant of the
// three vectors with component i left out, signed +, -, +, -. Dot(d, Cross(a, b, c))
// is then the determinant of the rows d, a, b, c.
TVec4 Cross(const TVec4& a, const TVec4& b, const TVec4& c);

inline TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}
inline TVec3::TVec3(const TVec4& v) : x(v.x), y(v.y), z(v.z) {}

} // namespace ZB50
