// Rich-text layout: lines, runs, wrapping, alignment, links; and one picture
// through the OpenGL device.

#include "engine/ui/defaultfont.h"
#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/rendererspanrenderer.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/vecfont.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "port/gfx/pngwriter.h"
#include "tests/engine/ui/vecfonttestutil.h"
#include "tests/support/logcapture.h"
#include "tests/support/rendererfixture.h"
#include "tests/support/showntext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace ZB50 {
namespace {

// Checks how marked-up text is laid out into lines and runs, and what those runs look like once
// drawn. Tests on the first fixture inspect the laid-out lines or draw into a plain pixel array;
// those on the second draw through a renderer on an offscreen OpenGL context and read the back
// buffer. Both fixtures install the same in-memory font reader before a text is made and remove it
// at teardown, because the reader and the loaded fonts are shared state. The OpenGL tests also
// swap the span renderer held by the glyph drawer's singleton, which must point at a live object
// whenever text is drawn there.
constexpr int kSize = 20;
const TColor kWhite(1, 1, 1, 1);

// A face that has only 'a' (wide); everything else falls back.
std::vector<std::uint8_t> OnlyA() {
    // A solid block of 10 by 10 units standing on the baseline (negative y is above it), with an
    // advance of 12 that leaves 2 units before the next character.
    test::GlyphSpec a;
    a.code = 'a';
    a.minX = 0;
    a.maxX = 10;
    a.minY = -10;
    a.maxY = 0;
    a.advance = 12;
    a.program = test::ProgramBuilder().Fill().Rect(0, -10, 10, 0).End().bytes;
    test::GlyphSpec ascent; // sets the font's ascent and descent
    ascent.code = 1;
    ascent.minY = -12;
    ascent.maxY = 4;
    return test::BuildFont({a, ascent});
}

// The fallback font and the one-letter face, read from memory.
void UseTestFonts() {
    // Fonts loaded earlier are freed before the reader changes, so that the tests start with faces
    // that came through this reader.
    FreeVectorFonts();
    SetFontFileReader([](const TString& name, std::vector<std::uint8_t>& bytes) {
        std::string n = name.c_str();
        if (n == kTextFallbackFont) {
            bytes.assign(kDefaultFontImage, kDefaultFontImage + kDefaultFontSize);
            return true;
        }
        if (n == "fonts/onlya.mvec") {
            bytes = OnlyA();
            return true;
        }
        // A name other than the two above fails to load, so no result depends on font files on the
        // disk.
        return false;
    });
}

// Undoes UseTestFonts: the reader goes first, so no font can be loaded through it once the loaded
// ones are freed.
void DropTestFonts() {
    SetFontFileReader(nullptr);
    FreeVectorFonts();
}

class TextGraphicTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestFonts(); }
    void TearDown() override { DropTestFonts(); }

    // Beware of the order: flags come before height here, while Create takes height before flags.
    // The default box is 400 by 300.
    static std::unique_ptr<TTextGraphic> Make(const char* text, int width = 400, int flags = 0,
                                              int height = 300) {
        return TTextGraphic::Create(text, width, height, flags, "__DEFAULT", kSize, kWhite);
    }

    static std::string Shown(const TTextGraphic& g, int lineIndex) { return test::ShownLine(g, lineIndex); }

    // Measured from the first run's start to the last run's end, so the line's alignment shift
    // plays no part. It counts on runs being stored left to right, and a line without runs is 0
    // wide.
    static int Width(const TTextGraphic& g, int lineIndex) {
        const TTextLine& line = g.GetLine(lineIndex);
        return line.runs.empty() ? 0 : line.runs.back().endX - line.runs.front().startX;
    }
};

TEST_F(TextGraphicTest, BreaksAndPadAddLinesAndHeight) {
    auto plain = Make("One<br>Two");
    ASSERT_EQ(plain->GetLineCount(), 2);
    EXPECT_EQ(Shown(*plain, 0), "One");
    EXPECT_EQ(Shown(*plain, 1), "Two");
    EXPECT_EQ(plain->GetLine(0).height, kSize);
    EXPECT_EQ(plain->GetLine(1).height, kSize);

    auto padded = Make("One<br pad=\"10\">Two");
    ASSERT_EQ(padded->GetLineCount(), 2);
    // The pad goes to the line that the break ends, not to the one it begins: 30 and 20, 50
    // together.
    EXPECT_EQ(padded->GetLine(0).height, kSize + 10);
    EXPECT_EQ(padded->GetLine(1).height, kSize);
    EXPECT_EQ(padded->GetTotalHeight(), 2 * kSize + 10);

    // An empty line between two breaks keeps the font's height; so do "/p" and newlines.
    auto empty = Make("A<br><br>B</p>C\nD");
    // Four breaks in three spellings make five lines: A, an empty one, B, C and D.
    ASSERT_EQ(empty->GetLineCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(empty->GetLine(i).height, kSize) << i;
    EXPECT_EQ(Shown(*empty, 1), "");
    EXPECT_EQ(Shown(*empty, 4), "D");
}

TEST_F(TextGraphicTest, ABigRunSetsTheLineHeightAndBaseline) {
    auto g = Make("<font size=\"30\">Big</font>small");
    ASSERT_EQ(g->GetLineCount(), 1);
    const TTextLine& line = g->GetLine(0);
    EXPECT_EQ(line.height, 30);
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[0].size, 30);
    EXPECT_EQ(line.runs[1].size, kSize);
    // Each run keeps the baseline of its own font size, and the line takes the one of the big run,
    // the larger of the two.
    EXPECT_EQ(line.baseline, line.runs[0].baseline);
    EXPECT_GT(line.runs[0].baseline, line.runs[1].baseline);
    // Runs of different sizes join without a gap or an overlap.
    EXPECT_EQ(line.runs[1].startX, line.runs[0].endX);
}

