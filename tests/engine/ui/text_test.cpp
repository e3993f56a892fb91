// The text window: style keys, label translation, links pressing buttons,
// scrolling; and the "Text" class from a layout script.

#include "engine/ui/qfminivecdraw.h"
#include "engine/ui/styletable.h"
#include "engine/ui/text.h"
#include "engine/ui/textedit.h"
#include "engine/ui/vecfont.h"
#include "engine/ui/windowstyle.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/uitestkit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace ZB50 {
namespace {

// Puts brackets round each label it is given, so the shown text tells whether the label went
// through translation.
class TranslatingPlatform : public uitest::FakePlatform {
public:
    TString TranslateLabel(const TString& label) override { return TString("[") + label + TString("]"); }
};

std::shared_ptr<TStyleMap> Style(const char* name, int w, int h, const char* label) {
    auto map = std::make_shared<TStyleMap>();
    map->Set("name", TStyleValue::String(name));
    map->Set("w", TStyleValue::Number(w));
    map->Set("h", TStyleValue::Number(h));
    map->Set("label", TStyleValue::String(label));
    return map;
}

class TextTest : public uitest::UiFixture {
protected:
    // The manager needs this platform before a text is made, because the label is translated while
    // the text takes in its style.
    TextTest() { manager.SetPlatform(&translating); }

    TText* Add(const std::shared_ptr<TStyleMap>& map, TWindow* parent = nullptr) {
        auto* text = static_cast<TText*>(TText::Create());
        (parent ? parent : root)->AddChild(text, true);
        TWindowStyle style(map);
        text->Init(&style);
        return text;
    }

    // The middle of the run of a link, in the text's coordinates.
    static TPoint LinkPoint(const TText& text, const char* id) {
        // Needs a text that has a graphic, so one made with a width of zero can't be passed.
        const TTextGraphic& g = *text.GetGraphic();
        for (int i = 0; i < g.GetLineCount(); ++i) {
            const TTextLine& line = g.GetLine(i);
            for (const TTextRun& run : line.runs) {
                if (std::string(run.linkId.c_str()) != id) continue;
                float origin = static_cast<float>(line.anchorX) + line.shiftX;
                return TPoint(static_cast<int>(origin + (run.startX + run.endX) / 2.0f), i * 16 + 8);
            }
        }
        ADD_FAILURE() << "no link " << id;
        return TPoint();
    }

    TranslatingPlatform translating;
};

TEST_F(TextTest, LabelsTranslateUnlessMarkedOrNumeric) {
    struct Case {
        const char* label;
        bool translate;
        const char* shown;
    };
    const Case cases[] = {
        {"#Word", true, "Word"},   {"12.50", true, "12.50"},  {"HELLO", true, "[HELLO]"},
        {"HELLO", false, "HELLO"}, {"#Word", false, "#Word"}, {"", true, ""},
    };
    // With the flag set, a leading # is dropped and stops the translation, a number passes as it
    // is, and an empty label stays empty instead of turning into a pair of brackets. With the flag
    // off the label is shown untouched, # included.
    for (const Case& c : cases) {
        manager.SetScriptFlag(c.translate);
        TText* text = Add(Style("t", 200, 40, c.label));
        EXPECT_STREQ(text->GetLabel().c_str(), c.shown) << c.label << " " << c.translate;
        // Making a text must leave the flag as it found it, or the next text would be treated
        // differently.
        EXPECT_EQ(manager.GetScriptFlag(), c.translate);
    }
}

TEST_F(TextTest, FontTableDefaultsAndSizes) {
    auto map = Style("t", 200, 40, "x");
    // The font table goes by position: 1 is the face, 2 the size, 3 the colour. Here the size is
    // an explicit 0 and the colour is left out.
    auto font = std::make_shared<TStyleMap>();
    font->SetAt(1, TStyleValue::String("__DEFAULT"));
    font->SetAt(2, TStyleValue::Number(0));
    map->Set("font", TStyleValue::Table(font));
    map->Set("flags", TStyleValue::Number(kTextCenter));
    map->Set("padding", TStyleValue::Number(3));
    TText* text = Add(map);
    const TTextGraphic* g = text->GetGraphic();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetSize(), kTextZeroSize);
    EXPECT_FLOAT_EQ(g->GetColor().g, 1.0f);
    EXPECT_FLOAT_EQ(g->GetColor().r, 0.0f);
    EXPECT_EQ(g->GetLineSpacing(), 3);
    // Centred text is anchored in the middle of the window: 200 / 2 = 100.
    EXPECT_EQ(g->GetLine(0).anchorX, 100);
    EXPECT_EQ(text->GetTextBounds().bottom, kTextZeroSize);

