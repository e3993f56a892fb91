#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "engine/telemetry/gamestate.h"
#include "engine/ui/button.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/settings.h"
#include "helix/hxcprefsdbqf.h"
#include "tests/engine/platform/prefstestutil.h"
#include "tests/engine/telemetry/recordinghandler.h"
#include "tests/support/logcapture.h"
#include "tests/support/prefsentries.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// The settings object on a store in a temporary folder, with a platform for
// the window script's Lua state and a silent sound manager for the volumes.
class SettingsTest : public ZB50::test::PrefsFolder {
protected:
    void SetUp() override {
        PrefsFolder::SetUp();
        ClearSettings();
        TSoundManagerOptions options;
        options.output = TSoundOutput::kManual;
        options.startThread = false;
        sound = new TSoundManager(options);
        new TPlatform(new TPlatformData(nullptr, "", 0, true));
        db = std::make_shared<hxCPrefsDBQF>(new TPrefsDB(true, host));
    }
    void TearDown() override {
        settings.reset();
        db.reset();
        TGameState::DestroyInstance();
        ReleasePlatform();
        PrefsFolder::TearDown();
    }
    CSettings& Make() {
        settings = std::make_unique<CSettings>(db);
        return *settings;
    }
    void AddPlayers(std::initializer_list<const char*> names) {
        for (const char* name : names)
            Lua(std::string("CreateNewUser('") + name + "')");
    }

    void Lua(const std::string& text) {
        ASSERT_TRUE(TPlatform::GetInstance()->GetWindowScript()->DoLuaString(text.c_str())) << text;
    }
    // The Lua expression's value through tostring.
    std::string Eval(const std::string& expr) {
        Lua("__result = tostring(" + expr + ")");
        lua_State* L = TPlatform::GetInstance()->GetWindowScript()->GetOwnState();
        lua_getfield(L, LUA_GLOBALSINDEX, "__result");
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return out;
    }
    int32_t Int(const char* key, int32_t user) { return db->intGet(key, -99, user); }

    TSoundManager* sound = nullptr;
    std::shared_ptr<hxCPrefsDBQF> db;
    std::unique_ptr<CSettings> settings;
    std::vector<std::string> journal; // of game-state handlers, which the hub deletes at teardown
};

} // namespace

TEST_F(SettingsTest, AFirstStartSelectsNobodyAndPlaysAtTheDefaultVolumes) {
    Make();
    EXPECT_EQ(db->currentUserGet(), -1);
    EXPECT_EQ(Eval("GetNumUsers()"), "0");
    EXPECT_EQ(Eval("IsNameInUse('Ann')"), "false");
    settings->ApplyVolumes();
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 1.0f);
    EXPECT_FLOAT_EQ(sound->GetVolume(0), 0.75f);
    EXPECT_FLOAT_EQ(sound->GetVolume(1), 0.75f);
    EXPECT_EQ(Eval("cheatModeEnabled()"), "false");
    EXPECT_EQ(Eval("GetCompletedLevelName()"), "");
    EXPECT_EQ(settings->IsSoundOff(), 0);
}

