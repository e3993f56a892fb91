#pragma once

// A 4x4 matrix (row vectors, translation in the fourth row), on its own
// storage or over an outside matrix such as a model instance's transform.

#include "helix/hxvalues.h"

namespace ZB50 {
struct TMat4;
}

class hxIMat4 {
public:
    virtual void identitySet() = 0;
    // Adds the offset to the translation row.
    virtual void translationSet(const hxV3d& offset) = 0;
    // Becomes a pure rotation about the y axis.
    virtual void yRotationSet(float angle) = 0;
    // Becomes a view matrix.
    virtual void lookAtSet(const hxV3d& eye, const hxV3d& target, const hxV3d& up) = 0;
    // The wrapper's own matrix (the copy the renderer is given).
    virtual const ZB50::TMat4& ownMatrixGet() const = 0;
    virtual ~hxIMat4() = default;
};
