/*
 * Runs the whole game headless through the play driver, and checks its settings and metrics
 * session on their own. The run fixture writes an asset tree into a temporary folder, and Run()
 * hands the program's callbacks to a driver. Live state has to be copied out inside the frameDrawn
 * or shutdown callback, because the game's settings object is gone when Run() returns; after that
 * the exit code, the frame count, the log and the files are left to judge. The other two fixtures
 * start no run: one works on the settings map, the other records the calls that reach a game state
 * handler.
 */
#include "engine/platform/enginemain.h"
#include "engine/platform/platform.h"
#include "engine/platform/playdriver.h"
#include "engine/platform/settings.h"
#include "engine/telemetry/gamestate.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "game/gameprogram.h"
#include "game/gamesettings.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxiprefsdb.h"
#include "helix/tcustomtextedit.h"
#include "port/os/appframework.h"
#include "tests/engine/sound/soundtestutil.h"
#include "tests/engine/telemetry/recordinghandler.h"
#include "tests/support/logcapture.h"
#include "tests/support/platformtestutil.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
namespace fs = std::filesystem;

// Twelve characters, the length that the engine demands of a key; the refused starts below try 11
// and 13.
constexpr char kGoodKey[] = "Kq3vT8mWz1Rb";
constexpr char kGoodFiller[] = "Pq8sXc2LmN0t";
constexpr char kGoodSuffix[] = "Zx4";

// The names here differ from the game's own, so a test can tell which of the two won. The key
// material is pasted in as raw XML, which lets a case leave an element out or add an unrelated one
// such as "postmetrics".
std::string SettingsFile(const std::string& keyMaterial) {
    return "<?xml version=\"1.0\"?>\n<settings><gamename>File Game</gamename><publisher>FilePub</publisher>"
           "<internalname>HoGameTest</internalname>" +
           keyMaterial + "</settings>\n";
}

std::string GoodKeyMaterial() {
    return std::string("<encryptionkey>") + kGoodKey + "</encryptionkey><encryptionfiller>" + kGoodFiller +
           "</encryptionfiller><encryptionsuffix>" + kGoodSuffix + "</encryptionsuffix>";
}

// The user interface waits for messages for ever.
constexpr char kWaitingMainLoop[] = R"(return function()
  while true do WaitForMessage() end
end
)";