TEST_F(SettingsTest, NewPlayersTakeTheDefaultsThenTheCurrentPlayersSound) {
    Make();
    AddPlayers({"Ann"});
    EXPECT_EQ(db->currentUserGet(), 0);
    for (const char* key : {"soundlevel", "musiclevel"})
        EXPECT_EQ(Int(key, 0), 750) << key;
    EXPECT_EQ(Int("soundoff", 0), 0);
    EXPECT_EQ(Int("casualMode", 0), 1);
    EXPECT_EQ(Int("tutorialMode", 0), 1);
    EXPECT_EQ(settings->GetCurrentUserName(), hxStr("Ann"));

    db->intSet("soundlevel", 300, 0);
    db->intSet("soundoff", 1, 0, true);
    // Any number but 1 clears the casual flag, which only a new player takes.
    Lua("casualModeSet(2)");
    EXPECT_FALSE(settings->IsCasualMode());
    EXPECT_EQ(Int("casualMode", 0), 1);
    AddPlayers({"Bob"});
    EXPECT_EQ(db->currentUserGet(), 1);
    EXPECT_EQ(Int("soundlevel", 1), 300);
    EXPECT_EQ(Int("musiclevel", 1), 750);
    EXPECT_EQ(Int("soundoff", 1), 1);
    EXPECT_EQ(Int("casualMode", 1), 0);
    EXPECT_EQ(Int("tutorialMode", 1), 0);
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 0.0f);
    EXPECT_FLOAT_EQ(sound->GetVolume(0), 0.0f);
    EXPECT_EQ(Eval("GetNumUsers()"), "2");
}

TEST_F(SettingsTest, ChoosingAndDeletingPlayers) {
    struct Case {
        const char* what;
        int players;
        const char* script;
        int current;
        int count;
    } cases[] = {
        {"delete the first of three", 3, "DeleteUser(0)", 1, 2},
        {"delete the middle one", 3, "DeleteUser(1)", 0, 2},
        {"delete the only one", 1, "DeleteUser(0)", -1, 0},
        // Nothing is deleted, but the choice still moves to the number before
        // (the last player when that is negative).
        {"delete the number past the last", 3, "SetCurrentUser(0) DeleteUser(3)", 2, 3},
        {"delete far past the last", 3, "SetCurrentUser(1) DeleteUser(9)", 1, 3},
        {"delete a negative number", 3, "SetCurrentUser(1) DeleteUser(-1)", 2, 3},
        {"delete the lowest number", 3, "SetCurrentUser(0) DeleteUser(-2147483648)", 2, 3},
        {"delete from nobody", 0, "DeleteUser(0)", -1, 0},
        {"choose past the last", 2, "SetCurrentUser(0) SetCurrentUser(2)", 0, 2},
        {"choose a negative number", 2, "SetCurrentUser(-5)", -1, 2},
        {"choose nobody", 2, "SetCurrentUser(-1)", -1, 2},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Make();
        for (int i = 0; i < c.players; ++i)
            AddPlayers({i == 0 ? "A" : i == 1 ? "B" : "C"});
        Lua(c.script);
        EXPECT_EQ(db->currentUserGet(), c.current) << c.what;
        EXPECT_EQ(db->userCountGet(), static_cast<uint32_t>(c.count)) << c.what;
    }
}

TEST_F(SettingsTest, NamesAndJournal) {
    Make();
    AddPlayers({"Ann"});
    EXPECT_EQ(Eval("IsNameInUse('Ann')"), "true");
    EXPECT_EQ(Eval("IsNameInUse('ann')"), "false");
    Lua("ChangeCurrentUserName('Anna')");
    EXPECT_EQ(settings->GetUserName(0), hxStr("Anna"));

    Lua("theoraMoviePlay('__movie = 7')");
    EXPECT_EQ(Eval("__movie"), "7");

    settings->UnlockJournalPage(3);
    settings->UnlockJournalPage(2);
    EXPECT_EQ(Eval("GetJournalPage()"), "journal/journal3.lua");
    settings->SetJournalTasks("find the key");
    EXPECT_EQ(settings->GetJournalTasks(), hxStr("find the key"));
    // A task struck before its object was renamed reads as the new one's;
    // only whole tasks are renamed, and once.
    const struct {
        const char* stored;
        const char* read;
    } tasks[] = {
        {"hammerTask-lucky_coinTask-lanternTask-", "hammerTask-clover_locketTask-lanternTask-"},
        {"lucky_coinTask-", "clover_locketTask-"},
        {"unlucky_coinTask-", "unlucky_coinTask-"},
        {"clover_locketTask-lucky_coinTask-", "clover_locketTask-lucky_coinTask-"},
        {"lucky_coinTask-lucky_coinTask-unlucky_coinTask-lucky_coinTask-",
         "clover_locketTask-clover_locketTask-unlucky_coinTask-clover_locketTask-"},
    };
    for (const auto& task : tasks) {
        settings->SetJournalTasks(task.stored);
        EXPECT_EQ(settings->GetJournalTasks(), hxStr(task.read)) << task.stored;
    }

    // With nobody chosen a new name lands among the global entries.
    Lua("SetCurrentUser(-1) ChangeCurrentUserName('Nobody')");
    EXPECT_EQ(db->stringGet("name", "", -1), hxStr("Nobody"));
    EXPECT_EQ(settings->GetUserName(0), hxStr("Anna"));
}