TEST_F(TextGraphicTest, FontColoursTakeSixOrEightDigits) {
    // Three spellings in one text: bare digits, a leading '#', and single quotes. The last tag is
    // not closed and still colours its letter.
    auto g = Make("<font color=\"ff000080\">a</font><font color=\"#00FF00\">b</font><font color='0000ff'>c");
    const TTextLine& line = g->GetLine(0);
    ASSERT_EQ(line.runs.size(), 3u);
    EXPECT_FLOAT_EQ(line.runs[0].colour.r, 1.0f);
    // The last pair of digits is alpha: 0x80 is 128 of 255, or 0.502, hence the tolerance. The
    // six-digit colours below must come out opaque.
    EXPECT_NEAR(line.runs[0].colour.a, 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(line.runs[1].colour.g, 1.0f);
    EXPECT_FLOAT_EQ(line.runs[1].colour.a, 1.0f);
    EXPECT_FLOAT_EQ(line.runs[2].colour.b, 1.0f);
    EXPECT_FLOAT_EQ(line.runs[2].colour.a, 1.0f);
}

TEST_F(TextGraphicTest, ALongWordBreaksBeforeTheOverflowingCharacter) {
    const std::string word = "abcdefghijklmnopqrstuvwxyz";
    auto g = Make(word.c_str(), 60);
    ASSERT_GT(g->GetLineCount(), 2);
    std::string all;
    for (int i = 0; i < g->GetLineCount(); ++i) {
        std::string shown = Shown(*g, i);
        EXPECT_FALSE(shown.empty()) << "line " << i;
        all += shown;
        // A line must take at least one character even where that character is wider than the box,
        // so only lines of two or more are held to the width.
        if (shown.size() > 1) {
            EXPECT_LE(Width(*g, i), 60) << shown;
        }
    }
    // The lines put end to end must give the word again, which shows that no letter is lost or
    // doubled at a break.
    EXPECT_EQ(all, word);

    // Narrower than one character: one character per line, never an empty line.
    auto narrow = Make("WWW", 2);
    ASSERT_EQ(narrow->GetLineCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Shown(*narrow, i), "W");
}

// One character a line at a width of one pixel, or a run per tag on one
// line: what a text keeps stops at its limits, with a line in the log, and
// what was laid out is laid out as ever.
TEST_F(TextGraphicTest, LinesAndRunsStopAtTheirLimits) {
    // The first text has 100 characters more than there may be lines. The second stays on one
    // line, so there the limit on runs is the one to stop it.
    struct Case {
        const char* what;
        std::string text;
        int flags;
        size_t lines;
    } cases[] = {
        {"a line per character", std::string(kTextMaxLines + 100, 'a'), 0, kTextMaxLines},
        {"a run per tag",
         [] {
             // Each pass wraps a single letter in its own pair of tags, so that neighbouring
             // letters cannot share one long run.
             std::string text;
             for (int i = 0; i < kTextMaxRuns; ++i)
                 text += "<b>a</b>";
             return text;
         }(),
         kTextNoWrap, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, made before the layout, so that the count below covers
        // this text's messages alone.
        test::LogCapture log;
        // A width of one pixel breaks the first text after each letter and leaves the second
        // whole, since its flag turns wrapping off.
        auto g = TTextGraphic::Create(c.text.c_str(), 1, 300, c.flags, "__DEFAULT", kSize, kWhite);
        ASSERT_EQ(static_cast<size_t>(g->GetLineCount()), c.lines);
        size_t runs = 0;
        for (int i = 0; i < g->GetLineCount(); ++i)
            runs += g->GetLine(i).runs.size();
        EXPECT_LE(runs, static_cast<size_t>(kTextMaxRuns));
        EXPECT_EQ(Shown(*g, 0).substr(0, 1), "a");
        // One message for a cut text, however many characters were dropped.
        EXPECT_EQ(log.Count("Text cut at "), 1) << log.Text();
        EXPECT_TRUE(log.Contains("characters are left out")) << log.Text();
    }
    // Just within the limit, nothing is cut.
    test::LogCapture log;
    auto full = Make(std::string(kTextMaxLines, 'a').c_str(), 1);
    EXPECT_EQ(full->GetLineCount(), kTextMaxLines);
    EXPECT_EQ(Shown(*full, kTextMaxLines - 1), "a");
    EXPECT_FALSE(log.Contains("Text cut at "));
}

TEST_F(TextGraphicTest, WordsWrapAtSpacesWhichAreDropped) {
    auto g = Make("one two three four five six", 90);
    ASSERT_GT(g->GetLineCount(), 1);
    std::string joined;
    for (int i = 0; i < g->GetLineCount(); ++i) {
        std::string shown = Shown(*g, i);
        EXPECT_NE(shown.front(), ' ');
        EXPECT_NE(shown.back(), ' ');
        // One space put back for each break must restore the text, so a wrap drops just the space
        // it breaks at and no word goes missing.
        joined += (i ? " " : "") + shown;
    }
    EXPECT_EQ(joined, "one two three four five six");
}

TEST_F(TextGraphicTest, SoftHyphenShowsOnlyAtABreak) {
    // The two bytes are U+00AD in UTF-8: a place where the word may break, which must add no width
    // where it does not.
    const char* word = "extra\xC2\xAD"
                       "ordinary";
    auto wide = Make(word, 400);
    ASSERT_EQ(wide->GetLineCount(), 1);
    EXPECT_EQ(Shown(*wide, 0), "extraordinary");
    auto plain = Make("extraordinary", 400);
    EXPECT_EQ(Width(*wide, 0), Width(*plain, 0));

    // Room for "extra-" but not the whole word.
    auto narrow = Make(word, Width(*plain, 0) - 10);
    ASSERT_EQ(narrow->GetLineCount(), 2);
    EXPECT_EQ(Shown(*narrow, 0), "extra-");
    EXPECT_TRUE(narrow->GetLine(0).runs.back().hyphen);
    EXPECT_EQ(Shown(*narrow, 1), "ordinary");
}

TEST_F(TextGraphicTest, NoWrapKeepsOneLine) {
    auto g = Make("one two three four five six seven eight", 50, kTextNoWrap);
    ASSERT_EQ(g->GetLineCount(), 1);
    // The line runs past the 50 pixel box; it is neither wrapped nor shortened to fit.
    EXPECT_GT(Width(*g, 0), 50);
}

TEST_F(TextGraphicTest, CenterBlockGetsItsOwnCentredLine) {
    auto g = Make("Intro<center>Title</center>rest", 400, kTextRight);
    ASSERT_EQ(g->GetLineCount(), 3);
    EXPECT_EQ(Shown(*g, 0), "Intro");
    EXPECT_EQ(Shown(*g, 1), "Title");
    EXPECT_EQ(Shown(*g, 2), "rest");
    // Right alignment anchors the line at the last pixel of the box, 400 - 1.
    EXPECT_EQ(g->GetLine(0).anchorX, 399);
    EXPECT_EQ(g->GetLine(1).anchorX, 200);
    // The anchor is the middle of the 400 pixel box, and the shift pulls the line back by half its
    // own width, with 4 pixels of slack.
    EXPECT_NEAR(g->GetLine(1).shiftX, -Width(*g, 1) / 2.0f, 4.0f);
    EXPECT_EQ(g->GetLine(2).anchorX, 399); // the text's own alignment again
}

TEST_F(TextGraphicTest, AlignmentStackDeeperThanItsEntriesIsIgnored) {
    // Pushes past the stack's end must not write beyond it; pops stop at the flags' entry.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "<center>";
    text += "deep";
    // Five more pops than pushes. The extra ones must leave the bottom entry alone, or the text
    // after them would lose its alignment.
    for (int i = 0; i < 45; ++i)
        text += "</center>";
    text += "flat";
    auto g = Make(text.c_str());
    // The lines are found by what they show, so the test does not depend on how many empty lines
    // the nested blocks leave.
    int deep = -1, flat = -1;
    for (int i = 0; i < g->GetLineCount(); ++i) {
        if (Shown(*g, i) == "deep") deep = i;
        if (Shown(*g, i) == "flat") flat = i;
    }
    ASSERT_GE(deep, 0);
    ASSERT_GE(flat, 0);
    EXPECT_EQ(g->GetLine(deep).anchorX, 200);
    // With flags of 0 the text is aligned left, so the bottom entry anchors at 0.
    EXPECT_EQ(g->GetLine(flat).anchorX, 0);
}

TEST_F(TextGraphicTest, BackslashMakesTheNextCharacterLiteral) {
    struct Case {
        std::string text;
        std::string shown;
        bool bold;
    };
    // A tag longer than its kept characters is no tag either.
    const std::string tooLong = "<b" + std::string(kMaxTagChars, 'z') + ">x";
    // Once C++ has read the literals, two backslashes in a row show one, and a single backslash at
    // the very end, with nothing after it to act on, shows itself.
    const Case cases[] = {
        {"\\<b>x", "<b>x", false}, {"<b>x", "x", true},   {"a\\\\b", "a\\b", false},
        {"end\\", "end\\", false}, {"a<b", "a<b", false}, // an unclosed '<' is a character
        {tooLong, tooLong, false},
    };
    for (const Case& c : cases) {
        // The box is wide enough to keep even the overlong tag, shown as text, on one line.
        auto g = Make(c.text.c_str(), 4000);
        ASSERT_EQ(g->GetLineCount(), 1) << c.text;
        EXPECT_EQ(Shown(*g, 0), c.shown) << c.text;
        EXPECT_EQ(g->GetLine(0).runs.back().bold, c.bold) << c.text;
    }
}

// Player text put into markup escaped shows as it reads, whatever it holds,
// and leaves the markup around it alone.
TEST_F(TextGraphicTest, EscapedTextShowsAsItReadsInsideMarkup) {
    for (const char* name : {"Zo\xC3\xAB <&>%s\"/\\", "</b><br>x", "\\", "a\\\\b", "<font size=\"90\">x",
                             "%1%", "<center>", "<cursor>", "<", ">", "&amp;", "'q' \"q\""}) {
        SCOPED_TRACE(name);
        // The bold tag around the greeting is left open, so the exclamation mark must be bold too.
        // A closing tag inside the name that took effect would end the bold early.
        auto g = Make(("<b>Hi, " + std::string(EscapeMarkup(name).c_str()) + "!").c_str(), 1000);
        EXPECT_EQ(test::ShownText(*g), std::string("Hi, ") + name + "!");
        ASSERT_EQ(g->GetLineCount(), 1);
        // These checks catch names that spell a tag: a font size of 90, a cursor or a closing bold
        // tag would each show in some run's fields.
        for (const TTextRun& run : g->GetLine(0).runs) {
            EXPECT_TRUE(run.bold);
            EXPECT_EQ(run.size, kSize);
            EXPECT_FALSE(run.cursor);
        }
    }
}

// Markup spelled with malformed UTF-8 (overlong '<', '>', '\\', surrogates,
// values past U+10FFFF, pieces cut short, stray continuation bytes) is
// replacement characters, never a tag, as stored and once escaped.
TEST_F(TextGraphicTest, MalformedUtf8NeverSpellsMarkup) {
    // An overlong form pads a character with zero bits: C0 BC decodes to 0x3C, '<', and C1 9C to
    // (1 << 6) + 0x1C = 0x5C, a backslash. The literals are split so that a letter such as b is
    // not read as one more hex digit of the escape before it.
    const char* const forms[] = {
        "\xC0\xBC" "font size=\"60\" color=\"ff0000\"" "\xC0\xBE" "Bob",
        "\xE0\x80\xBC" "b" "\xE0\x80\xBE" "Bob",
        "\xF0\x80\x80\xBC" "a id=\"credits\"" "\xF0\x80\x80\xBE" "Bob",
        "\xC1\x9C" "<b>Bob",                                  // overlong backslash before a tag
        "\xED\xA0\x80<\xED\xBF\xBF" "b>Bob",               // surrogates
        "\xF4\x90\x80\x80" "\xC0\xBC" "u" "\xC0\xBE" "Bob", // past U+10FFFF
        "\xE2\x82" "\xC0\xBC" "i" "\xC0\xBE" "Bob\xF0\x9F",   // cut short
        "\x80\xBC" "\xBE" "Bob",                              // stray continuation bytes
    };
    for (const char* form : forms) {
        SCOPED_TRACE(::testing::PrintToString(std::string(form)));
        // Copied into a std::string at once, because the string EscapeMarkup returns is gone at
        // the end of the statement.
        const std::string escaped = EscapeMarkup(form).c_str();
        // Tried at the very start of a text and again after other characters.
        for (const std::string& text : {escaped, std::string("Hi ") + escaped}) {
            auto g = Make(text.c_str(), 1000);
            ASSERT_EQ(g->GetLineCount(), 1);
            for (const TTextRun& run : g->GetLine(0).runs) {
                EXPECT_EQ(run.size, kSize);
                EXPECT_FALSE(run.bold || run.italic || run.underline);
                EXPECT_TRUE(run.linkId.IsEmpty());
                EXPECT_EQ(run.colour.r, 1.0f);
                // Green is the channel that tells: a red colour tag taking effect would leave r at
                // 1 and put g at 0.
                EXPECT_EQ(run.colour.g, 1.0f);
            }
            // The plain letters must survive whatever stands next to them. How many replacement
            // characters appear is left open.
            EXPECT_NE(test::ShownText(*g).find("Bob"), std::string::npos);
        }
        // As stored, the overlong spellings are no tags either.
        if (std::string(form).find('<') == std::string::npos) {
            // Only forms without a plain '<' come here. One that has it, like the fourth, holds a
            // real tag when it is not escaped.
            auto raw = Make(form, 1000);
            for (const TTextRun& run : raw->GetLine(0).runs) {
                EXPECT_EQ(run.size, kSize);
                EXPECT_TRUE(run.linkId.IsEmpty());
                EXPECT_FALSE(run.bold || run.italic || run.underline);
            }
        }
    }
}

TEST_F(TextGraphicTest, MissingCharactersTakeNoWidthAndOthersFallBack) {
    auto plain = Make("ab");
    // The literal is split because b is a hex digit and would otherwise be taken into the escape
    // before it. The three bytes are U+2603.
    auto snowman = Make("a\xE2\x98\x83"
                        "b");
    EXPECT_EQ(Width(*snowman, 0), Width(*plain, 0));

    auto mixed = TTextGraphic::Create("ab", 400, 100, 0, "fonts/onlya.mvec", kSize, kWhite);
    const TTextLine& line = mixed->GetLine(0);
    ASSERT_EQ(line.runs.size(), 2u);
    // homeFont stays empty where the text's own face has the character. Where the fallback draws
    // it, homeFont names the face that lacked it, and font is the fallback itself.
    EXPECT_TRUE(line.runs[0].homeFont.IsEmpty());
    EXPECT_STREQ(line.runs[1].homeFont.c_str(), "fonts/onlya.mvec");
    EXPECT_EQ(line.runs[1].font, GetVectorFont(kTextFallbackFont));
    // The flag says whether the fallback font counts: 'b' is found with it and not in the
    // one-letter face alone.
    EXPECT_TRUE(mixed->HasGlyph('b', true));
    EXPECT_FALSE(mixed->HasGlyph('b', false));
}

TEST_F(TextGraphicTest, LinksAreHitWhereTheyAreLaidOut) {
    auto g = Make("Go <a id=\"ok\">here</a> now<br>next");
    const TTextLine& line = g->GetLine(0);
    // Points into the line's own runs, so the text must not be laid out again while it is in use.
    const TTextRun* link = nullptr;
    for (const TTextRun& run : line.runs)
        if (std::string(run.linkId.c_str()) == "ok") link = &run;
    ASSERT_NE(link, nullptr);
    // Run positions are relative to the line; anchor plus shift turns them into the coordinates
    // GetLinkAt takes.
    const float origin = static_cast<float>(line.anchorX) + line.shiftX;
    const int mid = static_cast<int>(origin + (link->startX + link->endX) / 2.0f);
    EXPECT_STREQ(g->GetLinkAt(TPoint(mid, kSize / 2)).c_str(), "ok");
    // Two pixels into the line lies on the word before the link.
    EXPECT_STREQ(g->GetLinkAt(TPoint(static_cast<int>(origin) + 2, kSize / 2)).c_str(), "");
    EXPECT_STREQ(g->GetLinkAt(TPoint(mid, kSize + 5)).c_str(), ""); // the next line
    EXPECT_STREQ(g->GetLinkAt(TPoint(mid, 500)).c_str(), "");

    TPoint over(mid, 3);
    // The result tells whether the hover changed: true on entering the link, false for the same
    // point again, and true once more when a null point clears it.
    EXPECT_TRUE(g->SetHoverPoint(&over));
    EXPECT_FALSE(g->SetHoverPoint(&over));
    EXPECT_STREQ(g->GetHoveredLink().c_str(), "ok");
    EXPECT_TRUE(g->SetHoverPoint(nullptr));
}

TEST_F(TextGraphicTest, BoundsScrollRangeAndVerticalPlacement) {
    auto none = Make("");
    // An empty text has no lines at all, unlike an empty line between breaks, and its bounds can
    // still be asked for.
    EXPECT_EQ(none->GetLineCount(), 0);
    EXPECT_EQ(none->GetBounds(1.0f).left, 0);

    // Ten lines of 20 in a box of 100: from line 5 on the rest fits.
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += i ? "<br>x" : "x";
    auto g = Make(ten.c_str(), 400, 0, 100);
    EXPECT_EQ(g->GetScrollRange(1.0f), 5);
    // Two lines take 40 of the 100 pixels, so there is nothing to scroll.
    EXPECT_EQ(Make("x<br>y", 400, 0, 100)->GetScrollRange(1.0f), 0);

    auto centred = Make("x<br>y", 400, kTextVCenter, 100);
    TRect box = centred->GetBounds(1.0f);
    // Two lines of 20 centred in 100 run from 30 to 70.
    EXPECT_EQ(box.top, 50 - kSize);
    EXPECT_EQ(box.bottom, 50 + kSize);
    auto bottom = Make("x", 400, kTextBottom, 100);
    EXPECT_EQ(bottom->GetBounds(1.0f).bottom, 100);
}

TEST_F(TextGraphicTest, ChangesLayOutOnlyWhenSomethingChanged) {
    auto g = Make("same");
    const std::uint64_t created = g->GetLayoutCount();
    g->SetText("same");
    g->SetColor(kWhite);
    // A turn this small counts as none, so it must not cause a new layout.
    g->SetRotation(0.00001f, 0, 0);
    EXPECT_EQ(g->GetLayoutCount(), created);
    // Each real change lays out once, and setting the same value again does not.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"text", [&] { g->SetText("other"); }},
        {"colour", [&] { g->SetColor(TColor(1, 0, 0, 1)); }},
        {"rotation", [&] { g->SetRotation(90.0f, 5, 5); }},
    };
    for (const auto& [what, change] : changes) {
        const std::uint64_t before = g->GetLayoutCount();
        change();
        EXPECT_EQ(g->GetLayoutCount(), before + 1) << what;
        change();
        EXPECT_EQ(g->GetLayoutCount(), before + 1) << what << " again";
    }
}

TEST_F(TextGraphicTest, AbsurdNumbersInTagsStayInRange) {
    auto g =
        Make("<font size=\"99999999999\">x</font><outline size=\"nan\">y</outline>"
             "<outline size=\"1e30\" track=\"wide\">z<tab pos=\"-99999999999\">w<br pad=\"99999999999\">v",
             400, kTextNoWrap);
    ASSERT_EQ(g->GetLineCount(), 2);
    // The size is clamped to the largest a tag may ask for, not ignored.
    EXPECT_EQ(g->GetLine(0).runs.front().size, kMaxTagFontSize);
    // The most a line may grow to: the largest font, the largest pad, and the largest outline both
    // above and below.
    EXPECT_LE(g->GetLine(0).height,
              kMaxTagFontSize + kMaxTagPixels + 2 * static_cast<int>(kMaxTagOutlineSize));
    // An outline size that is not a number becomes 0.
    EXPECT_FLOAT_EQ(g->GetLine(0).runs[1].outlineSize, 0.0f);
    // Not a number, infinite, negative and huge scroll positions. The results are not compared;
    // each call only has to return, also when drawing a far larger text into 32 by 32 pixels.
    for (float first : {std::nanf(""), INFINITY, -3.0f, 1e30f}) {
        g->SetFirstVisibleLine(first);
        g->GetBounds(1.0f);
        g->GetLinkAt(TPoint(5, 5));
        std::vector<std::uint32_t> pixels(32 * 32, 0);
        TPixelBufferTarget target(pixels.data(), 32, 32, 32);
        g->Draw(0.0f, 0.0f, 1e9f, 1.0f, 1.0f, &target);
    }
}

// ---- drawing -----------------------------------------------------------------------------

int Channel(std::uint32_t pixel, int shift) {
    // Pixels are 0xAARRGGBB, so a shift of 16 gives red, 8 green and 0 blue.
    return static_cast<int>((pixel >> shift) & 0xFF);
}

TEST_F(TextGraphicTest, UnderlineCursorAndHoveredLinkInPixels) {
    constexpr int kW = 240;
    constexpr int kH = 40;
    auto g = Make("<a id=\"x\" color=\"ff0000\">link</a> <u>under</u><cursor>", kW, 0, kH);
    const TTextLine& line = g->GetLine(0);
    ASSERT_GE(line.runs.size(), 3u);
    const TTextRun& link = line.runs.front();
    // The cursor is a run of its own at the end of the line, which makes the underlined word the
    // last but one.
    const TTextRun& under = line.runs[line.runs.size() - 2];
    ASSERT_TRUE(under.underline);
    ASSERT_TRUE(line.runs.back().cursor);
    // Where a run's x of 0 lands in the picture: the text is drawn at x = 2, and a left-aligned
    // line adds just its shift.
    const float origin = 2.0f + line.shiftX;

    auto render = [&](std::vector<std::uint32_t>& pixels) {
        pixels.assign(static_cast<std::size_t>(kW) * kH, 0xFF000000u);
        TPixelBufferTarget target(pixels.data(), kW, kH, kW);
        g->Draw(2.0f, 2.0f, kH, 1.0f, 1.0f, &target);
        // One Draw must release the target once, however many runs it paints.
        EXPECT_EQ(target.GetUnlockCount(), 1);
    };
    // The strongest value of one channel in a rectangle whose right and bottom edges are excluded.
    // The rectangle is clipped to the picture, so callers may reach past its sides.
    auto inkIn = [&](const std::vector<std::uint32_t>& pixels, int x0, int x1, int y0, int y1, int shift) {
        int best = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, kH); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, kW); ++x)
                best = std::max(best, Channel(pixels[static_cast<std::size_t>(y) * kW + x], shift));
        return best;
    };
    const int linkLeft = static_cast<int>(origin) + link.startX;
    const int linkRight = static_cast<int>(origin) + link.endX;

    std::vector<std::uint32_t> plain;
    // The link's colour is red, but it applies only under the pointer; until then the link is
    // drawn in the text's own white.
    render(plain);
    EXPECT_GE(inkIn(plain, linkLeft, linkRight, 0, kH, 8), 200); // white: green present

    // The hover point is in the text's own coordinates, so the 2 pixel drawing offset used for the
    // pixel checks is left out here.
    TPoint over(static_cast<int>(line.shiftX) + (link.startX + link.endX) / 2, 5);
    ASSERT_TRUE(g->SetHoverPoint(&over));
    std::vector<std::uint32_t> hovered;
    render(hovered);
    EXPECT_GE(inkIn(hovered, linkLeft, linkRight, 0, kH, 16), 200);
    EXPECT_LT(inkIn(hovered, linkLeft, linkRight, 0, kH, 8), 40); // red only

    // The underline: a solid band 2 to 3 pixels under the baseline along the run.
    const int baselineRow = 2 + line.baseline / 4;
    // The band is measured a few pixels inside the run, so that its partly covered ends do not
    // count.
    const int left = static_cast<int>(origin) + under.startX + 2;
    const int right = static_cast<int>(origin) + under.endX - 3;
    // Adds one for each column that is at least half lit. A gap in the underline would leave the
    // sum short of the number of columns.
    int covered = 0;
    for (int x = left; x < right; ++x)
        covered += inkIn(plain, x, x + 1, baselineRow + 2, baselineRow + 4, 8) >= 128;
    EXPECT_EQ(covered, right - left);
    // The cursor: a bar from above the letters to below the baseline right after the run.
    const int bar = static_cast<int>(origin) + under.endX;
    int rows = 0;
    // Counts the rows in which something near the end of the run is lit, which gives the height of
    // the bar.
    for (int y = 0; y < kH; ++y)
        rows += inkIn(plain, bar - 4, bar + 4, y, y + 1, 8) >= 128;
    EXPECT_GE(rows, 16);
    // Right of the bar the picture must stay black, so the cursor is narrow and the last thing on
    // the line.
    EXPECT_LT(inkIn(plain, bar + 6, kW, 0, kH, 8), 10);
}

