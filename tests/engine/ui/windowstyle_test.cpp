/*
 * Checks how a window style finds and converts its values and how those values place a window. The
 * styles are tables built in C++, so no Lua state is needed. The lookup and getter tests ask a
 * TWindowStyle directly. The layout tests pass one to a window inside a parent, through ReadLayout
 * or through Init followed by PostChildrenInit, and the last test calls the placement arithmetic
 * on its own.
 */
#include "engine/ui/windowstyle.h"
#include "tests/support/uitestkit.h"

namespace ZB50::uitest {
namespace {

// Tables refer to each other through shared pointers, so one can be the parent of another and
// outlive the local variable that built it.
std::shared_ptr<TStyleMap> Map() {
    return std::make_shared<TStyleMap>();
}
TStyleValue Num(double n) {
    return TStyleValue::Number(n);
}
TStyleValue Str(const char* s) {
    return TStyleValue::String(s);
}

TEST(WindowStyleLookup, FallsBackToTheDefaultStyleAndItsParents) {
    // The search order under test is the style itself, then the default style, then that style's
    // parents. "font" is in both of the last two and must come from the nearer one; "size" is only
    // in the farther one.
    auto grand = Map();
    grand->Set("font", Str("grand")).Set("size", Num(12));
    auto defaults = Map();
    defaults->Set("font", Str("default")).Set("parent", TStyleValue::Table(grand));
    auto globals = Map();
    globals->Set(kDefaultStyleGlobal, TStyleValue::Table(defaults)).Set("loose", Num(7));
    // This parent is a trap: its colour must stay unseen, because parents are followed from the
    // default style only.
    auto ownParent = Map();
    ownParent->Set("colour", Str("never read"));
    auto style = Map();
    style->Set("name", Str("mine")).Set("parent", TStyleValue::Table(ownParent));

    TWindowStyle ws(style, globals);
    EXPECT_STREQ(ws.GetString("name", "").c_str(), "mine");
    EXPECT_STREQ(ws.GetString("font", "").c_str(), "default");
    EXPECT_EQ(ws.GetInt("size", 0), 12);
    // The style's own "parent" is not followed, nor are globals read for a table.
    EXPECT_STREQ(ws.GetString("colour", "none").c_str(), "none");
    EXPECT_EQ(ws.GetInt("loose", -1), -1);

    // A style that is no table reads globals by name first.
    TWindowStyle loose(Str("not a table"), globals);
    // The same global gave the fallback -1 above, where the style was a table.
    EXPECT_EQ(loose.GetInt("loose", -1), 7);
    EXPECT_STREQ(loose.GetString("font", "").c_str(), "default");
}

TEST(WindowStyleLookup, CircularParentChainEndsWithALogLine) {
    LogCapture log;
    auto a = Map();
    auto b = Map();
    a->Set("parent", TStyleValue::Table(b));
    b->Set("parent", TStyleValue::Table(a));
    auto globals = Map();
    globals->Set(kDefaultStyleGlobal, TStyleValue::Table(a));
    // The style is empty, so every lookup goes on to the default style, whose parents lead from a
    // to b and back to a.
    TWindowStyle ws(Map(), globals);
    // The search gives up after a limited number of steps and returns the caller's fallback
    // instead of looping.
    EXPECT_EQ(ws.GetInt("missing", 5), 5);
    EXPECT_TRUE(log.Contains("the \"parent\" chain is longer than"));
    b->Set("parent", TStyleValue()); // let the tables go
}

TEST(WindowStyleGetters, ConvertValuesAndLogWrongTypes) {
    auto colour = Map();
    // Index 3 is left out on purpose, and index 2 is a numeric string, so the colour covers a
    // missing part and a converted one.
    colour->SetAt(1, Num(0.5)).SetAt(2, Str("0.25")).SetAt(4, Num(1));
    auto style = Map();
    style->Set("n", Str(" 0x10 "))
        .Set("bad", Str("12abc"))
        .Set("big", Num(1e12))
        .Set("neg", Num(-2.7))
        .Set("t", TStyleValue::Bool(true))
        .Set("zero", Num(0))
        .Set("text", Str("true"))
        .Set("fn", TStyleValue::Other(kStyleFunction))
        .Set("colour", TStyleValue::Table(colour))
        .Set("num", Num(2.5));
    TWindowStyle ws(style);
    LogCapture log;
    // Spaces around the number and the hexadecimal form are both accepted: " 0x10 " is 16.
    EXPECT_EQ(ws.GetNumber("n", 0), 16);
    // A value that is present but no number gives 0, not the fallback 9; the fallback is for
    // absent keys.
    EXPECT_EQ(ws.GetNumber("bad", 9), 0);
    // Too large a number stops at the highest 32-bit value, and fractions are cut towards zero, so
    // -2.7 becomes -2 and not -3.
    EXPECT_EQ(ws.GetInt("big", 0), 2147483647);
    EXPECT_EQ(ws.GetInt("neg", 0), -2);
    EXPECT_EQ(ws.GetInt("absent", 3), 3);
    EXPECT_STREQ(ws.GetString("num", "").c_str(), "2.5");
    EXPECT_TRUE(ws.GetBool("t", false));
    // The number 0 counts as false here, unlike in Lua itself, where it is true.
    EXPECT_FALSE(ws.GetBool("zero", true));
    EXPECT_TRUE(ws.GetBool("absent", true));
    // A string is not read as a truth value, even when it says "true"; the answer is false with a
    // log line, and the fallback true is not used.
    EXPECT_FALSE(ws.GetBool("text", true));
    EXPECT_TRUE(log.Contains("PopBool used on lua string true"));
    EXPECT_FALSE(ws.GetBool("fn", true));
    // 6 is Lua's type number for a function.
    EXPECT_TRUE(log.Contains("(type: 6)"));
    TColor c = ws.GetColor("colour", TColor(9, 9, 9, 9));
    EXPECT_FLOAT_EQ(c.r, 0.5f);
    EXPECT_FLOAT_EQ(c.g, 0.25f);
    // The missing third part becomes 0, not the 9 of the fallback colour.
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    // The fallback colour is used as a whole when the value is no table.
    EXPECT_FLOAT_EQ(ws.GetColor("num", TColor(9, 9, 9, 9)).r, 9.0f);
}

// Placement in a 1024x768 parent: what the style says, what the window
// already was, and where it ends up.
TEST(WindowLayout, PlacementCases) {
    struct Case {
        const char* what;
        int x, w, align;
        // False leaves "w" out of the style altogether, which is a different case from a width of
        // 0.
        bool hasW;
        // The position and size the window has before the style is read. A left edge other than 0
        // counts as already set and beats the style's x.
        int ownLeft, ownWidth;
        int left, width;
    };
    // The margin rows combine both values. With x = kCenter + 10 and w = kMax - 100 the width is
    // 1024 - 100 - 2 * 10 = 904, centring gives (1024 - 904) / 2 = 60, and the offset moves it to
    // 70. With a plain x of 100 and w = kMax - 50 the width is 1024 - 100 - 50 = 874.
    const Case cases[] = {
        {"centred", kCenter, 200, -1, true, 0, 0, 412, 200},
        {"from the far edge", kMax - 10, 100, -1, true, 0, 0, 1014, 100},
        {"to the far edge less a margin", 100, kMax - 50, -1, true, 0, 0, 100, 874},
        {"centred with a margin", kCenter, kMax - 100, -1, true, 0, 0, 50, 924},
        {"right of centre with a margin", kCenter + 10, kMax - 100, -1, true, 0, 0, 70, 904},
        {"left of centre with a margin", kCenter - 10, kMax - 100, -1, true, 0, 0, 50, 904},
        {"negative width ends at x", 300, -100, -1, true, 0, 0, 200, 100},
        {"centred on x", 500, 200, kHAlignCenter, true, 0, 0, 400, 200},
        {"right-aligned on x", 500, 200, kHAlignRight, true, 0, 0, 300, 200},
        {"a left edge already set wins", 300, 50, -1, true, 25, 0, 25, 50},
        {"no width and none of its own", 300, 0, -1, false, 0, 0, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TWindow parent;
        parent.SetSize(1024, 768);
        auto* w = new TWindow();
        // The window must hang in a parent that already has its size, since centred and far-edge
        // values are worked out from it.
        parent.AddChild(w, false);
        w->MoveTo(c.ownLeft, 0);
        w->SetSize(c.ownWidth, 10);
        auto style = std::make_shared<TStyleMap>();
        style->Set("x", Num(c.x)).Set("align", Num(c.align));
        if (c.hasW) style->Set("w", Num(c.w));
        TWindowStyle ws(style);
        w->ReadLayout(&ws, true);
        EXPECT_EQ(w->GetRect().left, c.left);
        EXPECT_EQ(w->GetWidth(), c.width);
    }
}

TEST(WindowLayout, WindowOfWidthZeroIsPlacedAfterItsChildrenFitIt) {
    TWindow parent;
    parent.SetSize(1024, 768);
    auto* w = new TWindow();
    parent.AddChild(w, false);
    auto* child = new TWindow();
    child->SetSize(100, 20);
    w->AddChild(child, false);
    auto style = std::make_shared<TStyleMap>();
    // One align value carries both directions, joined with a bitwise or.
    style->Set("x", Num(300)).Set("align", Num(kHAlignCenter | kVAlignBottom)).Set("y", Num(kMax));
    style->Set("fit", TStyleValue::Bool(true));
    TWindowStyle ws(style);
    w->Init(&ws);
    // Without a width of its own the window cannot be centred on x yet, so Init leaves it at 0.
    EXPECT_EQ(w->GetRect().left, 0);
    EXPECT_EQ(w->GetWidth(), 0);
    // Only now is the child's size taken over: width 100 puts the left edge at 300 - 50 = 250, and
    // height 20 puts the top at 768 - 20 = 748.
    w->PostChildrenInit(&ws);
    EXPECT_EQ(w->GetRect().left, 250); // centred on x = 300
    EXPECT_EQ(w->GetWidth(), 100);
    EXPECT_EQ(w->GetRect().top, 748); // bottom-aligned on the far edge
}

TEST(WindowLayout, ParentOfWidthZeroDefersPlacementThatDependsOnIt) {
    TWindow parent;
    auto* w = new TWindow();
    parent.AddChild(w, false);
    auto style = std::make_shared<TStyleMap>();
    style->Set("x", Num(kCenter)).Set("w", Num(50)).Set("y", Num(7)).Set("h", Num(9));
    TWindowStyle ws(style);
    w->ReadLayout(&ws, true);
    // Centring needs the parent's width, so even the plain width of 50 is held back. The vertical
    // values do not depend on it and are applied at once.
    EXPECT_EQ(w->GetWidth(), 0);
    EXPECT_EQ(w->GetRect().top, 7);
    EXPECT_EQ(w->GetHeight(), 9);
}

// Values near the 32-bit limits are worked out wide and clamped: a result
// past the limit stays at it instead of wrapping to the other sign.
TEST(WindowLayout, ExtremeValuesStayInRange) {
    constexpr int32_t kIntMax = 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest value cannot
    // be spelled as a negated literal.
    constexpr int32_t kIntMin = -2147483647 - 1;
    struct Case {
        int32_t pos, size;
        bool centre, far;
        int32_t parent;
        int32_t wantPos, wantSize;
    } const cases[] = {
        // Centring moves the far-edge position past the top: clamped there.
        {kIntMax, kIntMin, true, false, 1024, kIntMax, -1073741823},
        {kMax, kIntMax, false, true, kIntMin, -2147323647, 2147163646},
        // A far-edge position on the lowest parent goes below the bottom: clamped.
        {kMax - 10, 5, false, false, kIntMin, kIntMin, 5},
        {kIntMin, kIntMin, false, true, 0, 0, 2147323648},
    };
    for (const Case& c : cases) {
        // ResolvePlacement takes these as input and overwrites them with the result, so it works
        // on copies and the messages below can still print the original values.
        int32_t pos = c.pos, size = c.size;
        ResolvePlacement(pos, size, c.centre, c.far, true, c.parent);
        EXPECT_EQ(pos, c.wantPos) << c.pos << "," << c.size;
        EXPECT_EQ(size, c.wantSize) << c.pos << "," << c.size;
    }
}

} // namespace
} // namespace ZB50::uitest
