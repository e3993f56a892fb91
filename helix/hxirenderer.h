#pragma once

// The renderer as game code sees it: frames, 2D and 3D blocks, the camera
// and lights of 3D drawing.

#include "helix/hxvalues.h"

#include <cstdint>

namespace ZB50 {
struct TLight;
}

class hxIMat4;

class hxIRenderer {
public:
    // Aspect 0: the viewport's width over height.
    virtual void perspectiveSet(float nearPlane, float farPlane, float fieldOfView, float aspect) = 0;
    virtual void zBufferClear(float depth) = 0;
    // Null selects the engine's default light.
    virtual void lightSet(int32_t index, const ZB50::TLight* light) = 0;
    virtual void worldMatrixSet(hxIMat4& matrix) = 0;
    virtual void viewMatrixSet(hxIMat4& matrix) = 0;
    virtual void ambientSet(const hxCColour& colour) = 0;
    // Inside a frame or a render-target block.
    virtual bool drawingGet() = 0;
    virtual bool begin3d() = 0;
    virtual void end3d() = 0;
    // True when this call entered the 2D block.
    virtual bool begin2d() = 0;
    virtual void end2d() = 0;
    // False when the device cannot draw.
    virtual bool drawBegin() = 0;
    virtual void drawEnd() = 0;
    virtual ~hxIRenderer() = default;
};
