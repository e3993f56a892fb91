#include "engine/ui/rendererspanrenderer.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/vertexset.h"

#include <algorithm>

namespace ZB50 {

namespace {

constexpr int kCornersPerQuad = 4;
constexpr int kIndicesPerQuad = 6;
// Quads per indexed draw: their corners and indices fit the 16-bit indices
// and the draw cache's index batch.
constexpr size_t kQuadsPerDraw = 8192;
// Pixel centres lie on whole numbers: a pixel's edges are half a pixel away.
constexpr float kHalfPixel = 0.5f;

static_assert(sizeof(TSpanVertex) == sizeof(TVertexScreen), "spans are screen vertices");

} // namespace

void TRendererSpanRenderer::PrepareUntextured() {
    if (std::shared_ptr<TBasicEffect> effect = TRenderer::GetInstance()->GetBasicEffect())
        effect->SetTexture({});
}

void TRendererSpanRenderer::StartRow(float y) {
    // Only the row right below the last one can grow its quads; a jump
    // (the next glyph, the next line) leaves nothing open.
    if (y == mRow + 1.0f && !mRowQuads.empty()) {
        mOpenQuads.swap(mRowQuads);
    } else {
        mOpenQuads.clear();
    }
    mRowQuads.clear();
    mRow = y;
}

void TRendererSpanRenderer::DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) {
    for (int i = 0; i + 1 < count; i += 2) {
        const TSpanVertex& s = vertices[i];
        const float x0 = s.x - offsets.startX - kHalfPixel;
        const float x1 = vertices[i + 1].x - offsets.endX - kHalfPixel;
        const float y0 = s.y - offsets.y - kHalfPixel;
        const float y1 = y0 + 1.0f;
        if (y0 != mRow || mRowQuads.empty()) StartRow(y0);

        // Glyph stems repeat a span row after row, and every quad costs the
        // rasterizer its setup: a span of the same ends, colour and depth as
        // a quad ending on the row above grows that quad by a row. The span
        // is then drawn where the quad is, before the spans of its row that
        // came ahead of it; that is the same picture only when it shares no
        // pixel with them, since overlapping spans blend in their order.
        auto lower = [&](std::uint32_t q) -> TSpanVertex* { return &mQuads[q * kCornersPerQuad + 2]; };
        bool shares = false;
        for (const std::uint32_t q : mRowQuads)
            shares = shares || (lower(q)[1].x < x1 && x0 < lower(q)[0].x);
        if (!shares) {
            auto open = std::find_if(mOpenQuads.begin(), mOpenQuads.end(), [&](std::uint32_t q) {
                const TSpanVertex* c = lower(q);
                return c[1].x == x0 && c[0].x == x1 && c[0].colour == s.colour && c[0].z == s.z;
            });
            if (open != mOpenQuads.end()) {
                // Its lower corners move down by the row.
                TSpanVertex* c = lower(*open);
                c[0].y = c[1].y = y1;
                mRowQuads.push_back(*open);
                mOpenQuads.erase(open);
                continue;
            }
        }
        mRowQuads.push_back(static_cast<std::uint32_t>(mQuads.size() / kCornersPerQuad));
        // Corners: upper left, upper right, lower right, lower left.
        TSpanVertex corner = s;
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            corner.x = x;
            corner.y = y;
            mQuads.push_back(corner);
        }
        if (mQuads.size() == kQuadsPerDraw * kCornersPerQuad) FinishSpans();
    }
}

void TRendererSpanRenderer::FinishSpans() {
    const size_t quads = mQuads.size() / kCornersPerQuad;
    mRowQuads.clear();
    mOpenQuads.clear();
    if (quads == 0) return;
    // Four corners and six indices a quad rather than six corners: a third
    // fewer vertices for the device to transform, the same two triangles.
    if (mIndices.size() < quads * kIndicesPerQuad) {
        mIndices.clear();
        for (size_t q = 0; q < kQuadsPerDraw; ++q) {
            const auto c = static_cast<std::uint16_t>(q * kCornersPerQuad);
            for (const std::uint16_t corner : {0, 1, 2, 0, 2, 3})
                mIndices.push_back(static_cast<std::uint16_t>(c + corner));
        }
    }
    // The draw cache copies what it is given, so the quads are free again at once.
    TRenderer::GetInstance()->DrawIndexedVertices(
        kPrimTriangleList, TVertexSet(kVertexScreen, mQuads.data(), static_cast<std::int32_t>(quads * kCornersPerQuad)),
        mIndices.data(), static_cast<std::int32_t>(quads * kIndicesPerQuad));
    mQuads.clear();
}

} // namespace ZB50
