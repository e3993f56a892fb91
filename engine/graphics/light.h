#pragma once

// Lights and the material as the renderer records them; value types compared whole.

#include "engine/platform/color.h"
#include "engine/platform/vector.h"

#include <cstdint>

namespace ZB50 {

enum TLightType : std::int32_t {
    kLightDirectional = 0,
    kLightPoint = 1,
    kLightSpot = 2,
};

struct TLight {
    std::int32_t type = kLightDirectional;
    TColor diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    TColor specular;
    TColor ambient;
    TVec3 position;
    TVec3 direction{0.0f, 0.0f, 1.0f};
    float range = kDefaultRange;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f; // inner cone angle
    float phi = 0.0f;   // outer cone angle
    bool enabled = true;

    // The square root of the largest float: as far as a light can usefully reach.
    static constexpr float kDefaultRange = 1.8446743e19f;
};

bool operator==(const TLight& a, const TLight& b);
inline bool operator!=(const TLight& a, const TLight& b) {
    return !(a == b);
}

// 17 floats: four colours and the specular power.
struct TMaterial {
    TColor diffuse;
    TColor ambient;
    TColor specular;
    TColor emissive;
    float power = 0.0f;
};

bool operator==(const TMaterial& a, const TMaterial& b);
inline bool operator!=(const TMaterial& a, const TMaterial& b) {
    return !(a == b);
}

bool SameColor(const TColor& a, const TColor& b);

} // namespace ZB50
