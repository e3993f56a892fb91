#include "engine/platform/enginemain.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "engine/telemetry/gamestate.h"
#include "engine/ui/windowscript.h"
#include "tests/engine/telemetry/recordinghandler.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <vector>
#include <unistd.h>

using namespace ZB50;
using ZB50::test::TRecordingHandler;

namespace {

// A platform (and so a hub with its Lua globals) and a silent sound manager
// for the "mute" rule; the platform's teardown deletes the sound manager.
class GameStateHubTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        TSoundManagerOptions options;
        options.output = TSoundOutput::kManual;
        options.startThread = false;
        sound = new TSoundManager(options);
        new TPlatform(new TPlatformData(nullptr, "", 0, true));
        hub = TGameState::Instance();
        ASSERT_NE(hub, nullptr);
    }
    void TearDown() override {
        TGameState::DestroyInstance();
        ReleasePlatform();
    }

    TRecordingHandler* Add(const std::string& name) {
        auto* handler = new TRecordingHandler(name, journal);
        TGameState::AddHandler(handler);
        return handler;
    }
    // Runs Lua in the window script's state.
    void RunLua(const char* text) {
        ASSERT_TRUE(TPlatform::GetInstance()->GetWindowScript()->DoLuaString(text)) << text;
    }
    bool LuaGlobalIsNil(const char* name) {
        lua_State* L = TPlatform::GetInstance()->GetWindowScript()->GetOwnState();
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        const bool nil = lua_isnil(L, -1);
        lua_pop(L, 1);
        return nil;
    }

    TSoundManager* sound = nullptr;
    TGameState* hub = nullptr;
    std::vector<std::string> journal;
};

// "++key" counts the bare key up from what it reads as; the value passed is
// ignored and the handlers see the bare key with the count.
TEST_F(GameStateHubTest, CountingKeys) {
    struct Case {
        const char* before; // the value "score" holds first, null for none
        const char* key;
        const char* storedKey;
        const char* stored;
    } const cases[] = {
        {nullptr, "++score", "score", "1"},
        {"41", "++score", "score", "42"},
        {"abc", "++score", "score", "1"},
        {"-5", "++score", "score", "-4"},
        {"7 apples", "++score", "score", "8"},
        {"2147483647", "++score", "score", "2147483647"}, // stays at the largest count
        {"41", "+score", "+score", "ignored"},            // one plus sign is part of the key
        {nullptr, "++", "", "1"},                         // the empty key counts like any other
    };
    for (const Case& c : cases) {
        TGameState::DestroyInstance();
        Add("rec");
        hub = TGameState::Instance();
        if (c.before != nullptr) hub->SetState("score", c.before);
        journal.clear();
        hub->SetState(c.key, "ignored");
        EXPECT_STREQ(hub->GetState(c.storedKey).c_str(), c.stored)
            << c.key << " after " << (c.before ? c.before : "-");
        ASSERT_EQ(journal.size(), 1u);
        EXPECT_EQ(journal[0], std::string("rec set ") + c.storedKey + "=" + c.stored);
    }
}

TEST_F(GameStateHubTest, AConsumingHandlerHidesTheChangeButTheHubStoresIt) {
    Add("first");
    Add("eater")->consume = true;
    Add("last");
    hub->SetState("level", "3");
    EXPECT_EQ(journal, (std::vector<std::string>{"first set level=3", "eater set level=3"}));
    EXPECT_STREQ(hub->GetState("level").c_str(), "3");
}

TEST_F(GameStateHubTest, EveryHandlerRewritesWhatTheOneBeforeItAnswered) {
    Add("a")->rewrite = [](const char*, const char* value) { return std::string(value) + "a"; };
    Add("plain");
    Add("b")->rewrite = [](const char* key, const char* value) {
        return std::string(key) == "supplied" ? "from b" : std::string(value) + "b";
    };
    EXPECT_STREQ(hub->GetState("never").c_str(), "ab");
    EXPECT_STREQ(hub->GetState("supplied").c_str(), "from b");
    hub->SetState("k", "v");
    EXPECT_STREQ(hub->GetState("k").c_str(), "vab");
}

TEST_F(GameStateHubTest, AKeyNeverSetReadsEmpty) {
    Add("plain");
    EXPECT_TRUE(hub->GetState("never").IsEmpty());
}

