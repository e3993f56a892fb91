/*
 * Tests the credits window in two layers. The static helpers are checked with plain values:
 * AddLine turns one line of the credits file into text for a left, a right and a full-width
 * column, and ScrollOffset turns elapsed time into a position within the loop. The window tests
 * then load a credits file through a Lua layout and check the built columns, the version text and
 * the replies to unusable settings.
 */
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "game/credits.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ZB50;

// Each input line adds exactly one newline to all three texts, even where a column gets no words.
// That keeps the columns level with each other.
TEST(CreditsMarkupTest, LinesSplitIntoColumnsWithHeaderColour) {
    const std::string open = "<font color='ff8000ff'>";
    struct Case {
        const char* line;
        std::string left, right, full;
    };
    // Spaces and tabs around an entry are dropped, square brackets become the header colour, and
    // only the first bar splits, so a|b|c leaves b|c on the right. Markup already in the line
    // passes through unchanged.
    const Case cases[] = {
        {" [Art] |\t[Music] ", open + "Art</font>\n", open + "Music</font>\n", "\n"},
        {"Ann | Bo", "Ann\n", "Bo\n", "\n"},
        {"  [Thanks]  ", "\n", "\n", open + "Thanks</font>\n"},
        {"a|b|c", "a\n", "b|c\n", "\n"},
        {" \t ", "\n", "\n", "\n"},
        {"<b>bold</b>", "\n", "\n", "<b>bold</b>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TString left, right, full;
        TCredits::AddLine(c.line, "ff8000ff", left, right, full);
        EXPECT_EQ(std::string(left.c_str()), c.left);
        EXPECT_EQ(std::string(right.c_str()), c.right);
        EXPECT_EQ(std::string(full.c_str()), c.full);
    }
}

TEST(CreditsScrollTest, StandsStillThroughThePauseThenLoopsWithoutAJump) {
    struct Case {
        uint32_t elapsed;
        int32_t pause, time;
        float offset;
    };
    // The height is 500 and the pause counts once. At 6000 ms, 5000 of 10000 ms have been
    // scrolled, giving 250; at 11000 the loop is complete and returns to 0; at 13000 it is 2000 ms
    // into the second round, giving 100. A loop time of zero or less gives 0.
    const Case cases[] = {
        {0, 1000, 10000, 0.0f},        {999, 1000, 10000, 0.0f},
        {1000, 1000, 10000, 0.0f},     {6000, 1000, 10000, 250.0f},
        {10999, 1000, 10000, 499.95f}, {11000, 1000, 10000, 0.0f},
        {13000, 1000, 10000, 100.0f},  {5000, 0, 0, 0.0f},
        {5000, 0, -5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_NEAR(TCredits::ScrollOffset(c.elapsed, c.pause, c.time, 500), c.offset, 0.001f);
    }
}

class CreditsWindowTest : public scripttest::WindowScriptTest {
protected:
    void SetUp() override {
        WindowScriptTest::SetUp();
        RegisterWindowClass<TCredits>(*manager, "CreditsWindow");
    }
    // The keys are pasted into the window's Lua table, so they must be valid Lua fields. The
    // window's name is fixed as credits, which is why the messages below say "credits credits".
    TCredits* Open(const std::string& keys) {
        AddScript("scripts/credits.lua", "MakeDialog { Text { name = 'qfversion', w = 200, h = 20 },"
                                         " CreditsWindow { name = 'credits', w = 800, h = 600, " +
                                             keys + " } }");
        EXPECT_TRUE(manager->RunScriptFile(root, "scripts/credits.lua"));
        return KindCast<TCredits>(root->FindChild("credits", kAnyDepth));
    }
    static size_t Lines(const TString& text) {
        const std::string s = text.c_str();
        return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
    }
};

TEST_F(CreditsWindowTest, TheFileEndsWithAScreenOfBlankLinesAndTheVersionIsShown) {
    AddScript("credits.txt", "[Team]\nAnn|Bo\n");
    TCredits* credits = Open("time = 20000, fontsize = 16, columnwidth = 300, columngap = 20,"
                             " headercolor = {1, 0.5, 0, 1}, file = 'credits.txt'");
    ASSERT_NE(credits, nullptr);
    // Red, green, blue, alpha, each scaled to 255 and cut down: 0.5 gives 127.5, which becomes 7f.
    EXPECT_STREQ(credits->headerColour.c_str(), "ff7f00ff");
    // One leading line, two of the file and 600 / 16 = 37 more.
    EXPECT_EQ(Lines(credits->leftText), 1u + 2u + 37u);
    EXPECT_EQ(Lines(credits->fullText), Lines(credits->leftText));
    // The first newline is the leading line; the second is the left column's empty share of the
    // full-width [Team] header.
    EXPECT_EQ(std::string(credits->leftText.c_str()).substr(0, 6), "\n\nAnn\n");
    ASSERT_TRUE(credits->left);
    // The shown text holds the column twice, so the second copy fills the view as the first
    // scrolls out and the loop can restart unseen.
    EXPECT_STREQ(credits->left->GetText().c_str(), (credits->leftText + credits->leftText).c_str());
    auto* version = KindCast<TText>(root->FindChild("qfversion", kAnyDepth));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->GetLabel().c_str(), "Quintfold SDK: 5.0.8.0");
    EXPECT_EQ(LogText().find("ERROR"), std::string::npos);
}

TEST_F(CreditsWindowTest, ANonPositiveTimeOrFontSizeIsReportedAndHarmless) {
    TCredits* credits = Open("time = 0, fontsize = 0");
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->fontSize, 16);
    EXPECT_NE(LogText().find("ERROR: credits credits have a loop time of 0 ms"), std::string::npos);
    EXPECT_NE(LogText().find("ERROR: credits credits have a font size of 0; using 16"), std::string::npos);
    // A missing file leaves blank columns.
    EXPECT_EQ(Lines(credits->leftText), 1u + 37u);
    // Draws with time on the clock and a loop time of 0, the case for which a division by the loop
    // time would have no answer.
    platform.now = 5000;
    manager->Draw();
}

} // namespace
