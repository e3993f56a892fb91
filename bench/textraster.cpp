// Text through the glyph renderer on the CPU path: a 2000-character text in
// the built-in font at size 16, laid out in lines and blended into an
// 800-pixel-wide pixel buffer. Prints one "name=value" figure per line:
// glyphs per second with a fresh drawer (each glyph and sub-pixel phase
// scan-converted once, then replayed), and with every glyph replayed from
// the span cache.
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/vecfont.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

constexpr int kCharacters = 2000;
constexpr int kSize = 16;
constexpr int kWidth = 800;
constexpr int kHeight = 480;

std::string MakeText() {
    const char* words[] = {"Hello,", "world",  "the",   "quick",  "brown",  "fox", "jumps", "over", "lazy",
                           "dog.",   "Éclair", "naïve", "(1234)", "Zürich", "€5",  "WAVE",  "jig;", "qy"};
    std::string text;
    unsigned seed = 7;
    while (text.size() < kCharacters) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % (sizeof words / sizeof words[0])];
        text += ' ';
    }
    text.resize(kCharacters);
    return text;
}

// Decodes UTF-8 into code points (the text is well formed).
std::vector<std::uint32_t> CodePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Lays the text out in lines of kWidth pixels (breaking anywhere) and draws
// it; returns the glyphs drawn.
int DrawText(TQfMiniVecDraw& draw, const TVecFont& font, const std::vector<std::uint32_t>& text,
             TVecDrawTarget& target) {
    const float scale = kGlyphBoxFraction * kSize * 4.0f / (font.GetAscent() + font.GetDescent());
    const int baseline = static_cast<int>((font.GetAscent() + font.GetMargin(true)) * scale);
    int drawn = 0;
    int line = 0;
    float pen = 0.0f;
    draw.xScale = scale;
    draw.Begin(0.0f, 0.0f, &target);
    for (std::uint32_t code : text) {
        int glyph = font.FindGlyph(code);
        if (glyph < 0) continue;
        float advance = font.GetAdvance(glyph) * scale;
        if ((pen + advance) / 4.0f > kWidth) {
            pen = 0.0f;
            ++line;
        }
        draw.yScale = scale * font.GetGlyphScale(glyph);
        draw.DrawOutline(font.GetOutline(glyph), static_cast<int>(std::lround(pen)),
                         baseline + line * kSize * 4);
        pen += advance;
        ++drawn;
    }
    draw.End();
    return drawn;
}

} // namespace

int main() {
    TVecFont* font = GetVectorFont("__DEFAULT");
    if (!font || font->GetCount() == 0) {
        std::printf("no font\n");
        return 1;
    }
    const std::vector<std::uint32_t> text = CodePoints(MakeText());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0xFF000000u);
    TPixelBufferTarget target(pixels.data(), kWidth, kHeight, kWidth);

    const int passes = 20;
    double coldSeconds = 0.0;
    long coldGlyphs = 0;
    for (int p = 0; p < passes; ++p) {
        TQfMiniVecDraw draw;
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);
        auto t0 = std::chrono::steady_clock::now();
        coldGlyphs += DrawText(draw, *font, text, target);
        coldSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    TQfMiniVecDraw draw;
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);
    DrawText(draw, *font, text, target);
    long warmGlyphs = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; ++p)
        warmGlyphs += DrawText(draw, *font, text, target);
    double warmSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("text16_fresh_cache_glyphs_per_second=%.0f\n", coldGlyphs / coldSeconds);
    std::printf("text16_cached_glyphs_per_second=%.0f\n", warmGlyphs / warmSeconds);
    return 0;
}