    auto coloured = std::make_shared<TStyleMap>();
    auto colour = std::make_shared<TStyleMap>();
    colour->SetAt(1, TStyleValue::Number(1))
        .SetAt(2, TStyleValue::Number(0.5))
        .SetAt(3, TStyleValue::Number(0));
    // Only the colour is given this time. A missing size means the default size, unlike the
    // explicit 0 above, and a colour of three numbers gets an alpha of 1.
    coloured->SetAt(3, TStyleValue::Table(colour));
    auto second = Style("u", 200, 40, "x");
    second->Set("font", TStyleValue::Table(coloured));
    TText* other = Add(second);
    EXPECT_FLOAT_EQ(other->GetGraphic()->GetColor().g, 0.5f);
    EXPECT_FLOAT_EQ(other->GetGraphic()->GetColor().a, 1.0f);
    EXPECT_EQ(other->GetGraphic()->GetSize(), kTextDefaultSize);
}

TEST_F(TextTest, ZeroSizeTextIsInert) {
    uitest::LogCapture log;
    TText* text = Add(Style("empty", 0, 40, "label"));
    EXPECT_EQ(text->GetGraphic(), nullptr);
    EXPECT_STREQ(text->GetLabel().c_str(), "");
    text->SetLabel("more");
    text->Draw();
    text->SetScroll(1.0f, 0.0f);
    EXPECT_FALSE(text->OnMouseDown(TPoint(1, 1)));
    const std::string line =
        "ERROR: Attempting to create text window of size(0,0): named 'empty', label 'label'";
    std::string all = log.Text();
    ASSERT_NE(all.find(line), std::string::npos) << all;
    // First and last match at the same place mean that the line was logged once, so the calls
    // after the set-up didn't repeat it.
    EXPECT_EQ(all.find(line), all.rfind(line));
}

TEST_F(TextTest, SameLabelLaysOutOnce) {
    TText* text = Add(Style("t", 200, 40, "one"));
    // The address of the first line stands in for the layout: it shows whether the lines were left
    // alone or built anew.
    const TTextLine* before = &text->GetGraphic()->GetLine(0);
    text->SetLabel("one");
    EXPECT_EQ(&text->GetGraphic()->GetLine(0), before);
    // After a real change only the label is compared. New lines may happen to get the old address,
    // so a different pointer couldn't be demanded.
    text->SetLabel("two");
    EXPECT_STREQ(text->GetLabel().c_str(), "two");
}

TEST_F(TextTest, ClickOnALinkPressesItsButton) {
    // A link finds its button by name, and the id ok matches this window. The probe named plain
    // exists but is no button, and nobody has no window at all, which leads to the two errors at
    // the end.
    auto* ok = new uitest::FakeButton(&journal, "ok", TRect(0, 200, 10, 210));
    root->AddChild(ok, true);
    AddProbe(root, "plain", TRect(0, 220, 10, 230));
    TText* text = Add(Style("t", 400, 40,
                            "<a id=\"ok\">Okay</a> <a id=\"other\">Other</a> "
                            "<a id=\"nobody\">Nobody</a> <a id=\"plain\">Plain</a>"));
    uitest::LogCapture log;

    EXPECT_FALSE(text->OnMouseDown(TPoint(399, 30))); // no link there
    EXPECT_FALSE(text->OnMouseUp(TPoint(399, 30)));

    // Released over another link: nothing but the press is forgotten.
    EXPECT_TRUE(text->OnMouseDown(LinkPoint(*text, "ok")));
    // True says that a press was pending, not that a button was pressed. The next release returns
    // false because it finds no press left.
    EXPECT_TRUE(text->OnMouseUp(LinkPoint(*text, "other")));
    EXPECT_FALSE(Saw("ok:press"));
    EXPECT_FALSE(text->OnMouseUp(LinkPoint(*text, "ok")));

    EXPECT_TRUE(text->OnMouseDown(LinkPoint(*text, "ok")));
    EXPECT_TRUE(text->OnMouseUp(LinkPoint(*text, "ok")));
    EXPECT_TRUE(Saw("ok:press"));

    text->OnMouseDown(LinkPoint(*text, "nobody"));
    text->OnMouseUp(LinkPoint(*text, "nobody"));
    text->OnMouseDown(LinkPoint(*text, "plain"));
    text->OnMouseUp(LinkPoint(*text, "plain"));
    EXPECT_TRUE(log.Contains("ERROR: Command window nobody not found"));
    EXPECT_TRUE(log.Contains("ERROR: Command window plain not a derived class of TButton"));
}