// Off to on saves the master volume and silences; on to off restores it
// once; anything that is not a number counts as off.
TEST_F(GameStateHubTest, MuteSilencesAndRestoresTheMasterVolumeOnce) {
    sound->SetVolume(0.75f);
    struct Step {
        const char* key;
        const char* value;
        float volume; // the master volume after the change
    } const steps[] = {
        {"mute", "1", 0.0f},   {"mute", "1", 0.0f},    {"mute", "0", 0.75f},
        {"mute", "0", 0.75f},  {"mute", "yes", 0.75f}, {"mute", "2", 0.0f},
        {"mute", "no", 0.75f}, {"MUTE", "1", 0.75f},   {"mutex", "1", 0.75f},
    };
    for (const Step& step : steps) {
        hub->SetState(step.key, step.value);
        EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), step.volume) << step.key << "=" << step.value;
    }
    // The volume found when muting is the one restored, not the first one.
    sound->SetVolume(0.5f);
    hub->SetState("mute", "1");
    sound->SetVolume(0.25f); // changed while muted: the unmute still restores 0.5
    hub->SetState("mute", "0");
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 0.5f);
}

TEST_F(GameStateHubTest, AConsumedMuteLeavesTheVolumeAlone) {
    sound->SetVolume(0.75f);
    Add("portal")->consume = true;
    hub->SetState("mute", "1");
    EXPECT_FLOAT_EQ(sound->GetVolume(kAllSoundGroups), 0.75f);
    EXPECT_TRUE(hub->QueryMuteGame()); // the stored "mute" still answers
}

TEST_F(GameStateHubTest, QueriesStopAtTheFirstYes) {
    TRecordingHandler* first = Add("first");
    TRecordingHandler* second = Add("second");
    Add("third");
    EXPECT_FALSE(hub->QueryRestartMode());
    EXPECT_FALSE(hub->QueryJumpToMenu());
    EXPECT_FALSE(hub->QueryMuteGame());
    EXPECT_EQ(journal.size(), 9u);

    journal.clear();
    second->restart = second->jumpToMenu = second->mute = true;
    EXPECT_TRUE(hub->QueryRestartMode());
    EXPECT_TRUE(hub->QueryJumpToMenu());
    EXPECT_TRUE(hub->QueryMuteGame());
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first asked restart", "second asked restart", "first asked menu",
                                        "second asked menu", "first asked mute", "second asked mute"}));

    // With no handler saying so, mute follows what "mute" reads as.
    second->mute = false;
    hub->SetState("mute", "1");
    EXPECT_TRUE(hub->QueryMuteGame());
    first->rewrite = [](const char* key, const char* value) {
        return std::string(key) == "mute" ? "0" : std::string(value);
    };
    EXPECT_FALSE(hub->QueryMuteGame());
}

TEST_F(GameStateHubTest, DestroyingDisablesEachHandlerRightBeforeDeletingIt) {
    TRecordingHandler* a = Add("a");
    Add("b");
    TGameState::AddHandler(a); // listed already: it would be deleted twice
    TGameState::AddHandler(nullptr);
    EXPECT_EQ(TGameState::GetHandlerCount(), 2u);
    TGameState::DestroyInstance();
    EXPECT_EQ(journal, (std::vector<std::string>{"a disabled", "a deleted", "b disabled", "b deleted"}));
    EXPECT_EQ(TGameState::GetHandlerCount(), 0u);
    EXPECT_FALSE(TGameState::HasInstance());
}

TEST_F(GameStateHubTest, TheLuaGlobalsReachTheHubUntilItIsGone) {
    Add("rec");
    RunLua("_SetState('count', 5) _SetState('flag', true) _SetState('none')");
    EXPECT_STREQ(hub->GetState("count").c_str(), "5");
    EXPECT_STREQ(hub->GetState("flag").c_str(), ""); // not a string or a number
    EXPECT_EQ(journal.back(), "rec set none=");
    RunLua("_SetState('++visits') _SetState('++visits')");
    RunLua("_SetState('seen', GetState('visits') .. ',' .. GetState('never') .. ',' .. "
           "tostring(QueryMuteGame()) .."
           " ',' .. tostring(QueryRestartMode()) .. ',' .. tostring(QueryJumpToMenu()))");
    EXPECT_STREQ(hub->GetState("seen").c_str(), "2,,false,false,false");

    TGameState::DestroyInstance();
    for (const char* name : {"GetState", "_SetState", "QueryMuteGame", "QueryRestartMode", "QueryJumpToMenu"})
        EXPECT_TRUE(LuaGlobalIsNil(name)) << name;
}

