#pragma once

// One line of text through the glyph renderer, placed the way the rich-text
// layout places a run: scale = 0.8 x size x 4 / (ascent + descent) quarter
// pixels per font unit, the baseline under the top margin, each glyph squeezed
// by its fit scale.

#include "engine/ui/qfminivecdraw.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace ZB50::test {

struct GlyphBox {
    std::uint32_t code;
    int left, top, right, bottom; // pixels, right and bottom exclusive
};

inline std::vector<GlyphBox> DrawLine(TQfMiniVecDraw& draw, const TVecFont& font, const char* text, int size,
                                      float x, float y, TVecDrawTarget* target) {
    std::vector<GlyphBox> boxes;
    const float scale = kGlyphBoxFraction * size * 4.0f / (font.GetAscent() + font.GetDescent());
    const int baseline = static_cast<int>((font.GetAscent() + font.GetMargin(true)) * scale);
    draw.Begin(x, y, target);
    draw.xScale = scale;
    float pen = 0.0f;
    for (const char* c = text; *c; ++c) {
        int glyph = font.FindGlyph(static_cast<unsigned char>(*c));
        if (glyph < 0) continue;
        draw.yScale = scale * font.GetGlyphScale(glyph);
        const int at = static_cast<int>(std::lround(pen));
        draw.DrawOutline(font.GetOutline(glyph), at, baseline);
        const float left = x + (at + font.GetMinX(glyph) * scale) / 4.0f;
        const float right = x + (at + font.GetMaxX(glyph) * scale) / 4.0f;
        boxes.push_back(GlyphBox{static_cast<std::uint32_t>(static_cast<unsigned char>(*c)),
                                 static_cast<int>(std::floor(left)),
                                 static_cast<int>(y + (baseline - font.GetAscent() * scale) / 4.0f) - 1,
                                 static_cast<int>(std::ceil(right)) + 1,
                                 static_cast<int>(y + (baseline + font.GetDescent() * scale) / 4.0f) + 2});
        pen += font.GetAdvance(glyph) * scale;
    }
    draw.End();
    return boxes;
}

} // namespace ZB50::test
