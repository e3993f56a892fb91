/*
 * Draws small outline programs and the built-in font through the glyph drawer and checks the
 * horizontal spans or pixels that come out. Programs are built with ProgramBuilder and drawn
 * directly from memory or as glyphs of a generated font, whose converted shapes the drawer keeps
 * for replay. Begin picks the destination: with no target the spans reach a RecordingRenderer in
 * batches, the last at Flush, and with a Canvas they are blended into its pixels by the time End
 * returns. Positions are in quarter pixels, four samples each way to a pixel, and many expected
 * values follow from that.
 */
#include "engine/ui/defaultfont.h"
#include "engine/ui/qfminivecdraw.h"
#include "tests/engine/ui/vecfonttestutil.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ZB50 {
namespace {

using test::BuildFont;
using test::GlyphSpec;
using test::LogCapture;
using test::ProgramBuilder;

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// One horizontal run of a single colour, in whole pixels; end is exclusive, so columns 0 to 9 are
// start 0, end 10. The defaulted comparison lets whole vectors of spans be compared.
struct Span {
    int row, start, end;
    std::uint32_t colour;
    int Alpha() const { return static_cast<int>(colour >> 24); }
    bool operator==(const Span&) const = default;
};

// The line-list output, kept as spans.
class RecordingRenderer : public TSpanRenderer {
public:
    void PrepareUntextured() override { ++prepares; }
    // Vertices come in pairs, the two ends of one span, so both must share row and colour.
    // Subtracting the offsets the drawer reports brings the ends back to pixel positions; floor,
    // unlike a plain cast, also rounds negative ones down, which matters for shapes drawn left of
    // or above the origin.
    void DrawSpanLines(const TSpanVertex* v, int count, const TSpanOffsets& offsets) override {
        ++draws;
        largestDraw = std::max(largestDraw, count);
        for (int i = 0; i + 1 < count; i += 2) {
            EXPECT_EQ(v[i].y, v[i + 1].y);
            EXPECT_EQ(v[i].colour, v[i + 1].colour);
            EXPECT_FLOAT_EQ(v[i].z, 0.1f);
            EXPECT_FLOAT_EQ(v[i].rhw, 0.5f);
            spans.push_back(Span{static_cast<int>(std::floor(v[i].y - offsets.y)),
                                 static_cast<int>(std::floor(v[i].x - offsets.startX)),
                                 static_cast<int>(std::floor(v[i + 1].x - offsets.endX)), v[i].colour});
        }
    }
    // Hands over the spans and leaves the recorder empty, so the next draw returns just its own.
    // The draw counters keep running.
    std::vector<Span> Take() {
        std::vector<Span> out;
        out.swap(spans);
        return out;
    }
    std::vector<Span> spans;
    int prepares = 0;
    int draws = 0;
    int largestDraw = 0;
};

class Canvas {
public:
    // The target writes into pixels, with a stride of w. Members are initialized in the order they
    // are declared, so pixels has to stay declared before target, whose constructor takes its data
    // pointer.
    Canvas(int w, int h, std::uint32_t fill = kOpaqueBlack)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill), target(pixels.data(), w, h, w) {
    }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    int Red(int x, int y) const { return static_cast<int>((At(x, y) >> 16) & 0xFF); }
    int width, height;
    std::vector<std::uint32_t> pixels;
    TPixelBufferTarget target;
};

// A drawer with white fill, one font unit per quarter pixel, spans recorded.
class DrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        draw.SetSpanRenderer(&lines);
        draw.xScale = draw.yScale = 1.0f;
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);
        draw.Begin(0, 0, nullptr);
    }
    // x and y are in quarter pixels. Spans wait in a batch, so without the Flush the last of them
    // would be missing from the result.
    std::vector<Span> Draw(const TVecOutline& outline, int x = 0, int y = 0) {
        draw.DrawOutline(outline, x, y);
        draw.Flush();
        return lines.Take();
    }
    // A font of one glyph per program, codes 'a', 'b', ...
    static TVecFont MakeFont(const std::vector<std::vector<std::uint8_t>>& programs) {
        return TVecFont(FontImage(programs), "test");
    }
    static std::vector<std::uint8_t> FontImage(const std::vector<std::vector<std::uint8_t>>& programs) {
        std::vector<GlyphSpec> glyphs;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            GlyphSpec g;
            g.code = static_cast<std::uint32_t>('a' + i);
            g.program = programs[i];
            glyphs.push_back(g);
        }
        return BuildFont(glyphs);
    }
    // Points at the bytes without copying them, so they must live until the draw is done; a
    // temporary does, as it lasts to the end of the full expression. Unlike a font's glyphs, such
    // outlines are not kept in the cache.
    static TVecOutline Memory(const std::vector<std::uint8_t>& bytes) {
        return TVecOutline{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0};
    }
    RecordingRenderer lines;
    TQfMiniVecDraw draw;
};