TEST_F(TextGraphicTest, RotationTurnsTheTextAboutItsCentre) {
    constexpr int kSide = 100;
    auto g = Make("WWWW", kSide, 0, kSide);
    auto inkIn = [](const std::vector<std::uint32_t>& pixels, int x0, int x1, int y0, int y1) {
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                best = std::max(best, Channel(pixels[static_cast<std::size_t>(y) * kSide + x], 8));
        return best;
    };
    auto render = [&] {
        std::vector<std::uint32_t> pixels(kSide * kSide, 0xFF000000u);
        TPixelBufferTarget target(pixels.data(), kSide, kSide, kSide);
        g->Draw(0.0f, 0.0f, kSide, 1.0f, 1.0f, &target);
        return pixels;
    };
    auto flat = render();
    // Unrotated, the letters fill the top left, and the lower right is empty.
    EXPECT_GE(inkIn(flat, 5, 40, 2, 18), 200);
    EXPECT_LT(inkIn(flat, 80, 100, 40, 100), 10);

    // A quarter turn about (50, 50): the line now runs down the right-hand side.
    g->SetRotation(90.0f, -50.0f, -50.0f);
    auto turned = render();
    EXPECT_LT(inkIn(turned, 5, 40, 2, 18), 10);
    EXPECT_GE(inkIn(turned, 80, 100, 5, 40), 200);
    EXPECT_LT(inkIn(turned, 0, 70, 0, 100), 10);

    // Nearly no turn snaps back to none.
    g->SetRotation(360.00001f, -50.0f, -50.0f);
    auto back = render();
    // Whole pictures are compared, so even a trace of rotation left in the edge pixels would fail
    // here.
    EXPECT_EQ(back, flat);
}