TEST_F(SettingsTest, AForcedMuteKeepsTheMasterVolumeOffWhileTheStoredSwitchFlips) {
    auto* handler = new ZB50::test::TRecordingHandler("forcer", journal);
    handler->mute = true;
    TGameState::AddHandler(handler);
    Make();
    AddPlayers({"Ann"});
    db->intSet("soundoff", 1, 0, true);
    Lua("ToggleSoundMute()");
    EXPECT_EQ(Int("soundoff", 0), 0);
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 0.0f);
    EXPECT_EQ(TGameState::Instance()->GetState("mute"), TString("0"));

    handler->mute = false;
    Lua("ToggleSoundMute() ToggleSoundMute()");
    EXPECT_EQ(Int("soundoff", 0), 0);
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 1.0f);
}

TEST_F(SettingsTest, EachChangeOfPlayerBringsThatPlayersProgress) {
    Make();
    AddPlayers({"Ann", "Bob"});
    Lua("SetCurrentUser(0)");
    TUserProgress& progress = settings->GetUserProgress();
    progress.SetScenePrefix("park");
    progress.SetItemValue("lamp", "lit", true);
    settings->StoreSceneState();
    settings->WriteUserProgress("levels/park.lua");

    Lua("SetCurrentUser(1)");
    EXPECT_TRUE(progress.GetItems().empty());
    EXPECT_EQ(Eval("GetCompletedLevelName()"), "");
    Lua("SetCurrentUser(0)");
    EXPECT_EQ(progress.GetItemValue("lamp"), hxStr("lit"));
    EXPECT_EQ(Eval("GetCompletedLevelName()"), "levels/park.lua");

    // The next start selects the stored player again and loads them.
    settings.reset();
    Make();
    EXPECT_EQ(db->currentUserGet(), 0);
    EXPECT_EQ(settings->GetUserProgress().GetCurrentLevel(), hxStr("levels/park.lua"));

    settings->SetGameCompleted(true);
    settings->ReloadUserProgress();
    EXPECT_FALSE(settings->IsGameCompleted());
    EXPECT_EQ(Eval("GetCompletedLevelName()"), "");
}

// A kill just after the deletion: what a second connection reads from the
// file is what a restart finds. The deletion and the new choice are one
// commit, so the store never names a player who is gone.
TEST_F(SettingsTest, AKillAfterDeletingAPlayerKeepsTheNewChoice) {
    struct Case {
        const char* what;
        const char* script;
        int current;
        int count;
    } cases[] = {
        {"the current player, the last", "SetCurrentUser(2) DeleteUser(2)", 1, 2},
        {"the current player, the first", "SetCurrentUser(0) DeleteUser(0)", 1, 2},
        {"another player", "SetCurrentUser(2) DeleteUser(1)", 0, 2},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        Make();
        AddPlayers({"A", "B", "C"});
        Lua(c.script);
        TPrefsDB restarted(false, host);
        EXPECT_EQ(restarted.GetUserCount(), c.count) << c.what;
        EXPECT_EQ(restarted.GetCurrentUser(), c.current) << c.what;
        EXPECT_EQ(Eval("HasCurrentUser()"), "true") << c.what;
    }
}

