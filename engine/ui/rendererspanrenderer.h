#pragma once

// Draws glyph spans through the renderer as pixel-exact quads of
// pre-transformed vertices (OpenGL has no Direct3D line rules to calibrate
// against). Going through the renderer's 2D effect and draw cache keeps its
// state caches true to the device, so whatever is drawn after text starts
// from the states it expects.

#include "engine/ui/qfminivecdraw.h"

#include <cstdint>
#include <vector>

namespace ZB50 {

class TRendererSpanRenderer : public TSpanRenderer {
public:
    // The renderer's 2D effect draws without a texture from now on.
    void PrepareUntextured() override;
    // Kept as quads until FinishSpans, so that a glyph's rows join across
    // the drawer's batches.
    void DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) override;
    // Inside a 2D block of the renderer; outside one the renderer refuses.
    void FinishSpans() override;

private:
    void StartRow(float y);

    std::vector<TSpanVertex> mQuads; // four corners a quad, in drawing order
    std::vector<std::uint16_t> mIndices;
    // The row the last span lay on, the quads its spans made or grew, and
    // the quads of the row above it that may still grow by a row.
    float mRow = 0.0f;
    std::vector<std::uint32_t> mRowQuads;
    std::vector<std::uint32_t> mOpenQuads;
};

} // namespace ZB50
