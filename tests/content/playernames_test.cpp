// Players' names on every screen of the built game that shows one: the main
// menu's greeting, the player list, the question before a player is deleted
// and the high-score table. Each shows the name exactly as it was typed,
// whatever markup, escape or format characters it holds, and the stored
// name stays as typed.

#include "engine/ui/modalwindow.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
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

// Names as long as the name dialog takes, of the widest letters: each
// field shows the name on one line (the question on the two it has room
// for), within its box, cut with an ellipsis where it does not fit; the
// stored name stays whole.
TEST_F(PlayerNamesTest, ALongNameFitsEveryFieldCutWithAnEllipsis) {
    const std::string wide(20, 'W');
    const std::string names[] = {wide, wide + "WW", std::string(20, 'M'), "W<b>W</b>WWWWWWWWWWWWWWWW",
                                 // twenty wide letters beyond ASCII
                                 [] {
                                     std::string s;
                                     for (int i = 0; i < 20; ++i) s += "\xC3\x9C";
                                     return s;
                                 }()};
    const std::string ellipsis = "\xE2\x80\xA6";
    // The field's text within its box and on as many lines as it has room
    // for; what it shows begins as the name does.
    auto fits = [&](TModalWindow* modal, const char* field, int lines, const std::string& name,
                    const std::string& before) {
        SCOPED_TRACE(field);
        auto* text = KindCast<TText>(modal->FindChild(field, kAnyDepth));
        ASSERT_NE(text, nullptr);
        const TTextGraphic* graphic = text->GetGraphic();
        ASSERT_NE(graphic, nullptr);
        EXPECT_LE(graphic->GetLineCount(), lines) << Shown(modal, field);
        EXPECT_LE(graphic->GetTotalHeight(), text->GetHeight()) << Shown(modal, field);
        EXPECT_LE(graphic->GetRightEdge() - graphic->GetLeftEdge(), float(text->GetWidth()) + 0.5f);
        const std::string shown = Shown(modal, field);
        EXPECT_EQ(shown.rfind(before + name.substr(0, 3), 0), 0u) << shown;
        if (shown.find(name) == std::string::npos)
            EXPECT_NE(shown.find(ellipsis), std::string::npos) << "cut without an ellipsis: " << shown;
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        prefs = std::make_shared<gametest::MemoryPrefs>();
        prefs->AddPlayer("Ann");
        prefs->currentUserSet(prefs->AddPlayer(name.c_str()));
        game::AdoptGameSettings(new CSettings(prefs));
        HiScoreInsert(*prefs, 3000, name.c_str());

        TModalWindow* title = Open("scripts/mainmenu.lua");
        auto* mainMenu = KindCast<TMainMenu>(title->FindChild("mainMenu", kAnyDepth));
        ASSERT_NE(mainMenu, nullptr);
        mainMenu->strings = &texts.labels;
        Run("SetWelcomeName()");
        fits(title, "welcome", 1, name, "Welcome, ");

        TModalWindow* players = Open("scripts/chooseplayer.lua");
        fits(players, "name1", 1, name, "");
        Run("gDeleteName = GetSelectedPlayerName()");
        TModalWindow* question = Open("scripts/deleteplayer.lua");
        fits(question, "deleteText", 2, name, "");
        Close(question);
        Close(players);

        TModalWindow* scores = Open("scripts/highscores.lua");
        fits(scores, "name1", 1, name, "");
        Close(scores);
        Close(title);

        EXPECT_EQ(prefs->stringGet("name", "", 1), name.c_str());
        EXPECT_EQ(prefs->stringGet("hiScoreName1", "", -1), name.c_str());
    }
    EXPECT_EQ(LogText().find("ERROR"), std::string::npos) << LogText();
}

} // namespace