// Level n means n + 1 of a pixel's 16 samples are covered. Level 3 gives 255 * 64 / 256 = 63 and
// level 15 gives 255; from 16 on, which takes overlapping shapes, the factor stays at 255 and the
// alpha at 254.
std::uint32_t White(int level) {
    int alpha = 255 * (level < 16 ? 16 * (level + 1) : 255) / 256;
    return (static_cast<std::uint32_t>(alpha) << 24) | 0xFFFFFFu;
}

TEST_F(DrawerTest, CoverageOfARectangleAtQuarterPixels) {
    // x 2..10, y 0..8 quarter pixels: samples at y = 1..8 fall 3, 4 and 1 to
    // the pixel rows; columns 2..10 fall 2, 4 and 3 to the pixel columns.
    auto shape = ProgramBuilder().Fill().Rect(2, 0, 10, 8).End().bytes;
    std::vector<Span> expected;
    const int rowSamples[] = {3, 4, 1};
    const int columnQuarters[] = {2, 4, 3};
    // Samples per row times quarters per column give the covered samples, and one less is the
    // level: the middle pixel has 4 * 4 = 16, level 15, and the top left one 3 * 2 = 6, level 5
    // and alpha 95. Neighbouring columns differ in coverage, so none of the nine spans merge.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            expected.push_back(
                Span{row, column, column + 1, White(rowSamples[row] * columnQuarters[column] - 1)});
    EXPECT_EQ(Draw(Memory(shape)), expected);
}

TEST_F(DrawerTest, SpansOfEqualCoverageMerge) {
    // 10 whole pixels wide, whole rows: one full span per row plus the quarter
    // column the inclusive end reaches into the next pixel.
    auto shape = ProgramBuilder().Fill().Rect(0, 3, 40, 11).End().bytes;
    std::vector<Span> spans = Draw(Memory(shape));
    // Samples at y 4 to 11 fill rows 1 and 2 completely, so each row has one span over ten pixels
    // and one for quarter column 40, where 1 quarter times 4 samples is level 3.
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[0], (Span{1, 0, 10, White(15)}));
    EXPECT_EQ(spans[1], (Span{1, 10, 11, White(3)}));
    EXPECT_EQ(spans[2], (Span{2, 0, 10, White(15)}));
}

TEST_F(DrawerTest, EvenOddKeepsTheHoleOfAnO) {
    TVecFont font(std::vector<std::uint8_t>(kDefaultFontImage, kDefaultFontImage + kDefaultFontSize));
    int o = font.FindGlyph('O');
    ASSERT_GE(o, 0);
    Canvas canvas(80, 80);
    // The factor 4 turns pixels into quarter pixels, the unit of the drawing position and of the
    // scaled outline.
    const float scale = 0.8f * 64 * 4 / (font.GetAscent() + font.GetDescent());
    const int baseline = static_cast<int>((font.GetAscent() + font.GetMargin(true)) * scale);
    draw.xScale = scale;
    draw.yScale = scale * font.GetGlyphScale(o);
    draw.Begin(4, 0, &canvas.target);
    draw.DrawOutline(font.GetOutline(o), 0, baseline);
    draw.End();
    EXPECT_EQ(canvas.target.GetUnlockCount(), 1);

    // Across the middle of the letter: ink, the empty hole, ink.
    const int middle = (baseline - static_cast<int>(font.GetAscent() * scale / 2)) / 4;
    std::vector<bool> runs;
    int partial = 0;
    for (int x = 0; x < canvas.width; ++x) {
        bool ink = canvas.Red(x, middle) > 127;
        if (runs.empty() || runs.back() != ink) runs.push_back(ink);
    }
    EXPECT_EQ(runs, (std::vector<bool>{false, true, false, true, false}));
    const int centre = 4 + static_cast<int>((font.GetMinX(o) + font.GetMaxX(o)) / 2 * scale / 4);
    EXPECT_EQ(canvas.Red(centre, middle), 0);
    // The edges are anti-aliased.
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            partial += canvas.Red(x, y) > 0 && canvas.Red(x, y) < 255;
    EXPECT_GT(partial, 20);
}

