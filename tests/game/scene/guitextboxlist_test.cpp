/*
 * Checks the word list of the hidden-object panel: where a word lands, what colour it gets, how it
 * is looked up and how the list is emptied. The fixture puts a bare panel window under the root
 * and wraps it, and each test hands that wrapper in with its words, so the text windows become
 * children of the panel. Placing goes by index, while lookup and recolouring go by text. Results
 * are read back from the list's entries and the engine windows behind them.
 */
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "game/scene/guitextboxlist.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxitext.h"
#include "tests/game/scene/hogfont.h"
#include "tests/game/scene/levelfixture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace ZB50;

class WordListTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        scenetest::MakeHogListFont(vfstest::FileLayerTest::root / "assets");
        InitFileSystem();
        panel = new TWindow();
        panel->SetName("HiddenGUI");
        root->AddChild(panel, true);
        gui = std::make_shared<hxCWindowQF>(panel);
    }

    // An entry without a graphic gives -1, which no expected colour uses, so the check fails
    // instead of dereferencing null. The index itself is not checked.
    TColor Colour(size_t i) {
        auto* text = static_cast<TText*>(list.entries[i]->text->engineWindowGet());
        return text->GetGraphic() != nullptr ? text->GetGraphic()->GetColor() : TColor(-1, -1, -1, -1);
    }

    TWindow* panel = nullptr;
    std::shared_ptr<hxCWindowQF> gui;
    hxCGUITextBoxList list{hxPoint(160, 675), 170, 4};
};

TEST_F(WordListTest, WordsStandInTheirCellsAndAreAdoptedByThePanel) {
    for (int32_t i = 0; i < 6; ++i)
        list.entrySet(TString::Format("w%d", i), gui, i, 18, i == 2);
    ASSERT_EQ(list.entries.size(), 6u);
    struct Case {
        int32_t index;
        hxPoint place;
    };
    // Cells fill from the left, four to a row, 170 apart across and 20 down. Index 5 is column 1
    // of row 1: x = 160 + 170 = 330, y = 675 + 20 = 695.
    const Case cases[] = {{0, {160, 675}}, {3, {670, 675}}, {4, {160, 695}}, {5, {330, 695}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::shared_ptr<hxIText>& text = list.entries[size_t(c.index)]->text;
        EXPECT_EQ(text->posGet().x, c.place.x);
        EXPECT_EQ(text->posGet().y, c.place.y);
        EXPECT_EQ(text->widthGet(), 170);
        EXPECT_EQ(text->heightGet(), hxCGUITextBoxList::kBoxHeight);
        EXPECT_EQ(text->engineWindowGet()->GetParent(), panel);
    }
    EXPECT_FLOAT_EQ(Colour(1).r, 1.0f);
    EXPECT_FLOAT_EQ(Colour(2).r, 0.5f);

    // The centre: the top-left plus half the box.
    hxPoint at(-1, -1);
    ASSERT_TRUE(list.positionOf("w5", at));
    EXPECT_EQ(at.x, 330 + 85);
    EXPECT_EQ(at.y, 695 + 45);
    hxPoint untouched(7, 8);
    // No entry reads w9: the lookup must return false and leave the point as the caller filled it.
    EXPECT_FALSE(list.positionOf("w9", untouched));
    EXPECT_EQ(untouched.x, 7);
    EXPECT_EQ(untouched.y, 8);

    // Clearing takes the words out of the panel at once and destroys them
    // after the event.
    list.clear();
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(panel->FindChild("w0", kAnyDepth), nullptr);
    Frame();
    EXPECT_TRUE(panel->GetChildren().empty());
}

TEST_F(WordListTest, AStrideBelowOneSetsOneWordPerRow) {
    // A stride of 0 cannot divide an index into rows and columns, so it has to act as 1: index 1
    // drops to the next row, y = 675 + 20.
    hxCGUITextBoxList column(hxPoint(160, 675), 170, 0);
    column.entrySet("a", gui, 0, 18, false);
    column.entrySet("b", gui, 1, 18, false);
    ASSERT_EQ(column.entries.size(), 2u);
    EXPECT_EQ(column.entries[1]->text->posGet().x, 160);
    EXPECT_EQ(column.entries[1]->text->posGet().y, 695);
}

TEST_F(WordListTest, ASingleTextIsWideAndAddsToWhatIsThere) {
    list.entrySet("Key", gui, 0, 18, false);
    // The single text ignores the grid: as entry 1 it would stand at x = 330, but it takes the
    // list's own x and sits 8 below its top, 675 + 8 = 683. Nothing is cleared first, so a caller
    // who wants it alone must call clear.
    list.singleTextSet(" 5 keys ", gui, 18);
    ASSERT_EQ(list.entries.size(), 2u);
    const std::shared_ptr<hxIText>& single = list.entries[1]->text;
    EXPECT_EQ(single->widthGet(), hxCGUITextBoxList::kSingleTextWidth);
    EXPECT_EQ(single->posGet().x, 160);
    EXPECT_EQ(single->posGet().y, 683);
}

TEST_F(WordListTest, WordsMatchWithoutATrailingCount) {
    struct Case {
        const char* shown;
        const char* word;
        bool matches;
    };
    // Only the shown text loses its count, and only if it ends in a blank and a number in
    // brackets. "Key (3)" is thus compared as "Key" and no longer equals the word "Key (3)".
    // Letters in the brackets are no count, so "Jar (of jam)" stays whole. Case matters.
    const Case cases[] = {
        {"Key (3)", "Key", true},
        {"Key", "Key", true},
        {"Key (3)", "Key (3)", false},
        {"Keys", "Key", false},
        {"key", "Key", false},
        {"Key (12)", "Key", true},
        {"Jar (of jam)", "Jar", false},
        {"Jar (of jam)", "Jar (of jam)", true},
        {"(3)", "", false},
        {"Key ()", "Key", false},
        {"Key(3)", "Key", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hxCGUITextBoxList::Matches(c.shown, c.word), c.matches) << c.shown << " / " << c.word;

    list.entrySet("Key (3)", gui, 0, 18, false);
    list.entrySet("Key", gui, 1, 18, false);
    hxPoint at;
    ASSERT_TRUE(list.positionOf("Key", at));
    EXPECT_EQ(at.x, 160 + 85); // the first match
    // Recolouring stops at the first match as the lookup does, so the second "Key" keeps its full
    // brightness.
    list.colourSet(hxCColour(0.25f, 0.25f, 0.25f, 1.0f), "Key");
    EXPECT_FLOAT_EQ(Colour(0).r, 0.25f);
    EXPECT_FLOAT_EQ(Colour(1).r, 1.0f);
    list.colourSet(hxCColour(0, 0, 0, 1), "Lamp"); // no such word: nothing
}

} // namespace
