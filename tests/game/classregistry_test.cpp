/*
 * Checks the table that pairs script window names with the game's window classes. The first test
 * compares the table row by row with a list written out by hand, then registers it, builds a
 * window for each distinct name through a generated Lua layout and asks each window for its kind
 * and class name. The second follows the one name the engine has already taken, TextEdit, and
 * shows that the game's registration replaces the engine's creator. Both need the registration to
 * come before the script runs, since the script finds creators by name.
 */
#include "engine/ui/textedit.h"
#include "game/classregistry.h"
#include "game/closinglines.h"
#include "game/conversationwindow.h"
#include "game/credits.h"
#include "game/daysofnimbrelui.h"
#include "game/delayedbutton.h"
#include "game/fade.h"
#include "game/hiscorewindow.h"
#include "game/journal.h"
#include "game/mainmenu.h"
#include "game/minigames/flipsawlayers.h"
#include "game/minigames/jigsaw.h"
#include "game/minigames/matchthree.h"
#include "game/minigames/memorygame.h"
#include "game/minigames/pairsgame.h"
#include "game/minigames/slidersquare.h"
#include "game/minigames/spotthedifference.h"
#include "game/minigames/tilerotatechain.h"
#include "game/options.h"
#include "game/rewardwindow.h"
#include "game/scene/hiddenobjectgame.h"
#include "game/scene/hiddenobjectgamegui.h"
#include "game/scene/hints.h"
#include "game/scene/nimbrelhiddenobjectgame.h"
#include "game/timer.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "helix/tcustomtextedit.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// Gives these tests their own suite name; the manager, root window, script and AddScript come from
// the base fixture.
class ClassRegistryTest : public scripttest::WindowScriptTest {};

// What each name must make, in the order the game registers them: written
// out here, not taken from the registry, so a row that pairs a name with
// another class's creator fails.
struct TExpectedClass {
    // The name a layout script writes to make the window, not the C++ class name.
    const char* luaName;
    TClassId id;
    const char* className;
};
// #Class turns the argument into text exactly as it is spelled, and that text is later compared
// with GetClassName(). Write the class without a namespace or an alias, or the comparison fails
// for a correct row.
#define EXPECTED_CLASS(luaName, Class)                                                                       \
    { luaName, Class::GetClassId(), #Class }

// Order and repeats matter, because row i here is held against row i of the registry. That is why
// highScore stands twice: dropping one of the two would fail the size check.
std::vector<TExpectedClass> ExpectedClasses() {
    return {
        EXPECTED_CLASS("Journal", hxCJournal),
        EXPECTED_CLASS("RewardScreen", CRewardWindow),
        EXPECTED_CLASS("GridRotateChain", hxCTileRotateChain),
        EXPECTED_CLASS("SliderASquare", hxCSliderSquare),
        EXPECTED_CLASS("PairsWindow", hxCPairsGame),
        EXPECTED_CLASS("Jigsaw", hxCJigsaw),
        EXPECTED_CLASS("FlipsawLayers", hxCFlipsawLayers),
        EXPECTED_CLASS("MemoryGame", hxCMemoryGame),
        EXPECTED_CLASS("SpotTheDiff", hxCSpotTheDifference),
        EXPECTED_CLASS("Dialogue", CConversationWindow),
        EXPECTED_CLASS("Timer", CTimer),
        EXPECTED_CLASS("HiddenGUI", CHiddenObjectGameGUI),
        EXPECTED_CLASS("Hints", CHints),
        EXPECTED_CLASS("Fade", CFade),
        EXPECTED_CLASS("HiddenObjectGame", CHiddenObjectGame),
        EXPECTED_CLASS("MainMenu", TMainMenu),
        EXPECTED_CLASS("OptionsWindow", TOptions),
        EXPECTED_CLASS("ChoosePlayerWindow", TChoosePlayer),
        EXPECTED_CLASS("CreditsWindow", TCredits),
        EXPECTED_CLASS("MatchThree", CMatchThree),
        EXPECTED_CLASS("DelayedButton", CDelayedButton),
        EXPECTED_CLASS("COrvellaHOG", CNimbrelHiddenObjectGame),
        EXPECTED_CLASS("daysOfNimbrelUI", CDaysOfNimbrelUI),
        EXPECTED_CLASS("highScore", hxCHiScoreWindow),
        EXPECTED_CLASS("highScore", hxCHiScoreWindow),
        EXPECTED_CLASS("TheoraMovieWindow", hxCTheoraMovieWindowQF),
        EXPECTED_CLASS("TextEdit", TCustomTextEdit),
        EXPECTED_CLASS("ClosingLines", CClosingLines),
    };
}

TEST_F(ClassRegistryTest, EveryNameMakesItsOwnClassInTheGamesOrder) {
    const std::vector<TExpectedClass> expected = ExpectedClasses();
    const std::span<const game::TGameWindowClass> rows = game::GameWindowClasses();
    // This has to stop the test, since the loop below uses the registry's index to read the
    // expected list.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].luaName, expected[i].luaName) << "row " << i + 1;
        // The id comes from the row's creator and is compared with the one the class reports, so a
        // wrong pairing shows here with its name, before a script runs.
        EXPECT_EQ(MakeClassId(rows[i].create), expected[i].id) << expected[i].luaName;
    }

    game::RegisterGameWindowClasses(*manager);
    std::string layout = "MakeDialog {\n";
    std::set<std::string> names;
    for (const TExpectedClass& row : expected) {
        // A name given twice keeps one creator; one window is enough.
        if (!names.insert(row.luaName).second) continue;
        // Each window is named after its class's script name, so it can be found again. For Timer
        // the line reads: Timer { name = "Timer", x = 0, y = 0, w = 50, h = 20 },
        layout += std::string("  ") + row.luaName + " { name = \"" + row.luaName +
                  "\", x = 0, y = 0, w = 50, h = 20 },\n";
    }
    layout += "}\n";
    AddScript("scripts/registry.lua", layout);
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/registry.lua"));

    // Goes over the repeated name as well; both highScore rows then find the same single window.
    for (const TExpectedClass& row : expected) {
        TWindow* made = root->FindChild(row.luaName, kAnyDepth);
        ASSERT_NE(made, nullptr) << row.luaName;
        // The kind test also accepts base classes; the name tells them apart.
        EXPECT_TRUE(made->IsKindOf(row.id)) << row.luaName;
        EXPECT_STREQ(made->GetClassName(), row.className) << row.luaName;
    }
}

TEST_F(ClassRegistryTest, TextEditMakesTheGamesFieldAfterTheEnginesOwn) {
    // Pins the starting point: without the engine's own creator in place, the test would not show
    // a replacement.
    EXPECT_EQ(script->GetWindowClass("TextEdit"), &TTextEdit::Create);
    game::RegisterGameWindowClasses(*manager);
    // Registering again (a second init) changes nothing.
    game::RegisterGameWindowClasses(*manager);
    AddScript("scripts/field.lua",
              R"(MakeDialog { TextEdit { name = "field", x = 0, y = 0, w = 300, h = 30 } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/field.lua"));
    TWindow* field = root->FindChild("field", kAnyDepth);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsKindOf(TCustomTextEdit::GetClassId()));
    EXPECT_STREQ(field->GetClassName(), "TCustomTextEdit");
}

} // namespace