TEST_F(DrawerTest, StrokesFillNonZeroAndYieldToTheFill) {
    // Strokes only (no fill style): the two polygons of the corner overlap,
    // and the non-zero rule leaves no gap there.
    auto corner = ProgramBuilder().Move(0, 0).Line(0, 20).Line(20, 20).End().bytes;
    Canvas canvas(40, 40);
    draw.xScale = draw.yScale = 4.0f; // a font unit per pixel
    draw.strokeWidth = {3.0f, 0.0f};
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke0, TColor(1, 0, 0, 1), 1.0f);
    draw.Begin(10, 10, &canvas.target);
    // The corner at (0, 20) lands on pixel (10, 30) because the origin is (10, 10); the block
    // checked around it lies where both stroke segments meet.
    draw.DrawOutline(Memory(corner), 0, 0);
    draw.End();
    for (int y = 29; y <= 31; ++y)
        for (int x = 9; x <= 11; ++x)
            EXPECT_EQ(canvas.At(x, y), 0xFFFF0000u) << x << "," << y;
    EXPECT_EQ(canvas.At(20, 20), kOpaqueBlack) << "nothing fills a path without a fill style";

    // A filled square with both strokes: on its middle row the layers run
    // outer stroke, inner stroke (slot 1 beats slot 0), fill (beats both).
    auto square = ProgramBuilder().Fill().Rect(0, 0, 40, 40).End().bytes;
    draw.strokeWidth = {2.0f, 1.0f};
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke0, TColor(1, 0, 0, 1), 1.0f);
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke1, TColor(0, 1, 0, 1), 1.0f);
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(0, 0, 1, 1), 1.0f);
    draw.Begin(0, 0, nullptr);
    std::vector<std::uint32_t> layers;
    std::vector<Span> spans = Draw(Memory(square));
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (const Span& s : spans) {
        // Partly covered edge pixels carry a lower alpha and would add colours of their own
        // between the layers, so only opaque spans of the middle row count.
        if (s.row != 20 || s.Alpha() != 255) continue;
        if (layers.empty() || layers.back() != s.colour) layers.push_back(s.colour);
    }
    EXPECT_EQ(layers,
              (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}));
}

TEST_F(DrawerTest, OverlapInsideOneLayerUsesTheUpperRamp) {
    // Two squares sharing the edge x = 10: the shared quarter column counts
    // twice, so pixel 2 of the full row reaches level 19.
    auto shape = ProgramBuilder().Fill().Rect(2, 0, 10, 8).Rect(10, 0, 18, 8).End().bytes;
    bool sawOverlap = false;
    for (const Span& s : Draw(Memory(shape))) {
        if (s.row == 1 && s.start <= 2 && s.end > 2) {
            // Pixel 2 spans quarters 8 to 11. The first square covers 8 to 10 and the second 10
            // and 11, five in all; times 4 samples down that is 20, or level 19.
            EXPECT_EQ(s.colour, White(19));
            EXPECT_EQ(s.Alpha(), 254);
            sawOverlap = true;
        }
    }
    EXPECT_TRUE(sawOverlap);
}