// Every commit fsyncs, so a kill 0.1 s after a new player's OK can fall
// between two: making the player and choosing them must be one commit, or a
// restart finds a player nobody chose, without their sound levels. The
// file's change counter (bytes 24-27 of the header) counts the commits.
TEST_F(SettingsTest, ANewPlayerIsMadeAndChosenInOneCommit) {
    const auto commitsMade = [&] {
        std::ifstream file(host.storePath, std::ios::binary);
        unsigned char counter[4] = {};
        file.seekg(24);
        file.read(reinterpret_cast<char*>(counter), sizeof counter);
        return (uint32_t{counter[0]} << 24) | (uint32_t{counter[1]} << 16) | (uint32_t{counter[2]} << 8) | counter[3];
    };
    Make();
    AddPlayers({"Ann"});
    for (const char* name : {"Bob", "Cy"}) {
        const uint32_t before = commitsMade();
        AddPlayers({name});
        EXPECT_EQ(commitsMade() - before, 1u) << name;
        TPrefsDB restarted(false, host);
        EXPECT_EQ(restarted.GetString(restarted.GetCurrentUser(), "name", ""), TString(name));
    }
}

// A store left by an earlier version with a current player number past the
// last player names nobody: the menu asks who is playing, and the number
// makes no nameless player of the next write.
TEST_F(SettingsTest, ACurrentPlayerPastTheLastReadsAsNone) {
    Make();
    AddPlayers({"A", "B"});
    settings.reset();
    db->currentUserSet(2);
    db->commit();
    test::LogCapture log;
    Make();
    EXPECT_EQ(db->currentUserGet(), -1);
    EXPECT_EQ(log.Count("current player 2 of 2 players read as none"), 1) << log.Text();
    EXPECT_EQ(Eval("HasCurrentUser()"), "false");
    db->intSet("score", 5, -2, true);
    EXPECT_EQ(db->userCountGet(), 2u);
    EXPECT_EQ(TPrefsDB(false, host).GetCurrentUser(), -1);
    Lua("SetCurrentUser(1)");
    EXPECT_EQ(Eval("HasCurrentUser()"), "true");
    EXPECT_EQ(settings->GetCurrentUserName(), hxStr("B"));
}

// A new game keeps the player's profile and the high-score table and drops
// every entry the last game wrote, whatever its name: the player's store is
// then the one a new player with the same profile starts from.
TEST_F(SettingsTest, ANewGameLeavesTheProfileAsANewPlayerHasIt) {
    Make();
    AddPlayers({"Ann", "Bob", "Cy"});
    db->intSet("soundlevel", 300, 1);
    db->intSet("soundlevel", 300, 2);
    Lua("SetCurrentUser(1)");
    Lua("ToggleSoundMute() ToggleFairyLights()");
    TUserProgress& progress = settings->GetUserProgress();
    progress.SetScenePrefix("attic");
    progress.SetItemValue("lamp", "lit", true);
    progress.SceneStates()["attic"] = "1 ACT1 ";
    settings->StoreSceneState();
    settings->WriteUserProgress("scripts/levels/attic.lua");
    settings->SetJournalTasks("hammerTask-keyTask-");
    settings->UnlockJournalPage(3);
    settings->SetClosingLines("attic", false);
    for (const char* key : {"score", "item1", "hintTutorial", "nextHintTimer", "carriedgardenitem0"})
        db->intSet(key, 7, -2);
    db->intSet("tutorialMode", 0, -2);
    db->stringSet("hiScoreName1", "Bob", -1);
    db->intSet("hiScore1", 900, -1, true);
    settings->SetGameCompleted(true);

    Lua("BeginNewGame()");
    EXPECT_FALSE(settings->IsGameCompleted());
    EXPECT_EQ(progress.GetCurrentLevel(), hxStr(""));
    EXPECT_TRUE(progress.GetItems().empty());
    EXPECT_TRUE(progress.SceneStates().empty());
    EXPECT_EQ(Eval("GetJournalPage()"), "journal/journal0.lua");
    // Cy never played; Bob now differs from him in his name and his switches only.
    TPrefsDB& store = *db->wrappedGet();
    auto bob = test::StoredEntries(store, 1);
    auto cy = test::StoredEntries(store, 2);
    EXPECT_EQ(bob["soundoff"], "1");
    EXPECT_EQ(bob["fairyLightsOn"], "1");
    bob.erase("fairyLightsOn");
    for (auto* entries : {&bob, &cy}) {
        entries->erase("name");
        entries->erase("soundoff");
    }
    EXPECT_EQ(test::EntriesDiffer(bob, cy), "");
    // The others' entries and the globals stay; and the store holds it all.
    EXPECT_EQ(db->stringGet("name", "", 0), hxStr("Ann"));
    EXPECT_EQ(db->stringGet("hiScoreName1", "", -1), hxStr("Bob"));
    settings.reset();
    Make();
    EXPECT_EQ(test::StoredEntries(*db->wrappedGet(), 1).count("journalTasks"), 0u);
}

