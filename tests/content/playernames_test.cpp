// Players' names on every screen of the built game that shows one: the main
// menu's greeting, the player list, the question before a player is deleted
// and the high-score table. Each shows the name exactly as it was typed,
// whatever markup, escape or format characters it holds, and the stored
// name stays as typed.

#include "engine/ui/modalwindow.h"
#include "engine/ui/text.h"
#include "game/classregistry.h"
#include "game/hiscorewindow.h"
#include "game/mainmenu.h"
#include "tests/content/builttexts.h"
#include "tests/game/screenfixture.h"
#include "tests/support/showntext.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ZB50;

class PlayerNamesTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        game::RegisterGameWindowClasses(*manager);
        contenttest::CopyBuilt(vfstest::FileLayerTest::root / "assets",
                               {"fonts", "images/ui", "images/menu", "fx/menu", "scripts/ui.lua",
                                "scripts/mainmenu.lua", "scripts/chooseplayer.lua",
                                "scripts/deleteplayer.lua", "scripts/highscores.lua"});
        InitFileSystem();
        ASSERT_TRUE(texts.Use(*manager, *script, root));
    }
    void TearDown() override {
        script->SetStringTable(nullptr);
        ScreenTest::TearDown();
    }

    // Lays out a screen in a modal of its own on top, as DoModal does.
    TModalWindow* Open(const char* layout) {
        auto* modal = new TModalWindow();
        modal->SetName(layout);
        manager->PushModal(modal);
        EXPECT_TRUE(manager->RunScriptFile(modal, layout)) << layout;
        return modal;
    }
    void Close(TModalWindow* modal) {
        manager->DoPopModal(modal->GetDebugId());
        Frame();
    }
    // What the named text window below the modal shows, lines joined by a
    // blank (the wrapped question breaks at blanks).
    static std::string Shown(TModalWindow* modal, const char* name) {
        auto* text = KindCast<TText>(modal->FindChild(name, kAnyDepth));
        if (text == nullptr) return std::string("<no text window ") + name + ">";
        std::string shown = test::ShownText(*text);
        for (char& c : shown)
            if (c == '\n') c = ' ';
        return shown;
    }

    contenttest::BuiltTexts texts;
};

TEST_F(PlayerNamesTest, EveryScreenShowsTheNameAsTyped) {
    const char* const names[] = {
        "Zo\xC3\xAB <&>%s\"/\\", // markup, format and escape characters at once
        "<b>Bo</b><br>",         // tags
        "%welcome%",             // a string-table label
        "%1%",                   // an argument escape
        "%",                     // a lone percent sign
        "50%% \\n \\\\",         // format and escape sequences
        "'Al' \"Ed\" &amp;",     // quotes and an entity
        // letters beyond ASCII (octal escapes end after three digits)
        "\303\234nal \303\207elik",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        prefs = std::make_shared<gametest::MemoryPrefs>();
        prefs->AddPlayer("Ann");
        prefs->currentUserSet(prefs->AddPlayer(name));
        game::AdoptGameSettings(new CSettings(prefs));
        HiScoreInsert(*prefs, 3000, name);

        // The greeting.
        TModalWindow* title = Open("scripts/mainmenu.lua");
        auto* mainMenu = KindCast<TMainMenu>(title->FindChild("mainMenu", kAnyDepth));
        ASSERT_NE(mainMenu, nullptr);
        mainMenu->strings = &texts.labels;
        Run("SetWelcomeName()");
        EXPECT_EQ(Shown(title, "welcome"), std::string("Welcome, ") + name + "!");

        // The player list, and the question before deleting the chosen one.
        TModalWindow* players = Open("scripts/chooseplayer.lua");
        EXPECT_EQ(Shown(players, "name0"), "Ann");
        EXPECT_EQ(Shown(players, "name1"), name);
        // The current player's row is the chosen one.
        Run("gDeleteName = GetSelectedPlayerName()");
        EXPECT_EQ(G("gDeleteName"), name);
        TModalWindow* question = Open("scripts/deleteplayer.lua");
        EXPECT_EQ(Shown(question, "deleteText"),
                  std::string(name) + " and all of their progress will be gone for good.");
        Close(question);
        Close(players);

        // The high-score table: the name at the top, above the default rows.
        TModalWindow* scores = Open("scripts/highscores.lua");
        EXPECT_EQ(Shown(scores, "name1"), name);
        EXPECT_EQ(Shown(scores, "score1"), "3000");
        EXPECT_EQ(Shown(scores, "score2"), "2500");
        Close(scores);
        Close(title);

        // Shown escaped, stored as typed.
        EXPECT_EQ(prefs->stringGet("name", "", 1), name);
        EXPECT_EQ(prefs->stringGet("hiScoreName1", "", -1), name);
    }
    EXPECT_EQ(LogText().find("ERROR"), std::string::npos) << LogText();
    EXPECT_EQ(LogText().find("Missing string"), std::string::npos) << LogText();
}

} // namespace