TEST_F(DrawerTest, CacheReplaysWholePixelMovesAndConvertsNewPhases) {
    auto shape = ProgramBuilder().Fill().Move(0, 0).Curve(10, -6, 21, 3).Line(9, 14).Line(0, 0).End().bytes;
    TVecFont font = MakeFont({shape});
    TVecOutline glyph = font.GetOutline(0);
    std::vector<Span> first = Draw(glyph, 0, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(draw.GetConversionCount(), 1u);

    // Whole pixels: replayed, the same spans moved.
    std::vector<Span> moved = Draw(glyph, 4 * 7, 4 * -3);
    // The move is 28 quarter pixels right and 12 up, both multiples of 4, so the position within a
    // pixel is unchanged and the stored spans only shift by 7 columns and 3 rows.
    EXPECT_EQ(draw.GetConversionCount(), 1u);
    EXPECT_EQ(draw.GetReplayCount(), 1u);
    ASSERT_EQ(moved.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(moved[i], (Span{first[i].row - 3, first[i].start + 7, first[i].end + 7, first[i].colour}));

    // Anything that changes the shape converts again, once.
    struct Change {
        const char* what;
        int x, y;
        void (*apply)(TQfMiniVecDraw&);
    } changes[] = {
        {"x phase", 1, 0, [](TQfMiniVecDraw&) {}},
        {"y phase", 0, 2, [](TQfMiniVecDraw&) {}},
        {"x scale", 0, 0, [](TQfMiniVecDraw& d) { d.xScale = 1.5f; }},
        {"y scale", 0, 0, [](TQfMiniVecDraw& d) { d.yScale = 1.5f; }},
        {"stroke", 0, 0,
         [](TQfMiniVecDraw& d) {
             d.strokeWidth = {1.0f, 0.0f};
         }},
        {"second stroke", 0, 0,
         [](TQfMiniVecDraw& d) {
             d.strokeWidth = {1.0f, 2.0f};
         }},
        {"italic", 0, 0, [](TQfMiniVecDraw& d) { d.italic = true; }},
        {"rotation", 0, 0,
         [](TQfMiniVecDraw& d) {
             d.cosAngle = 0.0f;
             d.sinAngle = 1.0f;
         }},
    };
    for (const Change& c : changes) {
        TQfMiniVecDraw fresh;
        RecordingRenderer sink;
        fresh.SetSpanRenderer(&sink);
        fresh.xScale = fresh.yScale = 1.0f;
        fresh.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);
        fresh.DrawOutline(glyph, 0, 0);
        c.apply(fresh);
        fresh.DrawOutline(glyph, c.x, c.y);
        EXPECT_EQ(fresh.GetConversionCount(), 2u) << c.what;
        // Eight quarter pixels are two whole ones, so this draw must find the shape just
        // converted. Both versions stay cached, which gives the count of 2.
        fresh.DrawOutline(glyph, c.x + 8, c.y);
        EXPECT_EQ(fresh.GetConversionCount(), 2u) << c.what << " then a whole-pixel move";
        EXPECT_EQ(fresh.GetCachedShapeCount(), 2u) << c.what;
    }
}

TEST_F(DrawerTest, ColoursChangeWithoutConvertingAgain) {
    TVecFont font = MakeFont({ProgramBuilder().Fill().Rect(0, 0, 16, 16).End().bytes});
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 0, 0, 1), 1.0f);
    std::vector<Span> red = Draw(font.GetOutline(0));
    // The cached shape holds coverage rather than colour, since the second ramp shows up without a
    // conversion. Half opacity gives 255 * 0.5 = 127, the 0x7F of the expected blue.
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(0, 0, 1, 1), 0.5f);
    std::vector<Span> blue = Draw(font.GetOutline(0));
    EXPECT_EQ(draw.GetConversionCount(), 1u);
    ASSERT_EQ(red.size(), blue.size());
    auto full =
        std::find_if(red.begin(), red.end(), [](const Span& s) { return s.row == 1 && s.start == 0; });
    ASSERT_NE(full, red.end());
    EXPECT_EQ(full->colour, 0xFFFF0000u);
    EXPECT_EQ(blue[full - red.begin()].colour, 0x7F0000FFu);
    for (std::size_t i = 0; i < red.size(); ++i)
        EXPECT_EQ(red[i].start, blue[i].start);
}