// The renderer on a context of the picture's size, the glyph renderer's spans going to it.
class GlTextGraphicTest : public ZB50::testing::RendererTestBase {
protected:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 160;
    void SetUp() override {
        UseTestFonts();
        std::string error;
        // The order matters: the device makes its GL calls on this context, and the renderer is
        // started on a device already reset to the picture's size.
        context = port::gfx::gl::OffscreenContext::Create(kWidth, kHeight, error);
        ASSERT_NE(context, nullptr) << error;
        device = port::gfx::gl::CreateDevice(error);
        ASSERT_NE(device, nullptr) << error;
        ASSERT_EQ(device->Reset({kWidth, kHeight}), port::gfx::result::kOk);
        StartRenderer(device, kWidth, kHeight);
        // The singleton keeps a bare pointer to this fixture's member, so TearDown has to clear it
        // before the fixture is gone.
        TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
    }
    void TearDown() override {
        TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
        spans = TRendererSpanRenderer(); // its images go while their device is there
        RendererTestBase::TearDown();
        // The device goes before the context, since its GL objects can only be released while the
        // context exists.
        device.reset();
        context.reset();
        DropTestFonts();
    }
    // The frame's pixels: text drawn over bands of colour and half-clear
    // grey, since what a span blends shows only over something.
    std::vector<std::uint32_t> Shot(TSpanRenderer& through, const std::function<void()>& draw) {
        // The caller's renderer is in place for this frame alone. The fixture's own is put back
        // below, so no pointer to a caller's local object stays behind.
        TQfMiniVecDraw::GetInstance().SetSpanRenderer(&through);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_TRUE(renderer->BeginDraw());
        device->Clear(port::gfx::clear::kTarget, 0xFF203040u, 1, 0);
        EXPECT_TRUE(renderer->Begin2d());
        // Bands 35 wide, 70 apart, fill the 420 pixels by turns with the clear colour. Their alpha
        // climbs from 0.3 to 0.3 + 5 * 0.14 = 1.
        for (int band = 0; band < 6; ++band)
            renderer->FillRect(TRect(band * 70, 0, band * 70 + 35, kHeight),
                               TColor(band / 5.0f, 1.0f - band / 5.0f, 0.5f, 0.3f + band * 0.14f));
        draw();
        renderer->End2d();
        renderer->EndDraw();
        TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
        // Read only after EndDraw, when what was drawn has been handed to the device.
        std::shared_ptr<port::gfx::Surface> back;
        EXPECT_EQ(device->GetBackBuffer(back), port::gfx::result::kOk);
        port::gfx::Image shot;
        EXPECT_EQ(device->ReadRenderTarget(back, shot), port::gfx::result::kOk);
        return shot.pixels;
    }
    // Counts pixels that differ in any channel, alpha included. Pictures of different sizes give
    // -1, so they can never pass as equal to 0.
    static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            n += a[i] != b[i];
        return n;
    }
    // Members are destroyed in reverse order, so the span images go first, then the device, then
    // the context they both rely on.
    std::unique_ptr<port::gfx::gl::OffscreenContext> context;
    std::shared_ptr<port::gfx::Device> device;
    TRendererSpanRenderer spans;
};

