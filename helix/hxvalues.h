#pragma once

// The framework's value types. Each is the engine value it extends, so it can
// be handed to the engine as that type, plus reference members through which
// game code writes the engine fields directly. A value's references always
// designate its own fields: copying and assigning move the numbers only.

#include "engine/platform/color.h"
#include "engine/platform/rect.h"
#include "engine/platform/vector.h"

#include <cstdint>

class hxPoint : public ZB50::TPoint {
public:
    hxPoint() : hxPoint(0, 0) {}
    hxPoint(int32_t x_, int32_t y_) : TPoint(x_, y_), x(TPoint::x), y(TPoint::y), coords(TPoint::x) {}
    hxPoint(const ZB50::TPoint& p) : hxPoint(p.x, p.y) {}
    hxPoint(const hxPoint& p) : hxPoint(p.TPoint::x, p.TPoint::y) {}
    hxPoint& operator=(const hxPoint& p) {
        TPoint::operator=(p);
        return *this;
    }
    hxPoint& operator=(const ZB50::TPoint& p) {
        TPoint::operator=(p);
        return *this;
    }
    virtual ~hxPoint() = default;

    int32_t& x;
    int32_t& y;
    // The coordinates as a whole, starting at x.
    int32_t& coords;
};

class hxV3d : public ZB50::TVec3 {
public:
    hxV3d() : hxV3d(0.0f, 0.0f, 0.0f) {}
    hxV3d(float x_, float y_, float z_)
        : TVec3(x_, y_, z_), x(TVec3::x), y(TVec3::y), z(TVec3::z), coords(TVec3::x) {}
    hxV3d(const ZB50::TVec3& v) : hxV3d(v.x, v.y, v.z) {}
    hxV3d(const hxV3d& v) : hxV3d(v.TVec3::x, v.TVec3::y, v.TVec3::z) {}
    hxV3d& operator=(const hxV3d& v) {
        TVec3::operator=(v);
        return *this;
    }
    hxV3d& operator=(const ZB50::TVec3& v) {
        TVec3::operator=(v);
        return *this;
    }
    virtual ~hxV3d() = default;

    float& x;
    float& y;
    float& z;
    // The coordinates as a whole, starting at x.
    float& coords;
};

class hxCColour : public ZB50::TColor {
public:
    hxCColour() : hxCColour(0.0f, 0.0f, 0.0f, 0.0f) {}
    hxCColour(float r_, float g_, float b_, float a_)
        : TColor(r_, g_, b_, a_), r(TColor::r), g(TColor::g), b(TColor::b), a(TColor::a) {}
    hxCColour(const ZB50::TColor& c) : hxCColour(c.r, c.g, c.b, c.a) {}
    hxCColour(const hxCColour& c) : hxCColour(c.TColor::r, c.TColor::g, c.TColor::b, c.TColor::a) {}
    hxCColour& operator=(const hxCColour& c) {
        TColor::operator=(c);
        return *this;
    }
    hxCColour& operator=(const ZB50::TColor& c) {
        TColor::operator=(c);
        return *this;
    }
    virtual ~hxCColour() = default;

    float& r;
    float& g;
    float& b;
    float& a;
};

class hxRect : public ZB50::TRect {
public:
    hxRect() = default;
    hxRect(int32_t left_, int32_t top_, int32_t right_, int32_t bottom_)
        : TRect(left_, top_, right_, bottom_) {}
    hxRect(const ZB50::TRect& r) : TRect(r) {}
    hxRect(const hxRect&) = default;
    hxRect& operator=(const hxRect&) = default;
    hxRect& operator=(const ZB50::TRect& r) {
        TRect::operator=(r);
        return *this;
    }
    virtual ~hxRect() = default;
};
