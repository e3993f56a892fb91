/*
 * Exercises the main menu and the player chooser through scripts, with a memory store behind the
 * game settings. Profile data is written first, then the menu is opened or SetWelcomeName is run,
 * and the visible buttons, the greeting as drawn and the stored values are compared. Further tests
 * follow a game start through its fade and back to the menu, and the change from earlier sounds to
 * the menu's music. The chooser is checked by what it passes to a Lua callback and by which toggle
 * button is on.
 */
#include "engine/platform/stringtable.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundinstance.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "game/mainmenu.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "tests/engine/sound/soundtestutil.h"
#include "tests/game/screenfixture.h"
#include "tests/support/showntext.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace ZB50;

class MainMenuTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        RegisterWindowClass<TMainMenu>(*manager, "MainMenu");
        RegisterWindowClass<TChoosePlayer>(*manager, "ChoosePlayerWindow");
    }
    // A fresh store with the players; the first is current.
    void UsePlayers(std::initializer_list<const char*> names) {
        // The settings object is built on the new store, so both are replaced together; otherwise
        // the menu and the test would look at different stores.
        prefs = std::make_shared<gametest::MemoryPrefs>();
        for (const char* name : names)
            prefs->AddPlayer(name);
        // AddPlayer leaves the current user alone, so the first one is chosen here. With no names
        // the current user stays at -1, the globals.
        if (names.size() > 0) prefs->currentUserSet(0);
        game::AdoptGameSettings(new CSettings(prefs));
    }
    // Opens the menu in a title modal over the fixture's menu level, or in
    // the menu level itself.
    TMainMenu* OpenMenu(bool inMenuLevel = false) {
        AddScript("scripts/mainmenu.lua",
                  "MakeDialog { MainMenu { name = 'mainMenu', w = 1024, h = 768,"
                  " Text { name = 'welcome', w = 300, h = 20 }, Button { name = 'changeplayer' },"
                  " Button { name = 'newGame' }, Button { name = 'continue' } } }");
        TModalWindow* parent = menu;
        // A modal of its own lets a test close the menu by popping "title". StartGame's test needs
        // the menu in the level itself, which is still there when the game is left.
        if (!inMenuLevel) {
            parent = new TModalWindow();
            parent->SetName("title");
            manager->PushModal(parent);
        }
        EXPECT_TRUE(manager->RunScriptFile(parent, "scripts/mainmenu.lua"));
        return Find<TMainMenu>("mainMenu");
    }
    // Names come out in the order of this list, whatever the order in the tree. A hidden window
    // and a missing one are both left out.
    std::string Shown() {
        std::string shown;
        for (const char* name : {"welcome", "changeplayer", "newGame", "continue"}) {
            TWindow* w = root->FindChild(name, kAnyDepth);
            if (w != nullptr && (w->GetFlags() & kWindowVisible))
                shown += std::string(shown.empty() ? "" : " ") + name;
        }
        return shown;
    }
};