TEST_F(TextTest, HoverTracksTheLinkUnderThePointer) {
    TText* text = Add(Style("t", 400, 40, "<a id=\"ok\">Okay</a> plain"));
    // True stands for a change of the hovered link, not for being over one: the second move to the
    // same point returns false, and the text is then no longer tracked.
    EXPECT_TRUE(text->OnMouseMove(LinkPoint(*text, "ok")));
    EXPECT_STREQ(text->GetGraphic()->GetHoveredLink().c_str(), "ok");
    EXPECT_TRUE(root->IsTracked(text));
    EXPECT_FALSE(text->OnMouseMove(LinkPoint(*text, "ok")));
    EXPECT_FALSE(root->IsTracked(text));
    EXPECT_TRUE(text->OnMouseLeave());
    EXPECT_STREQ(text->GetGraphic()->GetHoveredLink().c_str(), "");
}

TEST_F(TextTest, ScrollingMovesTheFirstVisibleLine) {
    std::string many;
    for (int i = 0; i < 10; ++i)
        many += i ? "<br>line" : "line";
    TText* text = Add(Style("t", 200, 64, many.c_str()));
    // Ten lines don't fit into 64 pixels. Asserting a positive range keeps the test from passing
    // on a text that can't scroll.
    const int range = text->GetGraphic()->GetScrollRange(1.0f);
    ASSERT_GT(range, 0);
    text->SetScroll(1.0f, 0.0f);
    // The far end goes past the range by the bias, while the top gets none and is exactly 0.
    EXPECT_FLOAT_EQ(text->GetGraphic()->GetFirstVisibleLine(), range + kTextDefaultScrollBias);
    text->SetScroll(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(text->GetGraphic()->GetFirstVisibleLine(), 0.0f);
}

// Drawing a text window brackets its spans in the renderer's 2D block and
// puts them at the viewport's (the window's screen) position.
TEST_F(TextTest, DrawingEntersTheTwoDBlockAtTheScreenPosition) {
    // Tracks how deep the 2D block is nested; Begin2d returns true for the outermost call only.
    struct TwoD : uitest::FakeRenderer {
        TwoD() : FakeRenderer(nullptr) {}
        bool Begin2d() override {
            calls.push_back("Begin2d");
            return ++depth == 1;
        }
        void End2d() override {
            calls.push_back("End2d");
            --depth;
        }
        std::vector<std::string> calls;
        int depth = 0;
    } twoD;
    // The window itself isn't moved, so spans at x = 300 can only have taken their place from this
    // viewport, which has the window's size of 200 x 40.
    twoD.viewports.push_back(TRect(300, 200, 500, 240));
    struct Spans : TSpanRenderer {
        explicit Spans(const TwoD& r) : renderer(r) {}
        void PrepareUntextured() override {}
        void DrawSpanLines(const TSpanVertex* v, int count, const TSpanOffsets&) override {
            vertices += count;
            // Counts draw calls, not vertices, made at a depth other than 1: before Begin2d, after
            // End2d or in a nested block.
            outsideTheBlock += renderer.depth != 1;
            for (int i = 0; i < count; ++i) {
                minX = std::min(minX, v[i].x);
                minY = std::min(minY, v[i].y);
            }
        }
        const TwoD& renderer;
        int vertices = 0;
        int outsideTheBlock = 0;
        float minX = 1e9f, minY = 1e9f;
    } spans(twoD);
    manager.SetRenderer(&twoD);
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
    TText* text = Add(Style("t", 200, 40, "draw me"));
    text->Draw();
    // Both doubles are locals, while the singleton and the manager outlive this function, so their
    // pointers are set back before it ends.
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
    manager.SetRenderer(&renderer);

    EXPECT_EQ(twoD.calls, (std::vector<std::string>{"Begin2d", "End2d"}));
    EXPECT_GT(spans.vertices, 0);
    EXPECT_EQ(spans.outsideTheBlock, 0);
    EXPECT_GE(spans.minX, 300.0f);
    // The upper bound matters too: with nothing drawn minX would still be 1e9, and an offset added
    // twice would land at 600.
    EXPECT_LT(spans.minX, 320.0f);
    EXPECT_GE(spans.minY, 200.0f);
    EXPECT_LT(spans.minY, 220.0f);

    // Without a span renderer nothing reaches a device and nothing breaks.
    text->Draw();
}

// Spans are in screen pixels: a window drawn through its tree, whose viewport is
// its screen rectangle, shows its text inside that rectangle (not twice as far).
TEST_F(TextTest, TextOfAPlacedWindowLandsInItsScreenRectangle) {
    struct Bounds : TSpanRenderer {
        float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
        void PrepareUntextured() override {}
        void DrawSpanLines(const TSpanVertex* v, int count, const TSpanOffsets&) override {
            for (int i = 0; i < count; ++i) {
                minX = std::min(minX, v[i].x);
                minY = std::min(minY, v[i].y);
                maxX = std::max(maxX, v[i].x);
                maxY = std::max(maxY, v[i].y);
            }
        }
    } spans;
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(&spans);
    TText* text = Add(Style("t", 200, 40, "#Placed"));
    // Moved after its layout was made, so the position has to be applied at drawing time. The
    // rectangle is then 300 to 500 across and 200 to 240 down.
    text->MoveTo(300, 200);
    text->DrawTree();
    TQfMiniVecDraw::GetInstance().SetSpanRenderer(nullptr);
    EXPECT_GE(spans.minX, 300.0f);
    EXPECT_GE(spans.minY, 200.0f);
    EXPECT_LE(spans.maxX, 500.0f);
    EXPECT_LE(spans.maxY, 240.0f);
}

// ---- from scripts --------------------------------------------------------------------------

using TextScriptTest = scripttest::WindowScriptTest;

TEST_F(TextScriptTest, TextClassesComeFromLayouts) {
    script->SetServices(nullptr);
    AddScript("scripts/layout.lua", R"(MakeDialog {
        Text { name = "title", x = 10, y = 10, w = 300, h = 30, label = "#Hello" },
        TextEdit { name = "entry", x = 10, y = 50, w = 300, h = 30, label = "typed", length = 4 },
    })");
    Run("PushModal('dialog')");
    TModalWindow* top = manager->GetTopModal();
    ASSERT_TRUE(manager->RunScriptFile(top, "scripts/layout.lua"));
    auto* title = KindCast<TText>(top->FindChild("title", kAnyDepth));
    auto* entry = KindCast<TTextEdit>(top->FindChild("entry", kAnyDepth));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(entry, nullptr);
    // Cast to the base first, so that KindCast judges by the object's own kind: a plain text must
    // not pass for an edit.
    EXPECT_EQ(KindCast<TTextEdit>(static_cast<TWindow*>(title)), nullptr);
    EXPECT_EQ(entry->GetLengthLimit(), 4);
    // The label has five letters and the limit is 4: a label from the style isn't cut to the
    // limit.
    EXPECT_EQ(Run("return GetLabel('entry')"), "typed");
    Run("SetLabel('title', 'Changed')");
    EXPECT_STREQ(title->GetLabel().c_str(), "Changed");
    EXPECT_EQ(Run("return GetLabel('title')"), "Changed");
}