TEST_F(SettingsTest, FairyLightsFlipPerPlayerAndTheGlobalsGoWithTheObject) {
    Make();
    settings->AddUserWithLights("Ann");
    EXPECT_EQ(Int("fairyLightsOn", 0), 1);
    Lua("ToggleFairyLights()");
    EXPECT_EQ(Int("fairyLightsOn", 0), 0);

    settings.reset();
    for (const char* name : {"CreateNewUser", "GetNumUsers", "QuitToMainMenu", "ToggleFairyLights"})
        EXPECT_EQ(Eval(name), "nil") << name;
}

// The two mode buttons of the top modal window follow the chosen mode; a
// pressed-looking "casual" is released.
TEST_F(SettingsTest, TheModeButtonsOfTheTopModalWindowAreSwitchedOff) {
    struct Case {
        const char* script;
        bool casualPressed;
        bool expertOn;
        bool casualOn;
    } cases[] = {
        {"casualModeSet(1)", true, false, false},
        {"casualModeSet(1)", false, false, true},
        {"casualModeSet(0)", true, false, false},
        {"casualModeSet(0)", false, true, false},
    };
    Make();
    TWindowManager* windows = TPlatform::GetInstance()->GetWindowManager();
    ASSERT_NE(windows, nullptr);
    auto* modal = new TModalWindow();
    windows->PushModal(modal);
    auto* expert = new TButton();
    auto* casual = new TButton();
    expert->SetName("expert");
    casual->SetName("casual");
    modal->AddChild(expert, false);
    modal->AddChild(casual, false);
    for (const Case& c : cases) {
        expert->SetToggleState(true);
        casual->SetToggleState(true);
        casual->SetState(c.casualPressed ? kButtonPressed : kButtonNormal);
        Lua(c.script);
        EXPECT_EQ(expert->IsOn(), c.expertOn) << c.script << " " << c.casualPressed;
        EXPECT_EQ(casual->IsOn(), c.casualOn) << c.script << " " << c.casualPressed;
    }
}

TEST_F(SettingsTest, QuitToMainMenuClosesTheModalWindowsAboveTheMenu) {
    Make();
    TWindowManager* windows = TPlatform::GetInstance()->GetWindowManager();
    ASSERT_NE(windows, nullptr);
    std::vector<TModalWindow*> stack;
    for (const char* name : {"menu", "level", "dialog"}) {
        auto* modal = new TModalWindow();
        modal->SetName(name);
        windows->PushModal(modal);
        stack.push_back(modal);
    }
    ASSERT_EQ(windows->GetTopModal(), stack.back());
    Lua("QuitToMainMenu()");
    EXPECT_EQ(windows->GetTopModal(), stack.front());
}
