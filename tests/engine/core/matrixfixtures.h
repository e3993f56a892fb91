#pragma once

// Plain translations the model and skeleton tests build their fixtures from.

#include "engine/platform/matrix.h"

namespace ZB50::testing {

// Moved along x, as a world matrix holds it (last row).
inline TMat4 MovedAlongX(float x) {
    TMat4 m;
    m.m[3][0] = x;
    return m;
}

// A translation in the last column, as bones and the document hold it.
inline TMat4 BoneTranslation(float x, float y, float z) {
    TMat4 m;
    m.m[0][3] = x;
    m.m[1][3] = y;
    m.m[2][3] = z;
    return m;
}

} // namespace ZB50::testing