// Every span on its own: the quads a text is made of, never an image.
class SpanBySpan : public TSpanRenderer {
public:
    void PrepareUntextured() override { quads.PrepareUntextured(); }
    void DrawSpanLines(const TSpanVertex* v, int count, const TSpanOffsets& offsets) override {
        // Two vertices make one span line. Finishing after each pair keeps the spans from being
        // gathered into a batch that could become an image; a vertex left without a partner is not
        // drawn.
        for (int i = 0; i + 1 < count; i += 2) {
            quads.DrawSpanLines(v + i, 2, offsets);
            quads.FinishSpans();
        }
    }
    void FinishSpans() override { quads.FinishSpans(); }
    TRendererSpanRenderer quads;
};

// A text drawn as images shows the pixels its spans do, where spans share
// pixels too (outline, bold and underline over the glyphs).
TEST_F(GlTextGraphicTest, TextAsImagesLightsThePixelsOfItsSpans) {
    const char* const kTexts[] = {
        "Plain words, 0123456789",
        "<font color=\"ff8020a0\">Half-clear orange</font> <i>italic</i>",
        "<b>Bold words</b> <u>underlined</u>",
        "<outline color=\"0000ff\" size=\"2\"><font size=\"32\" color=\"00ff00\">Outlined</font></outline>",
        "<outline color=\"ff000080\" size=\"3\"><b>Bold in a half-clear outline</b></outline>",
    };
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        auto g = TTextGraphic::Create(text, kWidth, kHeight, 0, "__DEFAULT", 24, kWhite);
        // The quarter-pixel y and the alpha of 0.8 make the comparison cover partly covered rows
        // and a faded text as well.
        auto draw = [&] { g->Draw(4.0f, 6.25f, static_cast<float>(kHeight), 1.0f, 0.8f, nullptr); };
        SpanBySpan one;
        const auto expected = Shot(one, draw);
        // The image count must rise during the next shot. Without that check, two pictures both
        // made of plain spans would match and prove nothing about images.
        const std::size_t images = spans.GetImageCount();
        EXPECT_EQ(Differing(Shot(spans, draw), expected), 0);
        EXPECT_GT(spans.GetImageCount(), images) << "drawn as an image";
        // Drawn again from the kept image.
        EXPECT_EQ(Differing(Shot(spans, draw), expected), 0);
    }
}

