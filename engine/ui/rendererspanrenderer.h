#pragma once

// Draws glyph spans through the renderer as pixel-exact quads of
// pre-transformed vertices (OpenGL has no Direct3D line rules to calibrate
// against). Going through the renderer's 2D effect and draw cache keeps its
// state caches true to the device, so whatever is drawn after text starts
// from the states it expects.

#include "engine/ui/qfminivecdraw.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ZB50 {

class TRendererSpanRenderer : public TSpanRenderer {
public:
    // The renderer's 2D effect draws without a texture from now on.
    void PrepareUntextured() override;
    // Inside a 2D block of the renderer; outside one the renderer refuses.
    void DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) override;

private:
    // A span's quad corners: left, right (exclusive) and top, in pixels.
    struct Span {
        float x0, x1, y0;
        int vertex; // its start vertex
    };
    // A quad that may grow by the row y: its span's ends, colour and depth.
    struct RowKey {
        float x0, x1;
        std::uint32_t colour;
        float z, y;
        bool operator==(const RowKey& o) const {
            return x0 == o.x0 && x1 == o.x1 && colour == o.colour && z == o.z && y == o.y;
        }
    };
    struct RowKeyHash {
        size_t operator()(const RowKey& k) const;
    };

    std::vector<TSpanVertex> mQuads; // four corners a quad
    std::vector<std::uint16_t> mIndices;
    std::vector<Span> mSpans, mByRow;
    std::unordered_map<RowKey, size_t, RowKeyHash> mOpen;
};

} // namespace ZB50