TEST_F(DrawerTest, SpaceIsCachedWithoutSpans) {
    TVecFont font = MakeFont({{8}});
    EXPECT_TRUE(Draw(font.GetOutline(0)).empty());
    // A glyph that yields no spans takes a cache entry too, so drawing it again is a replay and
    // not another conversion.
    EXPECT_EQ(draw.GetCachedShapeCount(), 1u);
    EXPECT_TRUE(Draw(font.GetOutline(0)).empty());
    EXPECT_EQ(draw.GetReplayCount(), 1u);
}

TEST_F(DrawerTest, FullBatchesFlushMidGlyphWithoutLosingSpans) {
    // 201 rows of two spans each: several batches of at most 256 vertices.
    TVecFont font = MakeFont({ProgramBuilder().Fill().Rect(0, 0, 2, 200).End().bytes});
    draw.xScale = draw.yScale = 4.0f;
    std::vector<Span> converted = Draw(font.GetOutline(0));
    // Scaled by 4 the rectangle covers samples 1 to 800 down, rows 0 to 200, and columns 0 to 8
    // across: two full pixels and one quarter column, which makes two spans per row. At two
    // vertices each, 402 spans are 804 vertices, more than three batches of 256 can hold.
    EXPECT_EQ(converted.size(), 402u);
    EXPECT_LE(lines.largestDraw, TQfMiniVecDraw::kBatchVertices);
    EXPECT_GE(lines.draws, 4);
    EXPECT_EQ(Draw(font.GetOutline(0)), converted) << "the replay gives the same spans";
}

TEST_F(DrawerTest, RunningOutOfEdgesStartsOverWithMoreRoom) {
    // A stroked zigzag of 100 segments needs far more than the first 512
    // edges; a drawer that has already grown gives the same spans.
    ProgramBuilder zigzag;
    zigzag.Fill().Move(0, 0);
    for (int i = 1; i <= 100; ++i)
        zigzag.Line(i * 2.0f, i % 2 ? 6.0f : 0.0f);
    zigzag.Line(200, 30).Line(0, 30).Line(0, 0).End();
    draw.xScale = draw.yScale = 4.0f;
    draw.strokeWidth = {5.0f, 1.0f};
    draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke0, TColor(1, 0, 0, 1), 1.0f);
    // The first draw has to outgrow its edge room and restart. An outline from memory is not
    // cached, so the second converts again, now with the room in place; spans left over from the
    // aborted attempt would make the two differ.
    std::vector<Span> fresh = Draw(Memory(zigzag.bytes));
    std::vector<Span> grown = Draw(Memory(zigzag.bytes));
    EXPECT_FALSE(fresh.empty());
    EXPECT_EQ(fresh, grown);
}

// A conversion walks each edge on each quarter-pixel row it spans: past the
// bound in all, the shape is left blank with one log line naming its font.
TEST_F(DrawerTest, ShapesSpanningTooManyEdgeRowsAreLeftBlank) {
    // The 510 units of height times 32 are 16320 rows, or 16321 counting both ends. Four
    // rectangles have eight edges, 130568 rows, just within the bound of 131072; the fifth brings
    // it to 163210.
    auto stacked = [](int rects) {
        ProgramBuilder program;
        program.Fill();
        for (int i = 0; i < rects; ++i)
            program.Rect(2.0f * i, -255, 2.0f * i + 1,
                         255); // two edges of 16321 rows each at the scale below
        return program.End().bytes;
    };
    TVecFont font(FontImage({stacked(4), stacked(5)}), "stacked.mvec");
    draw.xScale = 4.0f;
    draw.yScale = 32.0f;
    LogCapture log;
    // Samples -8159 to 8160 fall on pixel rows -2040 to 2040, 4081 of them, and the gaps keep the
    // rectangles' spans apart.
    EXPECT_GE(Draw(font.GetOutline(0)).size(), 4u * 4081u)
        << "within the bound: spans for each rectangle and row";
    EXPECT_TRUE(Draw(font.GetOutline(1)).empty());
    EXPECT_TRUE(Draw(font.GetOutline(1)).empty());
    const std::string line =
        "Vector outline of stacked.mvec left blank: its edges would span more than 131072 rows";
    const std::string text = log.Text();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "the blank shape is replayed, not converted again";
}