// The images kept from earlier frames never stand in for a text that
// changed: each change shows what its spans show, and the text as it was
// still shows as it was.
TEST_F(GlTextGraphicTest, ATextThatChangesBetweenFramesShowsItsNewState) {
    struct Case {
        const char* name;
        const char* text;
        float x, y, alpha;
        bool newImage; // a text that moved by whole pixels reuses its image
    };
    const Case kBase{"as it was", "<font color=\"ffe040\">Score 120</font>", 10.0f, 10.0f, 1.0f, false};
    const Case kCases[] = {
        {"another string", "<font color=\"ffe040\">Score 125</font>", 10.0f, 10.0f, 1.0f, true},
        {"another colour", "<font color=\"40e0ff\">Score 120</font>", 10.0f, 10.0f, 1.0f, true},
        {"fading", "<font color=\"ffe040\">Score 120</font>", 10.0f, 10.0f, 0.5f, true},
        {"moved by whole pixels", "<font color=\"ffe040\">Score 120</font>", 83.0f, 47.0f, 1.0f, false},
        {"moved by a quarter pixel", "<font color=\"ffe040\">Score 120</font>", 10.25f, 10.0f, 1.0f, true},
    };
    // Builds a new text object for each drawing, so an image can only be reused because the
    // content matches. The pointer is shared because std::function needs a callable it can copy,
    // and the case is captured by value.
    auto drawing = [](const Case& c) {
        std::shared_ptr<TTextGraphic> g =
            TTextGraphic::Create(c.text, kWidth, kHeight, 0, "__DEFAULT", 32, kWhite);
        return [g, c] { g->Draw(c.x, c.y, static_cast<float>(kHeight), 1.0f, c.alpha, nullptr); };
    };
    SpanBySpan one;
    const auto base = Shot(one, drawing(kBase));
    // Puts the base text's image into the store first, so that the counts below tell reuse from a
    // new image.
    ASSERT_EQ(Differing(Shot(spans, drawing(kBase)), base), 0);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto expected = Shot(one, drawing(c));
        // The change must be visible at all, or a stale image would go unnoticed.
        ASSERT_GT(Differing(expected, base), 0);
        const std::size_t images = spans.GetImageCount();
        EXPECT_EQ(Differing(Shot(spans, drawing(c)), expected), 0);
        // From (10, 10) to (83, 47) the fraction of a pixel stays the same and the image serves
        // again; 10.25 has another fraction and needs its own.
        EXPECT_EQ(spans.GetImageCount() > images, c.newImage);
        // The base text is drawn again after each change, to show that the new image did not take
        // the place of the old one.
        EXPECT_EQ(Differing(Shot(spans, drawing(kBase)), base), 0);
    }
}

