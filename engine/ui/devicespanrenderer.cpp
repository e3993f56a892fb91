/*
 * Turns glyph spans, given as pairs of start and end vertices, into rectangles one pixel high and
 * draws them in one call. PrepareUntextured sets the blending states and vertex format that
 * DrawSpanLines relies on, so it has to come first. The quad buffer is a member and is refilled on
 * each draw.
 */
#include "engine/ui/devicespanrenderer.h"

#include "port/gfx/states.h"

namespace ZB50 {

namespace {

constexpr int kVerticesPerQuad = 6;
// Pixel centres lie on whole numbers: a pixel's edges are half a pixel away.
constexpr float kHalfPixel = 0.5f;

} // namespace

void TDeviceSpanRenderer::PrepareUntextured() {
    using namespace port::gfx;
    mDevice.SetTexture(0, nullptr);
    mDevice.SetFVF(fvf::kRhwColorTex);
    mDevice.SetRenderState(rs::kLighting, 0);
    mDevice.SetRenderState(rs::kZEnable, 0);
    mDevice.SetRenderState(rs::kCullMode, cull::kNone);
    mDevice.SetRenderState(rs::kAlphaTestEnable, 0);
    mDevice.SetRenderState(rs::kAlphaBlendEnable, 1);
    mDevice.SetRenderState(rs::kSrcBlend, blend::kSrcAlpha);
    mDevice.SetRenderState(rs::kDestBlend, blend::kInvSrcAlpha);
}

void TDeviceSpanRenderer::DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) {
    mQuads.clear();
    // A last vertex without a partner is ignored.
    for (int i = 0; i + 1 < count; i += 2) {
        const TSpanVertex& s = vertices[i];
        const TSpanVertex& e = vertices[i + 1];
        // With zero offsets, a span from x 10 to 20 at y 5 becomes 9.5 to 19.5 by 4.5 to 5.5,
        // covering pixels 10 to 19 of row 5.
        const float x0 = s.x - offsets.startX - kHalfPixel;
        const float x1 = e.x - offsets.endX - kHalfPixel;
        const float y0 = s.y - offsets.y - kHalfPixel;
        const float y1 = y0 + 1.0f;
        // All corners copy the start vertex, so its colour fills the span.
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
    mDevice.DrawPrimitiveUP(port::gfx::prim::kTriangleList,
                            static_cast<std::uint32_t>(mQuads.size() / kVerticesPerQuad * 2), mQuads.data(),
                            sizeof(TSpanVertex));
}

} // namespace ZB50