TEST_F(DrawerTest, ShapesBuiltInMemoryAreNeverReplayedStale) {
    // The cursor and underline reuse one buffer for different rectangles.
    std::vector<std::uint8_t> buffer = ProgramBuilder().Fill().Rect(0, 0, 8, 8).End().bytes;
    std::vector<Span> small = Draw(Memory(buffer));
    buffer = ProgramBuilder().Fill().Rect(0, 0, 40, 24).End().bytes;
    std::vector<Span> large = Draw(Memory(buffer));
    EXPECT_GT(large.size(), small.size());
    EXPECT_EQ(large.back().row, 6);
    EXPECT_EQ(draw.GetCachedShapeCount(), 0u);

    // A font freed and another made in its place never matches the old one's
    // spans, even at the same address.
    auto first =
        std::make_unique<TVecFont>(FontImage({ProgramBuilder().Fill().Rect(0, 0, 8, 8).End().bytes}));
    std::vector<Span> a = Draw(first->GetOutline(0));
    first.reset();
    auto second =
        std::make_unique<TVecFont>(FontImage({ProgramBuilder().Fill().Rect(0, 0, 8, 16).End().bytes}));
    std::vector<Span> b = Draw(second->GetOutline(0));
    // Two conversions from the memory outlines and two from the fonts: nothing was replayed.
    EXPECT_EQ(draw.GetConversionCount(), 4u);
    EXPECT_NE(a, b);
}

TEST_F(DrawerTest, FractionalOriginMatchesQuarterPixelPositions) {
    TVecFont font =
        MakeFont({ProgramBuilder().Fill().Move(0, 0).Line(13, 5).Line(3, 17).Line(0, 0).End().bytes});
    // Half a pixel is 2 quarters and 0.25 is 1, so the draw at the whole-pixel origin needs
    // offsets 2 and 1. Likewise -3.75 is -3 less 3 quarters, and -0.5 is 0 less 2.
    draw.Begin(10.5f, 20.25f, nullptr);
    std::vector<Span> fractional = Draw(font.GetOutline(0));
    draw.Begin(10.0f, 20.0f, nullptr);
    EXPECT_EQ(Draw(font.GetOutline(0), 2, 1), fractional);
    draw.Begin(-3.75f, -0.5f, nullptr);
    std::vector<Span> negative = Draw(font.GetOutline(0));
    draw.Begin(-3.0f, 0.0f, nullptr);
    EXPECT_EQ(Draw(font.GetOutline(0), -3, -2), negative);
    // One Begin in SetUp and four here.
    EXPECT_EQ(lines.prepares, 5);
}

TEST_F(DrawerTest, BlendingIntoALockedTarget) {
    auto shape = ProgramBuilder().Fill().Rect(0, 0, 16, 16).End().bytes; // pixels 0..3 full
    const std::uint32_t old = 0x400A141Eu;                               // r 10, g 20, b 30, a 64
    // Half opacity makes the new alpha 127. Replace stores the new colour as it is. Accumulate
    // adds the alphas, 127 + 64 = 191, and weighs each colour by its own: red is (255 * 127 + 10 *
    // 64) / 191 = 172. Otherwise the old alpha stays and red becomes (255 * 127 + 10 * 128) / 255
    // = 132.
    struct Case {
        const char* what;
        bool replace, accumulate;
        std::uint32_t expected;
    } cases[] = {
        {"replace", true, false, 0x7FFF0000u},
        {"accumulate", false, true, 0xBFAC060Au}, // a 191, r 172, g 6, b 10
        {"over", false, false, 0x40840A0Fu},      // a kept, r 132, g 10, b 15
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 8, old);
        draw.replace = c.replace;
        draw.accumulate = c.accumulate;
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 0, 0, 1), 0.5f);
        draw.Begin(2, 2, &canvas.target);
        draw.DrawOutline(Memory(shape), 0, 0);
        draw.End();
        EXPECT_EQ(canvas.At(3, 3), c.expected) << c.what;
        EXPECT_EQ(canvas.At(1, 1), old) << c.what;
        EXPECT_EQ(canvas.At(7, 7), old) << c.what;
    }
    // Spans past the edges of the target are clipped.
    Canvas small(3, 3);
    draw.replace = true;
    draw.Begin(-1, -1, &small.target);
    draw.DrawOutline(Memory(ProgramBuilder().Fill().Rect(0, 0, 40, 40).End().bytes), 0, 0);
    draw.End();
    EXPECT_TRUE(lines.spans.empty());
    for (std::uint32_t p : small.pixels)
        EXPECT_EQ(p >> 24, 0x7Fu);
}

