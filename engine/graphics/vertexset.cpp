/*
 * Supplies the size and texture coordinate position of each vertex layout and fills 2D quads in
 * the coloured layout. A transformed quad maps its corners, shifts copies of them and hands those
 * to the plain quad builder.
 */
#include "engine/graphics/vertexset.h"

#include <cstring>

namespace ZB50 {

namespace {
constexpr float kQuadDepth = 0.1f;
}

// Any kind not listed, kVertexKindNone included, counts as the lit layout; VertexTexCoordOffset
// must make the same choice.
std::uint32_t VertexStride(std::int32_t kind) {
    switch (kind) {
    case kVertexColored:
    case kVertexQuad:
        return sizeof(TVertexColored);
    case kVertexScreen:
        return sizeof(TVertexScreen);
    default:
        return sizeof(TVertexLit);
    }
}

std::uint32_t VertexTexCoordOffset(std::int32_t kind) {
    switch (kind) {
    case kVertexColored:
    case kVertexQuad:
        return offsetof(TVertexColored, u);
    case kVertexScreen:
        return offsetof(TVertexScreen, u);
    default:
        return offsetof(TVertexLit, u);
    }
}

void BuildColoredQuad(TVertexColored out[4], const TVec2 corners[4], const TVec2 uvRect[2], float alpha,
                      const TColor& color) {
    std::memset(static_cast<void*>(out), 0, sizeof(TVertexColored) * 4);
    // Out-of-range channels are clamped so that they never spill into the next byte.
    const std::uint32_t packed = TPackedColor(TColor(color.r, color.g, color.b, alpha)).value;
    // Index i runs top-left, top-right, bottom-right, bottom-left like the corners: a rectangle
    // (0, 0) to (1, 1) gives (0, 0), (1, 0), (1, 1), (0, 1).
    const float us[4] = {uvRect[0].x, uvRect[1].x, uvRect[1].x, uvRect[0].x};
    const float vs[4] = {uvRect[0].y, uvRect[0].y, uvRect[1].y, uvRect[1].y};
    for (int i = 0; i < 4; ++i) {
        out[i].x = corners[i].x;
        out[i].y = corners[i].y;
        out[i].z = kQuadDepth;
        out[i].color = packed;
        out[i].u = us[i];
        out[i].v = vs[i];
    }
}

void BuildTransformedQuad(const TVec2& offset, TVertexColored out[4], TVec2 corners[4], const TVec2 uvRect[2],
                          const TMat3& matrix, float alpha, const TColor& color) {
    for (int i = 0; i < 4; ++i)
        corners[i] = Transform(corners[i], matrix);
    // The offset goes into a copy, so the caller gets back corners that are mapped but not moved.
    TVec2 moved[4];
    for (int i = 0; i < 4; ++i)
        moved[i] = corners[i] + offset;
    BuildColoredQuad(out, moved, uvRect, alpha, color);
}

} // namespace ZB50