// The game run headless inside the test process on an asset tree of the
// test's own, with its data folder in the same temporary folder.
class GameRunTest : public ::testing::Test {
protected:
    // Lays out the smallest tree that the game starts on: settings, the window title, a main loop
    // and the quit script. The data folder has to be redirected before Run(), or the game would
    // use the real one of whoever runs the tests.
    void SetUp() override {
        fs::create_directories(Assets() / "scripts");
        WriteAsset("settings.xml", SettingsFile(GoodKeyMaterial()));
        WriteAsset(
            "strings.xml",
            "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table><Row><Cell><Data>windowtitle</Data></Cell>"
            "<Cell><Data>Hidden Game Test</Data></Cell></Row></Table></Worksheet></Workbook>\n");
        // This loop does not return by itself, so a run ends through the frame limit below or a
        // quit message.
        WriteAsset("scripts/mainloop.lua", kWaitingMainLoop);
        WriteAsset("scripts/quitverify.lua", "SetState('closeAsked', '1')\n"
                                             "PostMessage(CreateNamedMessage(kQuitNow, 'close'))\n");
        const char* data = std::getenv("XDG_DATA_HOME");
        // Whether the variable existed is kept apart from its value, because TearDown() has to
        // unset a missing variable rather than set it to empty. The value is copied, since the
        // pointer from getenv() may not outlive the setenv() below.
        mHadData = data != nullptr;
        if (mHadData) mSavedData = data;
        setenv("XDG_DATA_HOME", (mDir.Path() / "data").c_str(), 1);
        options.assetFolder = Assets().string();
        options.headless = true;
        options.engineCommandLine = "--multiple";
        options.frames = 30;
        // Tests replace or add callbacks on this object before they call Run().
        program = game::MakeGameProgram();
    }
    void TearDown() override {
        if (mHadData)
            setenv("XDG_DATA_HOME", mSavedData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    fs::path Assets() const { return mDir.Path() / "assets"; }
    // The game's own names pick the data folder, not the settings file's.
    fs::path PrefsFile() const {
        return mDir.Path() / "data" / "brassKite" / "Orvella Jubiloom" / "prefsdb.dat";
    }
    void WriteAsset(const std::string& name, const std::string& text) {
        test::WriteWholeFile(Assets() / name, text);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the test is still
    // marked as failed.
    void AddEvents(const std::string& script) {
        std::string error;
        ASSERT_TRUE(ParsePlayScript(script, options.events, error)) << error;
    }

    // The driver lives on this stack frame. So "running" is valid for the callbacks during the run
    // and is cleared afterwards, and the frame count is copied out before the driver goes.
    int Run() {
        TPlayDriver driver(program);
        running = &driver;
        const int exitCode = driver.Run(options);
        framesDrawn = driver.GetFramesDrawn();
        running = nullptr;
        return exitCode;
    }

    test::LogCapture log;
    TPlayOptions options;
    TPlayProgram program;
    TPlayDriver* running = nullptr;
    int framesDrawn = 0;

private:
    test::TempDir mDir;
    std::string mSavedData;
    bool mHadData = false;
};

// Asks SDL for the title of the real window, found through the platform's window id. It needs a
// live platform, so it is called from a frame callback; with no window it gives an empty string.
std::string WindowTitle() {
    const uint32_t id = TPlatform::GetInstance()->GetData()->GetFramework().GetWindowId();
    SDL_Window* window = SDL_GetWindowFromID(id);
    return window != nullptr ? SDL_GetWindowTitle(window) : "";
}

TEST_F(GameRunTest, StartsWithTheGamesSettingsTitleClassesAndPointer) {
    AddEvents("3 move 120 240\n");
    std::string title, gameName, publisher, mode, medal;
    bool hadSettings = false, gameTextEdit = false;
    hxPoint pointer;
    program.frameDrawn = [&](int frames) {
        // The callback comes once per drawn frame; one frame after the pointer move is enough to
        // read everything.
        if (frames != 6) return;
        title = WindowTitle();
        gameName = GetSetting("gamename").c_str();
        publisher = GetSetting("publisher").c_str();
        mode = GetSetting("qfgamemodename1").c_str();
        medal = GetSetting("qfgamemedalname2").c_str();
        CSettings* settings = game::GetGameSettings();
        hadSettings = settings != nullptr;
        if (settings != nullptr) pointer = settings->PointerPosition();
        auto* script = dynamic_cast<TWindowScript*>(TWindowManager::GetInstance()->GetScript());
        // Comparing the factory functions shows that the game put its own text edit in place of
        // the class registered under that name. A script of another type leaves the flag false.
        gameTextEdit = script != nullptr && script->GetWindowClass("TextEdit") == &TCustomTextEdit::Create;
    };

    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(framesDrawn, 30);
    EXPECT_EQ(title, "Hidden Game Test");
    // The settings file says "File Game" and "FilePub", so the game's values must have replaced
    // them.
    EXPECT_EQ(gameName, "Orvella Jubiloom");
    EXPECT_EQ(publisher, "brassKite");
    EXPECT_EQ(mode, "high_and_dry_easy");
    EXPECT_EQ(medal, "zestbox_medal2");
    EXPECT_TRUE(hadSettings);
    EXPECT_TRUE(gameTextEdit);
    EXPECT_EQ(pointer.x, 120);
    EXPECT_EQ(pointer.y, 240);
    // The shutdown callback deleted the settings object, which saved the store.
    EXPECT_EQ(game::GetGameSettings(), nullptr);
    EXPECT_TRUE(fs::exists(PrefsFile()));
    EXPECT_FALSE(log.Contains("ERROR")) << log.Text();
}

TEST_F(GameRunTest, TheCloseBoxOnlyAsksTheQuitScript) {
    struct Case {
        const char* name;
        const char* quitScript; // null: none
        bool quits;
    };
    const Case cases[] = {
        {"quits", "SetState('closeAsked', '1')\nPostMessage(CreateNamedMessage(kQuitNow, 'close'))\n", true},
        {"asks and stays", "SetState('closeAsked', '1')\n", false},
        {"no script", nullptr, false},
    };
    // Given once, because the options are kept from one case to the next.
    AddEvents("3 close\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's script would otherwise still be there for the case that needs none.
        fs::remove(Assets() / "scripts/quitverify.lua");
        if (c.quitScript != nullptr) WriteAsset("scripts/quitverify.lua", c.quitScript);
        std::string asked;
        program = game::MakeGameProgram();
        // Takes the place of the program's own shutdown callback, so it has to call
        // OnGameShutdown() itself. The state is read first, while the game is still up.
        program.shutdown = [&] {
            asked = TGameState::Instance()->GetState("closeAsked").c_str();
            game::OnGameShutdown();
        };
        // The capture spans the whole test, so lines from an earlier case would count towards this
        // one.
        log.Clear();

        EXPECT_EQ(Run(), 0);
        if (c.quits) {
            // A quit must end the run well before the limit of 30 frames; in the other cases the
            // close box alone must not shorten it.
            EXPECT_LT(framesDrawn, 10);
        } else {
            EXPECT_EQ(framesDrawn, 30);
        }
        // With no quit script nothing sets the state, which then reads as empty.
        EXPECT_EQ(asked, c.quitScript != nullptr ? "1" : "");
        EXPECT_EQ(log.Contains("scripts/quitverify.lua did not run"), c.quitScript == nullptr) << log.Text();
    }
}

// The framework's audio manager is process-wide; the shutdown empties it
// while the sound manager its sounds belong to still exists.
TEST_F(GameRunTest, TheShutdownReleasesTheFrameworksSoundsBeforeTheEngineGoes) {
    const test::Bytes track = test::EncodeOggVorbis(1, 22050, test::Tone(440, 22050, 22050, 8000));
    fs::create_directories(Assets() / "audio");
    test::WriteWholeFile(Assets() / "audio/loop.ogg", std::string(track.begin(), track.end()));
    // The starting values are the opposite of what is expected, so the checks fail if the sound or
    // the shutdown callback never came.
    size_t cachedWhilePlaying = 0, recordsWhilePlaying = 0, cachedAfter = 1, recordsAfter = 1;
    program.frameDrawn = [&](int frames) {
        if (frames == 2) hxAudioManagerGet()->soundPlay("audio/loop.ogg", true, false, 0);
    };
    // Counts on both sides of OnGameShutdown() within one callback, which pins the release on that
    // call and not on the engine's later teardown. The sound started in frame 2 is still held at
    // this point.
    program.shutdown = [&] {
        cachedWhilePlaying = hxAudioManagerGet()->cachedSoundCountGet();
        recordsWhilePlaying = hxAudioManagerGet()->recordCountGet();
        game::OnGameShutdown();
        cachedAfter = hxAudioManagerGet()->cachedSoundCountGet();
        recordsAfter = hxAudioManagerGet()->recordCountGet();
    };
    options.frames = 6;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(cachedWhilePlaying, 1u);
    EXPECT_EQ(recordsWhilePlaying, 1u);
    EXPECT_EQ(cachedAfter, 0u);
    EXPECT_EQ(recordsAfter, 0u);
}

// With usage reports on, the metrics file of a run ends with the machine's
// report as the platform gathers it: the device's capabilities and what the
// system tells of itself.
TEST_F(GameRunTest, TheMetricsFileHoldsTheMachinesReport) {
    // The switch for usage reports rides along with the key material, which goes into the file as
    // it stands.
    WriteAsset("settings.xml", SettingsFile(GoodKeyMaterial() + "<postmetrics>1</postmetrics>"));
    options.frames = 4;
    ASSERT_EQ(Run(), 0);
    // The metrics file lies in the same folder as the preferences store.
    const std::string metrics = test::ReadWholeFile(PrefsFile().parent_path() / "metrics.txt");
    // The report is two lines, one of field names and one of values. The line break in the second
    // search ties it to the start of a line, and the + 2 below skips that break.
    const size_t fieldsAt = metrics.find("ComputerSpecFields,");
    const size_t valuesAt = metrics.find("\r\nComputerSpecs,");
    ASSERT_NE(fieldsAt, std::string::npos) << metrics;
    ASSERT_NE(valuesAt, std::string::npos) << metrics;
    const std::string fields = metrics.substr(fieldsAt, valuesAt - fieldsAt);
    const std::string values = metrics.substr(valuesAt + 2);
    for (const char* field : {"\"MaxTextureSize\"", "\"DevCaps\"", "\"MachineName\"", "\"OperatingSystem\"",
                              "\"Processor\"", "\"Memory\""})
        EXPECT_NE(fields.find(field), std::string::npos) << field << " in " << fields;
    EXPECT_NE(values.find("MB RAM"), std::string::npos) << values;
    // Matches a whole field of two numbers, such as ",4096x4096,".
    EXPECT_TRUE(std::regex_search(values, std::regex(",[0-9]+x[0-9]+,"))) << values; // the texture size
}

// The off-screen display is as large as the game, so the platform keeps it
// full screen: a stored "windowed" must give way to what the platform did.
TEST_F(GameRunTest, AFullScreenToggleStoresThePlatformsState) {
    int storedBefore = -1, storedAfter = -1;
    bool fullScreen = false;
    program.frameDrawn = [&](int frames) {
        hxIPrefsDB& prefs = *game::GetGameSettings()->GetPrefsDB();
        // Plants the wrong state before the toggle and reads it back a frame later, so the 1 found
        // in frame 8 can only have been written after that.
        if (frames == 1) prefs.intSet("fullscreen", 0, -1, true);
        if (frames == 2) storedBefore = prefs.intGet("fullscreen", -1, -1);
        if (frames == 8) {
            storedAfter = prefs.intGet("fullscreen", -1, -1);
            fullScreen = TPlatform::GetInstance()->IsFullScreen();
        }
    };
    AddEvents("3 key enter press alt\n");
    options.frames = 10;
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(storedBefore, 0);
    EXPECT_TRUE(fullScreen);
    EXPECT_EQ(storedAfter, 1);
}

// Each case breaks one thing and expects the same exit code with no frame drawn, but its own line
// in the log. The key is checked before the preferences store is opened and the main script runs
// after it, so the presence of the store file tells how far the start came.
TEST_F(GameRunTest, ARefusedStartExitsWithTheRunnersLine) {
    struct Case {
        const char* name;
        std::string keyMaterial;
        const char* mainLoop; // null: none
        const char* logged;
        bool storeOpened;
    };
    const std::string filler = std::string("<encryptionfiller>") + kGoodFiller + "</encryptionfiller>";
    const std::string suffix = std::string("<encryptionsuffix>") + kGoodSuffix + "</encryptionsuffix>";
    // The short key has 11 characters and the long one 13. The one that is not ASCII has 12
    // characters but 13 bytes, as its last character takes two in UTF-8.
    const Case cases[] = {
        {"main script missing", GoodKeyMaterial(), nullptr, "scripts/mainloop.lua did not run", true},
        {"main script fails", GoodKeyMaterial(), "error('broken main loop')\n", "broken main loop", true},
        {"key missing", filler + suffix, kWaitingMainLoop, "\"encryptionkey\" is missing", false},
        {"key too short", "<encryptionkey>Kq3vT8mWz1R</encryptionkey>" + filler + suffix, kWaitingMainLoop,
         "\"encryptionkey\" must hold 12", false},
        {"key too long", "<encryptionkey>Kq3vT8mWz1Rbb</encryptionkey>" + filler + suffix, kWaitingMainLoop,
         "\"encryptionkey\" must hold 12", false},
        // Twelve characters, but the engine would replace a key of these bytes.
        {"key not ASCII", "<encryptionkey>Kq3vT8mWz1R\xc3\xa9</encryptionkey>" + filler + suffix,
         kWaitingMainLoop, "\"encryptionkey\" must hold 12", false},
        {"suffix missing", std::string("<encryptionkey>") + kGoodKey + "</encryptionkey>" + filler,
         kWaitingMainLoop, "\"encryptionsuffix\" is missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the store of an earlier case, which would otherwise satisfy the check for the
        // file below.
        fs::remove_all(PrefsFile().parent_path());
        WriteAsset("settings.xml", SettingsFile(c.keyMaterial));
        // Removed even when it is written again, so that the case without a main script does not
        // find the one from SetUp().
        fs::remove(Assets() / "scripts/mainloop.lua");
        if (c.mainLoop != nullptr) WriteAsset("scripts/mainloop.lua", c.mainLoop);
        log.Clear();

        EXPECT_EQ(Run(), kExitInitFailed);
        EXPECT_EQ(framesDrawn, 0);
        EXPECT_TRUE(log.Contains("qfInit returned FALSE: going to immediate shutdown.")) << log.Text();
        EXPECT_TRUE(log.Contains("ERROR:")) << log.Text();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // These eleven characters begin every key used in the cases, so one search covers them
        // all.
        EXPECT_FALSE(log.Contains("Kq3vT8mWz1R")) << "the key text was logged";
        EXPECT_EQ(fs::exists(PrefsFile()), c.storeOpened);
        EXPECT_EQ(game::GetGameSettings(), nullptr);
    }
}

// The game's settings on an empty map, as after the settings pre-load.
class ApplicationSettingsTest : public ::testing::Test {
protected:
    // The settings map is shared by the whole process. It is emptied before each test and again
    // after it, so nothing leaks in either direction.
    void SetUp() override { ClearSettings(); }
    void TearDown() override { ClearSettings(); }
};

TEST_F(ApplicationSettingsTest, TheGamesValuesReplaceTheSettingsFiles) {
    ASSERT_TRUE(
        LoadSettingsText("<settings><gamename>Other</gamename><publisher>Someone</publisher>"
                         "<qfgamemodename3>x</qfgamemodename3><windowtitle>kept</windowtitle></settings>",
                         "test"));
    // Applied after the file's text, so the game's values win where both have one. "windowtitle"
    // shows that other entries are kept: the call adds to the map and does not replace it.
    game::SetApplicationSettings();
    const std::pair<const char*, const char*> expected[] = {
        {"gamename", "Orvella Jubiloom"},
        {"publisher", "brassKite"},
        {"qfgamehandle", "Zestbox Skeleton Application"},
        {"qfgamemodename1", "high_and_dry_easy"},
        {"qfgamemodename2", "high_and_dry_medium"},
        {"qfgamemodename3", "high_and_dry_difficult"},
        {"qfgamemedalname1", "zestbox_medal1"},
        {"qfgamemedalname2", "zestbox_medal2"},
        {"windowtitle", "kept"},
    };
    // The default makes a missing entry differ from one that is present but empty.
    for (const auto& [key, value] : expected)
        EXPECT_STREQ(GetSetting(key, "(none)").c_str(), value) << key;
    TString none;
    // The numbering ends at three modes and two medals.
    EXPECT_FALSE(FindSetting("qfgamemodename4", &none));
    EXPECT_FALSE(FindSetting("qfgamemedalname3", &none));
    // The key is never built in: it comes from the settings file alone.
    EXPECT_TRUE(GetSetting("encryptionkey").IsEmpty());
}

TEST_F(ApplicationSettingsTest, TheShippedSettingsFileHoldsAUsableKey) {
    // Reads the real asset folder, named by a macro at build time, and not a temporary tree.
    const std::string text = test::ReadWholeFile(fs::path(ZB_GAME_ASSETS) / "settings.xml");
    ASSERT_TRUE(LoadSettingsText(text.c_str(), "assets/game/settings.xml"));
    // Created after the load, so a failure prints what the key check logged and nothing from the
    // parsing.
    test::LogCapture log;
    EXPECT_TRUE(game::HasUsableEncryptionKey()) << log.Text();
    // The filler takes no part in a full-length key, but without it the
    // engine logs an error at every start.
    EXPECT_EQ(GetSetting("encryptionfiller").ByteLength(), 12);
}

// The metrics session as the hub's handlers see it.
class MetricsSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        // The new platform is reached through its global instance, so no pointer is kept here;
        // ReleasePlatform() in TearDown() ends it.
        new TPlatform(new TPlatformData(nullptr, "", 0, true));
        // The platform sets the engine's version; the session must do without one too.
        ClearSettings();
        // Added last, and it writes into the fixture's journal, so the journal has to outlive it.
        TGameState::AddHandler(new test::TRecordingHandler("rec", journal));
    }
    void TearDown() override {
        // The game state goes first, while the platform and the journal are both still there.
        TGameState::DestroyInstance();
        ReleasePlatform();
        ClearSettings();
    }

    std::vector<std::string> journal;
};

// Builds the expected journal: six calls for the session block, then five for each of four elapsed
// times, 6 + 4 * 5 = 26. Minute 15, for example, opens with "begin-elapsed(15)=Progress-15", adds
// three states and closes with "end-elapsed(15)=Progress-15". The order is part of the check,
// since each begin and end encloses the calls between them.
std::vector<std::string> ExpectedSession(const std::string& version) {
    std::vector<std::string> calls = {
        "rec set SessionTime=1",
        "rec set begin-session=SessionData",
        "rec set add-value=" + version,
        "rec set add-timer=SessionTime",
        "rec set add-state=LastGameHiScore",
        "rec set end-session=SessionData",
    };
    for (int minutes : {15, 30, 45, 59}) {
        const std::string n = std::to_string(minutes), block = "Progress-" + n;
        calls.push_back("rec set begin-elapsed(" + n + ")=" + block);
        calls.push_back("rec set add-state=PlayedEasyGame");
        calls.push_back("rec set add-state=PlayedMediumGame");
        calls.push_back("rec set add-state=PlayedDifficultGame");
        calls.push_back("rec set end-elapsed(" + n + ")=" + block);
    }
    return calls;
}

TEST_F(MetricsSessionTest, TheHandlersSeeTheTwentySixCallsInOrder) {
    game::DefineMetricsSession();
    ASSERT_EQ(journal.size(), 26u);
    // With no version set, the call is still made, with nothing after the equals sign.
    EXPECT_EQ(journal, ExpectedSession(""));

    // The handler goes on appending, so the first session has to be cleared away. Defining the
    // session again repeats the full set of calls, now with the version filled in.
    journal.clear();
    SetSetting("version", "2.1.0");
    game::DefineMetricsSession();
    EXPECT_EQ(journal, ExpectedSession("2.1.0"));
}

} // namespace
