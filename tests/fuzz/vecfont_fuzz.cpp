// Vector fonts ("MVC4") read through the font cache, then every glyph
// program drawn onto a small CPU buffer. A font the check accepted is built
// within its price; drawing its glyphs, each held to kMaxOutlineSegments,
// stays inside the meter's slack.

#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/vecfont.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int kSide = 32;
constexpr int kMaxGlyphsDrawn = 16; // each may cost the drawer its whole bound: keeps one input's run short
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        zbfuzz::TFuzzFile file("fonts/fuzz.mvec", data, size);
        zbfuzz::BeginMeasure();
        ZB50::TVecFont* font = ZB50::GetVectorFont(file.GetName());
        if (font && font->GetCount() > 0) {
            zbfuzz::CheckPrice("vector font", font->GetPricedBytes());
            std::vector<uint32_t> pixels(kSide * kSide);
            ZB50::TPixelBufferTarget target(pixels.data(), kSide, kSide, kSide);
            auto& draw = ZB50::TQfMiniVecDraw::GetInstance();
            draw.xScale = 0.25f;
            draw.yScale = 0.25f;
            draw.strokeWidth = {1.0f, 0.0f};
            if (draw.Begin(0.0f, 0.0f, &target)) {
                draw.MakeColourRamp(ZB50::TQfMiniVecDraw::kStyleFill, ZB50::TColor(1.0f, 1.0f, 1.0f, 1.0f),
                                    1.0f);
                draw.MakeColourRamp(ZB50::TQfMiniVecDraw::kStyleStroke0, ZB50::TColor(0.0f, 0.0f, 0.0f, 1.0f),
                                    1.0f);
                const int count = std::min(font->GetCount(), kMaxGlyphsDrawn);
                for (int i = 0; i < count; ++i)
                    draw.DrawOutline(font->GetOutline(i), 8, 64);
                draw.End();
            }
            zbfuzz::CheckPrice("vector font, drawn", font->GetPricedBytes());
        }
        ZB50::FreeVectorFonts();
        ZB50::TQfMiniVecDraw::DeleteInstance();
    }
    return 0;
}