TEST_F(DrawerTest, ATargetThatWillNotLockDropsItsSpans) {
    TPixelBufferTarget broken(nullptr, 0, 0, 0);
    draw.Begin(0, 0, &broken);
    draw.DrawOutline(Memory(ProgramBuilder().Fill().Rect(0, 0, 16, 16).End().bytes), 0, 0);
    draw.End();
    EXPECT_TRUE(lines.spans.empty()) << "nothing reaches the screen instead";
    EXPECT_EQ(broken.GetUnlockCount(), 0);
}

TEST_F(DrawerTest, MalformedProgramsStopSafely) {
    // Left without End, and copied for each variant so they all begin with the same square.
    auto rect = ProgramBuilder().Fill().Rect(0, 0, 16, 16);
    std::vector<Span> alone = Draw(Memory(ProgramBuilder(rect).End().bytes));
    // An unknown opcode ends the program: what follows is not drawn.
    EXPECT_EQ(Draw(Memory(ProgramBuilder(rect).Op(0x42).Rect(40, 40, 60, 60).End().bytes)), alone);
    EXPECT_EQ(Draw(Memory(ProgramBuilder(rect).Op(0).Rect(40, 40, 60, 60).End().bytes)), alone);
    // No end opcode, operands cut short: converted up to there.
    EXPECT_EQ(Draw(Memory(rect.bytes)), alone);
    auto cut = ProgramBuilder(rect).Op(6).Coord(4).bytes;
    EXPECT_EQ(Draw(Memory(cut)), alone);
    for (std::uint8_t op : {2, 3, 4, 5, 6, 7})
        Draw(Memory({op}));

    // Far-out coordinates, many path slots, extreme or degenerate states.
    ProgramBuilder wild;
    wild.Fill().Move(-255, -255).Line(255, 255).Curve(-255, 255, 255, -255).Line(-255, -255);
    for (int i = 0; i < 6; ++i)
        wild.NewSlot().Fill(200).Colour(1, 2, 3).Rect(-10.0f * i, 0, 10, 10);
    wild.End();
    struct State {
        float xs, ys, stroke, c, s;
        bool italic;
    } states[] = {
        {1, 1, 0, 1, 0, false},
        {400, 400, 0, 1, 0, false},
        {1e6f, 1e6f, 5, 1, 0, true},
        {-3, -3, 1, 1, 0, false},
        {5, 0.001f, 3, 0.6f, 0.8f, false},
        {0, 1, 0, 1, 0, false},
        {1e30f, 1e30f, 1e30f, 1, 0, false},
        {1, 1, NAN, 1, 0, false},
    };
    // Scales of zero, negative and 1e30, a NaN stroke, and slanted or turned text go through one
    // drawer in turn, so the state left by one shape is met by the next. Nothing is compared;
    // finishing is the whole check.
    for (const State& st : states) {
        draw.xScale = st.xs;
        draw.yScale = st.ys;
        draw.strokeWidth = {st.stroke, 0.0f};
        draw.cosAngle = st.c;
        draw.sinAngle = st.s;
        draw.italic = st.italic;
        Draw(Memory(wild.bytes), 3, -7);
    }
}

} // namespace
} // namespace ZB50