TEST_F(GlTextGraphicTest, DrawsStyledTextThroughOpenGl) {
    std::string error;
    auto g = TTextGraphic::Create("<font color=\"ff0000\">Red</font> <b>bold</b> <i>italic</i> "
                                  "<u>under</u><br><center><outline color=\"0000ff\" size=\"2\">"
                                  "<font size=\"32\" color=\"00ff00\">Outlined</font></outline></center>"
                                  "<font color=\"ffffff80\">half \\<tag\\></font>",
                                  kWidth, kHeight, 0, "__DEFAULT", 24, kWhite);
    ASSERT_EQ(g->GetLineCount(), 4);
    ASSERT_TRUE(renderer->BeginDraw());
    ASSERT_EQ(device->Clear(port::gfx::clear::kTarget, 0xFF000000u, 1, 0), port::gfx::result::kOk);
    ASSERT_TRUE(renderer->Begin2d());
    g->Draw(4.0f, 4.0f, static_cast<float>(kHeight), 1.0f, 1.0f, nullptr);
    renderer->End2d();
    renderer->EndDraw();

    std::shared_ptr<port::gfx::Surface> back;
    ASSERT_EQ(device->GetBackBuffer(back), port::gfx::result::kOk);
    port::gfx::Image shot;
    ASSERT_EQ(device->ReadRenderTarget(back, shot), port::gfx::result::kOk);
    // Written to the working directory before the pixel checks, so the picture is there to look at
    // when one of them fails.
    const std::string path = (std::filesystem::current_path() / "rich_text.png").string();
    ASSERT_TRUE(port::gfx::WritePng(path, shot, error)) << error;
    std::printf("screenshot: %s\n", path.c_str());

    // No bounds check here: the rectangles passed below must stay inside the picture.
    auto pixel = [&](int x, int y) { return shot.pixels[static_cast<std::size_t>(y) * kWidth + x]; };
    // Most of each channel inside a rectangle.
    auto most = [&](int x0, int y0, int x1, int y1, int shift) {
        int best = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                best = std::max(best, Channel(pixel(x, y), shift));
        return best;
    };
    const TTextLine& first = g->GetLine(0);
    // The text is drawn at x = 4, so a run's place in the picture is 4 plus the line's shift plus
    // its own x.
    const int redEnd = 4 + static_cast<int>(first.shiftX) + first.runs[0].endX;
    // "Red" is red and not green; the rest of line 1 is white.
    EXPECT_GE(most(4, 4, redEnd, 4 + first.height, 16), 200);
    EXPECT_LT(most(4, 4, redEnd, 4 + first.height, 8), 40);
    EXPECT_GE(most(redEnd + 10, 4, kWidth - 10, 4 + first.height, 8), 200);
    // The outlined line: green glyphs ringed in blue, centred.
    const int top2 = 4 + first.height;
    const int bottom2 = top2 + g->GetLine(1).height + g->GetLine(2).height;
    EXPECT_GE(most(100, top2, kWidth - 100, bottom2, 8), 200);
    EXPECT_GE(most(100, top2, kWidth - 100, bottom2, 0), 200);
    // Nothing blue near the left edge, which shows that the outlined word is centred and not at
    // the start of its line.
    EXPECT_LT(most(4, top2, 60, bottom2, 0), 10);
    // The half-alpha line is grey, never full white.
    const int top4 = bottom2;
    // The bottom is cut to the picture's height, because four lines, one of them with size 32
    // text, may reach past it.
    const int grey = most(4, top4, kWidth - 4, std::min(kHeight, top4 + g->GetLine(3).height), 16);
    // White at alpha 0x80 over black comes to about 128, so the limits leave room for rounding but
    // exclude both full white and nothing drawn.
    EXPECT_GT(grey, 90);
    EXPECT_LT(grey, 160);
}

} // namespace
} // namespace ZB50