TEST_F(MainMenuTest, TheButtonsFollowTheProfilesAndTheirProgress) {
    struct Case {
        const char* name;
        bool players;
        const char* level; // null: none
        bool outro;
        const char* shown;
    };
    const Case cases[] = {
        {"no profiles", false, nullptr, false, "newGame"},
        {"no level", true, nullptr, false, "welcome changeplayer newGame"},
        {"a level", true, "scripts/cave.lua", false, "welcome changeplayer continue"},
        {"after the outro", true, "scripts/cave.lua", true, "welcome changeplayer newGame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.players)
            UsePlayers({"Ann"});
        else
            UsePlayers({});
        // Progress, the completed flag and the hint times are all in place before the menu opens,
        // because opening it is what reads and changes them.
        if (c.level != nullptr) game::GetGameSettings()->WriteUserProgress(c.level);
        game::GetGameSettings()->SetGameCompleted(c.outro);
        if (c.players) {
            // A hint spent 3 s before the game stopped.
            prefs->intSet("nextHintTimer", 25000, 0, true);
            prefs->intSet("lastHintTime", 3000, 0, true);
        }
        TMainMenu* mainMenu = OpenMenu();
        ASSERT_NE(mainMenu, nullptr);
        EXPECT_EQ(Shown(), c.shown);
        // Opening the menu uses the flag up: the last case set it just before, and it already
        // reads false.
        EXPECT_FALSE(game::GetGameSettings()->IsGameCompleted());
        // A game about to begin starts with its hint ready; one under way
        // keeps its recharge.
        if (c.players) {
            // The expected buttons also tell which kind of case this is: "continue" is offered
            // only for a game under way.
            const bool underWay = std::string(c.shown).find("continue") != std::string::npos;
            EXPECT_EQ(prefs->intGet("nextHintTimer", -1, 0), underWay ? 25000 : 0);
            // -1 is also the default passed to the read, so it stands for a stored -1 as well as
            // for no value.
            EXPECT_EQ(prefs->intGet("lastHintTime", -1, 0), underWay ? 3000 : -1);
        }
        // The menu has to be gone before the next case, or a search by name could find the old
        // one.
        manager->DoPopModal("title");
        Frame();
    }
}

TEST_F(MainMenuTest, TheWelcomeHoldsTheNameLiterally) {
    TStringTable table;
    const char rows[] = "<?xml version=\"1.0\"?>\n<Workbook><Worksheet ss:Name=\"Strings\"><Table>\n"
                        "<Row><Cell><Data ss:Type=\"String\">welcome</Data></Cell>"
                        "<Cell><Data ss:Type=\"String\">Welcome, %1%!</Data></Cell></Row>\n"
                        "<Row><Cell><Data ss:Type=\"String\">other</Data></Cell>"
                        "<Cell><Data ss:Type=\"String\">OTHER</Data></Cell></Row>\n"
                        "</Table></Worksheet></Workbook>\n";
    // The row "other" is there as bait: a name like "%other%" would turn into OTHER if it were
    // looked up as a key.
    ASSERT_TRUE(table.LoadBytes(reinterpret_cast<const uint8_t*>(rows), std::strlen(rows), "test"));
    TMainMenu* mainMenu = OpenMenu();
    ASSERT_NE(mainMenu, nullptr);
    // The menu is given a pointer to a local table, which has to stay alive for all the greetings
    // below.
    mainMenu->strings = &table;
    const struct {
        const char* name;
        const char* shown; // null: the name itself
    } cases[] = {
        {"Ann", nullptr},
        {"%other%", nullptr},
        {"%%", nullptr},
        {"%", nullptr},
        {"50% \"Bo\" \\", nullptr},
        {"Zo\xC3\xAB <&>%s\"/\\", nullptr},
        {"<b>Bo</b><br>", nullptr},
        // A name stored before control characters were refused still shows
        // what it can.
        {"Bo\x7f", "Bo"},
        // A name longer than a typed one (a store written by hand or by
        // another build) shows its first twenty letters, though more fit.
        {"iiiiiiiiiiiiiiiiiiii", nullptr},
        {"iiiiiiiiiiiiiiiiiiiii", "iiiiiiiiiiiiiiiiiiii\xE2\x80\xA6"},
        {"\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB"
         "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB"
         "\xC3\xAB\xC3\xAB",
         "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB"
         "\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB\xC3\xAB"
         "\xE2\x80\xA6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight to the store, so names that could not be typed can be tried as well.
        prefs->stringSet("name", c.name, 0, true);
        Run("SetWelcomeName()");
        EXPECT_EQ(test::ShownText(*Find<TText>("welcome")),
                  std::string("Welcome, ") + (c.shown != nullptr ? c.shown : c.name) + "!");
        // Cutting or dropping characters is for display only; the stored name must come through
        // unchanged.
        EXPECT_EQ(prefs->stringGet("name", "", 0), c.name);
    }
    // However long the stored name, the greeting shows a cut start of it,
    // and the store keeps it whole.
    const std::string huge(40000, 'W');
    prefs->stringSet("name", huge.c_str(), 0, true);
    Run("SetWelcomeName()");
    const std::string greeting = test::ShownText(*Find<TText>("welcome"));
    // rfind from position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(greeting.rfind("Welcome, W", 0), 0u) << greeting;
    // The frame "Welcome, !" takes 10 bytes and the ellipsis 3. Staying under 33 leaves room for
    // at most 19 letters, so the wide W's are cut by the line's width before the limit of twenty
    // letters applies.
    EXPECT_LT(greeting.size(), std::string("Welcome, !").size() + 20 + 3) << greeting;
    // The last four bytes are the three of the ellipsis and the exclamation mark.
    EXPECT_EQ(greeting.substr(greeting.size() - 4), "\xE2\x80\xA6!");
    EXPECT_EQ(std::string(prefs->stringGet("name", "", 0).c_str()), huge);
    // Markup spelled with overlong forms shows as text, its link inert.
    for (const char* name : {"\xC0\xBC" "font size=\"60\" color=\"ff0000\"" "\xC0\xBE" "Bob",
                             "\xC0\xBC" "a id=\"credits\"" "\xC0\xBE" "Bob" "\xC0\xBC" "/a" "\xC0\xBE"}) {
        // These names are not valid UTF-8, so the trace prints them in escaped form.
        SCOPED_TRACE(::testing::PrintToString(std::string(name)));
        // C0 BC is a two-byte spelling of 3C, the '<', and C0 BE one of 3E, the '>'. A decoder
        // that accepts such forms after the name was escaped would see a tag.
        prefs->stringSet("name", name, 0, true);
        Run("SetWelcomeName()");
        const TTextGraphic* graphic = Find<TText>("welcome")->GetGraphic();
        ASSERT_NE(graphic, nullptr);
        const std::string shown = test::ShownText(*graphic);
        // The greeting cuts a name too long for its line with an ellipsis.
        EXPECT_TRUE(shown.find("Bob") != std::string::npos || shown.find("\xE2\x80\xA6") != std::string::npos)
            << shown;
        // If the tag had been obeyed, its words would not be among the shown text.
        EXPECT_TRUE(shown.find("font size") != std::string::npos || shown.find("a id") != std::string::npos)
            << shown;
        // The first run belongs to the greeting's own text and serves as the measure. A font tag
        // that took effect would give a later run another size or colour, and a link tag would
        // give it a link id.
        const TTextRun& first = graphic->GetLine(0).runs.front();
        for (int line = 0; line < graphic->GetLineCount(); ++line) {
            for (const TTextRun& run : graphic->GetLine(line).runs) {
                EXPECT_EQ(run.size, first.size);
                EXPECT_EQ(run.colour.r, first.colour.r);
                EXPECT_EQ(run.colour.g, first.colour.g);
                EXPECT_TRUE(run.linkId.IsEmpty());
            }
        }
    }
}

TEST_F(MainMenuTest, StartGameFadesToItsTargetAndRefreshesTheButtonsAfterwards) {
    AddScript("scripts/intro.lua", "MakeDialog { Window { name = 'introScreen' } }");
    TMainMenu* mainMenu = OpenMenu(true);
    ASSERT_NE(mainMenu, nullptr);
    EXPECT_TRUE(root->GetNoFill());
    // No level is stored yet, so a new game is offered; the same menu must offer "continue" at the
    // end.
    EXPECT_EQ(Shown(), "welcome changeplayer newGame");
    Run("StartGame('scripts/intro.lua')");
    // StartGame does not open the target at once: the fade goes on top first and is still at level
    // 0.
    ASSERT_NE(Fade(), nullptr);
    EXPECT_STREQ(manager->GetTopModal()->GetName().c_str(), "fadeDialog");
    EXPECT_FALSE(Fade()->direction);
    EXPECT_FLOAT_EQ(Fade()->level, 0.0f);
    // The refresh is requested at the start but waits until the menu is back in use.
    EXPECT_TRUE(mainMenu->refreshPending);
    // Forty ticks of 16 make 640 ms, enough for the fade to finish and open the target.
    for (int tick = 0; tick < 40; ++tick)
        Frame(16);
    // The fade popped itself and opened the target over the menu level.
    EXPECT_STREQ(manager->GetTopModal()->GetName().c_str(), "scripts/intro.lua");
    // The target was stored as the player's level, which is why the menu offers "continue" later
    // on.
    EXPECT_EQ(prefs->stringGet("currLev", "", 0), "scripts/intro.lua");
    EXPECT_NE(root->FindChild("introScreen", kAnyDepth), nullptr);

    // Back to the menu: only the menu level is left, and its next tick shows "continue".
    Run("QuitToMainMenu()");
    // The tick matters: the pending refresh is carried out in it, not in the quit call.
    Frame(16);
    EXPECT_EQ(manager->GetTopModal(), menu);
    EXPECT_FALSE(mainMenu->refreshPending);
    EXPECT_EQ(Shown(), "welcome changeplayer continue");
}

// Entering the menu silences what played before; its first frame starts the
// menu's own track as streamed music, once.
TEST_F(MainMenuTest, TheMenuSilencesEverySoundAndPlaysItsMusicFromTheFirstDraw) {
    RegisterOggDataSource();
    test::TMemoryFiles tracks;
    const test::Bytes tone = test::EncodeOggVorbis(1, 22050, test::Tone(440, 22050, 22050, 8000));
    for (const char* file : {"audio/music/mainmenumusic.ogg", "audio/music/chapter1.ogg", "audio/click.ogg"})
        tracks.Add(file, tone);
    hxCAudioManagerQF* audio = hxAudioManagerGet();
    audio->musicPlay("audio/music/chapter1.ogg");
    audio->soundPlay("audio/click.ogg", true, false, 0);
    // Both sounds must be on record and playing first, or the silence after opening the menu would
    // prove nothing.
    ASSERT_EQ(audio->recordCountGet(), 2u);
    // Holding the instances keeps them alive after the manager drops its records, so they can
    // still be asked whether they stopped.
    const std::shared_ptr<TSoundInstance> before[] = {audio->recordInstanceGet(0),
                                                      audio->recordInstanceGet(1)};
    for (const std::shared_ptr<TSoundInstance>& instance : before) {
        ASSERT_TRUE(instance);
        EXPECT_FALSE(instance->IsDonePlaying());
    }

    TMainMenu* mainMenu = OpenMenu();
    ASSERT_NE(mainMenu, nullptr);
    for (const std::shared_ptr<TSoundInstance>& instance : before)
        EXPECT_TRUE(instance->IsDonePlaying());
    // The menu's own track is not on record yet: it waits for the first frame.
    EXPECT_EQ(audio->recordCountGet(), 0u);

    Step();
    EXPECT_TRUE(audio->soundPlayingGet("audio/music/mainmenumusic.ogg"));
    ASSERT_EQ(audio->recordCountGet(), 1u);
    const std::shared_ptr<TSoundInstance> music = audio->recordInstanceGet(0);
    // The track belongs to the music group, not to the sound effects.
    EXPECT_EQ(music->GetGroup(), kAudioGroupMusic);
    Step();
    EXPECT_EQ(audio->recordCountGet(), 1u);
    // The same instance after another frame means that the track was neither started again nor
    // replaced.
    EXPECT_EQ(audio->recordInstanceGet(0), music);
    // Released while the files in tracks still exist, since these go at the end of the test.
    hxAudioManagerRelease();
}

// ---- Player choice ---------------------------------------------------------------------------

TEST_F(MainMenuTest, TheChooserListsUpToTenNamesUnchanged) {
    UsePlayers({"A'nn", "B\"o", "C\\y", "%d%s%%", "E", "F", "G", "H", "I", "J", "K"});
    // The current player is neither the first nor a toggled one, so the callback's index cannot be
    // confused with the selection checked below.
    prefs->currentUserSet(3);
    Run("calls = {} function UpdatePlayerChoices(c, n, list)"
        " calls[#calls + 1] = c .. '|' .. n .. '|' .. #list .. '|' .. table.concat(list, ',') end");
    AddScript("scripts/choose.lua",
              "MakeDialog { ChoosePlayerWindow { name = 'chooser', Button { name = 'button0' },"
              " Button { name = 'button1' }, Button { name = 'button2' } } }");
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/choose.lua"));
    // The parts are the current index 3, the full count 11 and a list of ten: "K" is counted but
    // not listed. Quotes, backslash and percent signs arrive as they were stored.
    EXPECT_EQ(Run("return calls[1]"), "3|11|10|A'nn,B\"o,C\\y,%d%s%%,E,F,G,H,I,J");
    // No toggle on: the first profile.
    EXPECT_EQ(Run("return GetCurrentSelectedUser()"), "0");
    EXPECT_EQ(Run("return GetSelectedPlayerName()"), "A'nn");
    // With a toggle on, the button's number is the profile: button2 selects index 2, "C\y".
    Find<TButton>("button2")->SetToggleState(true);
    EXPECT_EQ(Run("return GetCurrentSelectedUser()"), "2");
    EXPECT_EQ(Run("return GetSelectedPlayerName()"), "C\\y");
    Run("SetPlayerChoices()");
    // Opening the chooser made the first call; asking again makes exactly one more.
    EXPECT_EQ(Run("return #calls"), "2");
}

} // namespace