// Style look-ups follow metatables: a style may inherit its fields.
TEST_F(TextScriptTest, StylesInheritThroughTheirMetatables) {
    script->SetServices(nullptr);
    // The child itself holds only its name and position; label and size come from base. The broken
    // one has its label and size itself, but looking up a key it lacks runs into a function that
    // raises an error.
    AddScript("scripts/layout.lua", R"(
        local base = { label = "inherited", w = 300, h = 30 }
        local failing = setmetatable({}, { __index = function(t, k) error("no " .. k) end })
        MakeDialog {
          Text(setmetatable({ name = "child", x = 10, y = 10 }, { __index = base })),
          Text(setmetatable({ name = "broken", label = "own", x = 10, y = 50, w = 300, h = 30 },
                            { __index = failing })),
        })");
    Run("PushModal('dialog')");
    TModalWindow* top = manager->GetTopModal();
    ASSERT_TRUE(manager->RunScriptFile(top, "scripts/layout.lua"));
    auto* child = KindCast<TText>(top->FindChild("child", kAnyDepth));
    ASSERT_NE(child, nullptr);
    EXPECT_NE(std::string(child->GetLabel().c_str()).find("inherited"), std::string::npos);
    EXPECT_EQ(child->GetWidth(), 300);
    // A failing "__index" is logged; the look-up goes on as if the key were absent.
    auto* broken = KindCast<TText>(top->FindChild("broken", kAnyDepth));
    ASSERT_NE(broken, nullptr);
    EXPECT_NE(std::string(broken->GetLabel().c_str()).find("own"), std::string::npos);
    EXPECT_FALSE(LogLinesStarting("Lua error: ").empty()) << LogText();
}

} // namespace
} // namespace ZB50
