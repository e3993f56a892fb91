#pragma once

// Draws glyph spans through the renderer, each span as a pixel-exact quad of
// pre-transformed vertices (OpenGL has no Direct3D line rules to calibrate
// against). Going through the renderer's 2D effect and draw cache keeps its
// state caches true to the device, so whatever is drawn after text starts
// from the states it expects.

#include "engine/ui/qfminivecdraw.h"

#include <vector>

namespace ZB50 {

class TRendererSpanRenderer : public TSpanRenderer {
public:
    // The renderer's 2D effect draws without a texture from now on.
    void PrepareUntextured() override;
    // Inside a 2D block of the renderer; outside one the renderer refuses.
    void DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) override;

private:
    std::vector<TSpanVertex> mQuads;
};

} // namespace ZB50