namespace ZB50 {
namespace {

// Seeded byte damage all over the built-in font: whatever the reader
// accepts draws without reading out of bounds.
TEST(DamagedFontTest, MutatedFontsLoadOrAreRefusedAndDrawSafely) {
    const std::vector<std::uint8_t> image(kDefaultFontImage, kDefaultFontImage + kDefaultFontSize);
    // A fixed seed makes the damage the same on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, and the % 2 and % 4 below
        // would use just those, so they are shifted out.
        return seed >> 8;
    };
    RecordingRenderer sink;
    TQfMiniVecDraw draw;
    draw.SetSpanRenderer(&sink);
    draw.xScale = draw.yScale = 0.5f;
    int accepted = 0;
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> bytes = image;
        const int flips = 1 + static_cast<int>(next() % 8);
        for (int f = 0; f < flips; ++f) {
            // Half the damage lands in the header and the glyph table.
            std::size_t at = next() % 2 ? next() % (12 + 18 * 436) : next() % bytes.size();
            bytes[at] = static_cast<std::uint8_t>(next());
        }
        // About one image in four is also cut short, possibly to no bytes at all.
        if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        TVecFont font(std::move(bytes), "fuzz");
        accepted += font.GetCount() > 0;
        // Taking one glyph in seven from a varying start keeps a round short, while the rounds
        // together reach different glyphs.
        for (int g = static_cast<int>(next() % 7); g < font.GetCount(); g += 7) {
            draw.strokeWidth = {g % 3 == 0 ? 1.5f : 0.0f, 0.0f};
            draw.DrawOutline(font.GetOutline(g), static_cast<int>(next() % 64) - 32, 0);
            draw.Flush();
            sink.Take();
        }
    }
    // If nearly all fonts were refused, hardly anything would be drawn and the test would pass
    // without testing much.
    EXPECT_GT(accepted, 20);
}

// Every glyph of the shipped font, converted at the sizes, strokes, slants and
// turns the game uses and past them, hashed span by span: a change to the
// scan converter must leave each pixel as it was.
TEST(ShippedFontTest, GlyphsRasteriseAsRecorded) {
    TVecFont font(std::vector<std::uint8_t>(kDefaultFontImage, kDefaultFontImage + kDefaultFontSize),
                  "golden");
    ASSERT_GT(font.GetCount(), 300);
    // The recorded hash depends on the order of the spans as well as their values, so a converter
    // that emits the same spans in another order fails too.
    struct Setting {
        const char* what;
        float scale, stroke0, stroke1;
        bool italic;
        float degrees;
        int x, y;
        std::uint64_t hash;
    } settings[] = {
        {"small", 1.0f, 0, 0, false, 0, 0, 0, 13456868928388745063ull},
        {"text with an outline", 3.0f, 1.0f, 0, false, 0, 1, 2, 14027938883057702058ull},
        {"large, two strokes, slanted", 12.0f, 5.0f, 2.5f, true, 0, 3, 1, 1356040340806142586ull},
        {"title size, turned", 40.0f, 0, 0, false, 30.0f, 2, 3, 13656336005957595768ull},
    };
    for (const Setting& s : settings) {
        RecordingRenderer sink;
        TQfMiniVecDraw draw;
        draw.SetSpanRenderer(&sink);
        draw.xScale = draw.yScale = s.scale;
        draw.strokeWidth = {s.stroke0, s.stroke1};
        draw.italic = s.italic;
        draw.cosAngle = std::cos(s.degrees * 3.14159265f / 180.0f);
        draw.sinAngle = std::sin(s.degrees * 3.14159265f / 180.0f);
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleFill, TColor(1, 1, 1, 1), 1.0f);
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke0, TColor(1, 0, 0, 1), 1.0f);
        draw.MakeColourRamp(TQfMiniVecDraw::kStyleStroke1, TColor(0, 0, 1, 1), 1.0f);
        draw.Begin(0, 0, nullptr);
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        std::size_t spans = 0;
        for (int g = 0; g < font.GetCount(); ++g) {
            draw.DrawOutline(font.GetOutline(g), s.x, s.y);
            // Flushed glyph by glyph, so the spans taken are those of g and are hashed with its
            // index.
            draw.Flush();
            for (const Span& span : sink.Take()) {
                // Whole 32-bit values are folded in rather than single bytes, so the result
                // differs from a byte-wise FNV-1a of the same data. Negative rows and columns wrap
                // to unsigned, which is well defined.
                for (std::uint32_t v : {static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(span.row),
                                        static_cast<std::uint32_t>(span.start),
                                        static_cast<std::uint32_t>(span.end), span.colour})
                    hash = (hash ^ v) * 1099511628211ull;
                ++spans;
            }
        }
        EXPECT_GT(spans, 1000u) << s.what;
        EXPECT_EQ(hash, s.hash) << s.what;
    }
}

} // namespace
} // namespace ZB50