// Handlers added before the platform exists wait in the list; the list is
// freed even when no hub was ever made.
TEST(GameStateListTest, HandlersWaitForTheHubAndAreFreedWithoutOne) {
    std::vector<std::string> journal;
    ASSERT_EQ(TGameState::Instance(), nullptr);
    TGameState::AddHandler(new TRecordingHandler("early", journal));
    EXPECT_EQ(TGameState::GetHandlerCount(), 1u);
    TGameState::DestroyInstance();
    EXPECT_EQ(journal, (std::vector<std::string>{"early disabled", "early deleted"}));
    EXPECT_EQ(TGameState::GetHandlerCount(), 0u);

    journal.clear();
    TGameState::AddHandler(new TRecordingHandler("early", journal));
    ClearSettings();
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    hub->SetStateInt("windowmessage", 42);
    EXPECT_EQ(journal, (std::vector<std::string>{"early set windowmessage=42"}));
    TGameState::DestroyInstance();
    ReleasePlatform();
}

TEST(PluginModuleNameTest, TheNameMustEndInTheSuffix) {
    EXPECT_TRUE(IsPluginModuleName("metrics.qfmod"));
    EXPECT_TRUE(IsPluginModuleName("glimmer.qfmod"));
    EXPECT_FALSE(IsPluginModuleName("metrics.qfmod.bak")); // containing it is not enough
    EXPECT_FALSE(IsPluginModuleName("qfmod"));
    EXPECT_FALSE(IsPluginModuleName(""));
}

TEST(GameStateTest, MadeOnlyOnceThePlatformExistsAndGoneAfterDestroy) {
    EXPECT_EQ(TGameState::Instance(), nullptr);
    ClearSettings();
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    hub->SetStateInt("windowmessage", -42);
    EXPECT_STREQ(hub->GetState("windowmessage").c_str(), "-42");
    TGameState::DestroyInstance();
    EXPECT_FALSE(TGameState::HasInstance());
    ReleasePlatform();
}

TEST(DllGameStateTest, AModuleThatIsMissingDoesNotLoad) {
    TDllGameState module;
    EXPECT_FALSE(module.Load("nothere.qfmod"));
    TDllGameState other;
    EXPECT_FALSE(other.Load("nothere.so"));
}

#ifdef ZB_PLUGIN_MODULE
// Modules load from the top of the asset folder: only names that end in
// ".qfmod", and never "glimmer.qfmod". The player's data folders are listed
// beside it but are no place for native code.
TEST(PluginModulesTest, OnlyModulesByTheirSuffixAndNeverGlimmer) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("zb_plugin_modules_" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* folder : {"assets", "user", "common"})
        fs::create_directories(root / folder);
    for (const char* name : {"one.qfmod", "two.qfmod", "glimmer.qfmod", "three.qfmod.bak", "glimmer.qfmodx"})
        fs::copy_file(ZB_PLUGIN_MODULE, root / "assets" / name);
    fs::copy_file(ZB_PLUGIN_MODULE, root / "user" / "dropped.qfmod");
    fs::copy_file(ZB_PLUGIN_MODULE, root / "common" / "shared.qfmod");
    const fs::path before = fs::current_path();
    fs::current_path(root);

    ClearSettings();
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    ScanFolder((root / "user").c_str(), "user:");
    ScanFolder((root / "common").c_str(), "common:");
    ASSERT_TRUE(FileExists("user:dropped.qfmod"));
    ASSERT_TRUE(FileExists("common:shared.qfmod"));
    LoadPluginModules();
    TGameState* hub = TGameState::Instance();
    ASSERT_NE(hub, nullptr);
    // one, two; "glimmer.qfmodx" does not end in the suffix either.
    EXPECT_EQ(hub->GetHandlerCount(), 2u);
    TDllGameState dropped;
    EXPECT_FALSE(dropped.Load("user:dropped.qfmod"));
    TGameState::DestroyInstance();
    ReleasePlatform();

    fs::current_path(before);
    fs::remove_all(root);
}
#endif

} // namespace
