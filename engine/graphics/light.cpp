/*
 * Compares lights and materials field by field with exact float equality, so 0.0f equals -0.0f
 * while a NaN colour makes a value unequal even to itself.
 */
#include "engine/graphics/light.h"

namespace ZB50 {

bool SameColor(const TColor& a, const TColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A field added to TLight must be added here too, or lights differing only in it compare equal.
bool operator==(const TLight& a, const TLight& b) {
    return a.type == b.type && SameColor(a.diffuse, b.diffuse) && SameColor(a.specular, b.specular) &&
           SameColor(a.ambient, b.ambient) && a.position == b.position && a.direction == b.direction &&
           a.range == b.range && a.attenuation0 == b.attenuation0 && a.attenuation1 == b.attenuation1 &&
           a.attenuation2 == b.attenuation2 && a.theta == b.theta && a.phi == b.phi && a.enabled == b.enabled;
}

bool operator==(const TMaterial& a, const TMaterial& b) {
    return SameColor(a.diffuse, b.diffuse) && SameColor(a.ambient, b.ambient) &&
           SameColor(a.specular, b.specular) && SameColor(a.emissive, b.emissive) && a.power == b.power;
}

} // namespace ZB50
