#include "engine/ui/rendererspanrenderer.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/vertexset.h"

#include <algorithm>
#include <functional>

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

void TRendererSpanRenderer::DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) {
    mQuads.clear();
    mIndices.clear();
    mSpans.clear();
    for (int i = 0; i + 1 < count; i += 2) {
        const TSpanVertex& s = vertices[i];
        const TSpanVertex& e = vertices[i + 1];
        mSpans.push_back({s.x - offsets.startX - kHalfPixel, e.x - offsets.endX - kHalfPixel,
                          s.y - offsets.y - kHalfPixel, i});
    }
    // Glyph stems repeat a span row after row, and every quad costs the
    // rasterizer its setup: spans of the same ends, colour and depth on
    // neighbouring rows become one taller quad. Only when no two spans of
    // the batch share a pixel, so that the order they blend in is free.
    bool disjoint = true;
    mByRow.assign(mSpans.begin(), mSpans.end());
    std::sort(mByRow.begin(), mByRow.end(),
              [](const Span& a, const Span& b) { return a.y0 != b.y0 ? a.y0 < b.y0 : a.x0 < b.x0; });
    for (size_t i = 1; i < mByRow.size() && disjoint; ++i)
        disjoint = mByRow[i].y0 != mByRow[i - 1].y0 || mByRow[i - 1].x1 <= mByRow[i].x0;
    mOpen.clear();
    for (const Span& span : mSpans) {
        const TSpanVertex& s = vertices[span.vertex];
        const RowKey key{span.x0, span.x1, s.colour, s.z, span.y0};
        if (disjoint) {
            auto open = mOpen.find(key);
            if (open != mOpen.end()) {
                // The quad grows down by this row: its lower corners move.
                const size_t at = open->second;
                const float bottom = span.y0 + 1.0f;
                mQuads[at + 2].y = mQuads[at + 3].y = bottom;
                mOpen.erase(open);
                mOpen.emplace(RowKey{key.x0, key.x1, key.colour, key.z, bottom}, at);
                continue;
            }
        }
        const size_t at = mQuads.size();
        const float y1 = span.y0 + 1.0f;
        TSpanVertex corner = s;
        auto put = [&](float x, float y) {
            corner.x = x;
            corner.y = y;
            mQuads.push_back(corner);
        };
        put(span.x0, span.y0);
        put(span.x1, span.y0);
        put(span.x1, y1);
        put(span.x0, y1);
        if (disjoint) mOpen.emplace(RowKey{key.x0, key.x1, key.colour, key.z, y1}, at);
    }
    // Four corners and six indices a quad rather than six corners: a third
    // fewer vertices for the device to transform, the same two triangles.
    const size_t quads = mQuads.size() / kCornersPerQuad;
    for (size_t first = 0; first < quads; first += kQuadsPerDraw) {
        const size_t count = std::min(kQuadsPerDraw, quads - first);
        mIndices.clear();
        for (size_t q = 0; q < count; ++q) {
            const auto c = static_cast<std::uint16_t>(q * kCornersPerQuad);
            for (const std::uint16_t corner : {0, 1, 2, 0, 2, 3})
                mIndices.push_back(static_cast<std::uint16_t>(c + corner));
        }
        // The draw cache copies what it is given, so the buffers are free again at once.
        TRenderer::GetInstance()->DrawIndexedVertices(
            kPrimTriangleList,
            TVertexSet(kVertexScreen, mQuads.data() + first * kCornersPerQuad,
                       static_cast<std::int32_t>(count * kCornersPerQuad)),
            mIndices.data(), static_cast<std::int32_t>(count * kIndicesPerQuad));
    }
}

size_t TRendererSpanRenderer::RowKeyHash::operator()(const RowKey& k) const {
    size_t h = std::hash<float>()(k.x0);
    for (size_t part : {std::hash<float>()(k.x1), std::hash<std::uint32_t>()(k.colour), std::hash<float>()(k.z),
                        std::hash<float>()(k.y)})
        h = h * 1000003u ^ part;
    return h;
}

} // namespace ZB50
