#include "engine/ui/rendererspanrenderer.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/vertexset.h"

namespace ZB50 {

namespace {

constexpr int kVerticesPerQuad = 6;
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
    for (int i = 0; i + 1 < count; i += 2) {
        const TSpanVertex& s = vertices[i];
        const TSpanVertex& e = vertices[i + 1];
        const float x0 = s.x - offsets.startX - kHalfPixel;
        const float x1 = e.x - offsets.endX - kHalfPixel;
        const float y0 = s.y - offsets.y - kHalfPixel;
        const float y1 = y0 + 1.0f;
        TSpanVertex corner = s;
        auto put = [&](float x, float y) {
            corner.x = x;
            corner.y = y;
            mQuads.push_back(corner);
        };
        put(x0, y0);
        put(x1, y0);
        put(x1, y1);
        put(x0, y0);
        put(x1, y1);
        put(x0, y1);
    }
    if (mQuads.empty()) return;
    static_assert(kVerticesPerQuad == 6);
    // The draw cache copies the vertices, so the buffer is free again at once.
    TRenderer::GetInstance()->DrawVertices(
        kPrimTriangleList, TVertexSet(kVertexScreen, mQuads.data(), static_cast<std::int32_t>(mQuads.size())));
}

} // namespace ZB50
