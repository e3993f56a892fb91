#include "engine/platform/clock.h"
#include "engine/platform/hostwindow.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/msnzylomhandler.h"
#include "port/net/hostpeer.h"
#include "port/os/appframework.h"
#include "tests/engine/telemetry/recordinghandler.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ZB50;
using ZB50::test::LogCapture;
using ZB50::test::TRecordingHandler;

namespace {

constexpr float kVolume = 0.8f;

// A platform on a hand-stepped millisecond clock, a silent sound manager at
// kVolume, the hub, and the host's end of the host window.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override { ResetPortalState(); }
    void TearDown() override { Stop(); }
    // Ends the run, so that a test can start another.
    void Stop() {
        TGameState::DestroyInstance();
        CloseHostWindow();
        if (TPlatform::GetInstance() != nullptr) ReleasePlatform();
        ResetPortalState();
        SetMillisecondSource({});
        hub = nullptr;
        sound = nullptr;
    }

    // "msn", "zylom", "aol" or "pq" installs that portal's handler.
    void Start(const std::string& portal, const std::string& commandLine = "") {
        ClearSettings();
        SetMillisecondSource([this] { return now; });
        TSoundManagerOptions options;
        options.output = TSoundOutput::kManual;
        options.startThread = false;
        sound = new TSoundManager(options);
        sound->SetVolume(kVolume);
        new TPlatform(new TPlatformData(nullptr, commandLine.c_str(), 0, true));
        if (portal == "msn" || portal == "pq") InstallMsnHandler();
        if (portal == "zylom") InstallZylomHandler();
        if (portal == "aol") InstallAolHandler();
        hub = TGameState::Instance();
        ASSERT_NE(hub, nullptr);
        peer = std::make_unique<port::net::HostPeer>();
        ASSERT_TRUE(peer->IsOpen());
        ASSERT_TRUE(OpenHostWindow(uint64_t(peer->GameDescriptor())));
        peer->ReleaseGameEnd();
        hub->SetState("cmdline", commandLine.c_str());
    }

    void Set(const char* key, const char* value = "1") { hub->SetState(key, value); }
    void Notify(int kind) { hub->SetStateInt("windowmessage", kind); }
    float Volume() const { return sound->GetVolume(kAllSoundGroups); }
    bool GameCursorShown() const { return TPlatform::GetInstance()->GetData()->IsCursorShown(); }
    bool SystemCursorShown() const {
        return TPlatform::GetInstance()->GetData()->GetFramework().IsCursorShown();
    }

    uint32_t now = 100000;
    TSoundManager* sound = nullptr;
    TGameState* hub = nullptr;
    std::unique_ptr<port::net::HostPeer> peer;
    // Outlives the handlers, which the hub deletes at the end.
    std::vector<std::string> journal;
};

// The text travels with its zero byte in 8-byte pieces: "Restart" fits in
// one, "GameEnd(...)" (32 characters) takes five, the zero byte starting the last.
TEST_F(PortalTest, CommandsGoOutInEightBytePieces) {
    Start("zylom", "game.exe -zylom -com_interval=2");
    Notify(kPortalNotifyNewGame);
    Set("level", "2");
    Set("sublevel", "5");
    Set("score", "120");
    EXPECT_EQ(peer->Commands().size(), 1u); // its broadcast
    now += 3000;
    EXPECT_EQ(hub->GetState("restartbutton"), TString("1"));
    Set("gameover");

    std::string text;
    ASSERT_TRUE(peer->NextCommand(text));
    EXPECT_EQ(text,
              "ScoreSubmit(\"<game><score>120</score><time>3</time><level>2</level><sublevel>5</sublevel>"
              "</game>\")");
    const std::vector<std::string> gameEnd = {"GameEnd(", "\"<gameda", "ta></gam", "edata>\")"};
    for (std::size_t i = 0; i < gameEnd.size(); ++i) {
        std::string piece;
        ASSERT_TRUE(peer->NextDatagram(piece)) << i;
        ASSERT_EQ(piece.size(), 8u);
        EXPECT_EQ(piece, gameEnd[i]) << i;
    }
    std::string last; // the zero byte; what follows it means nothing
    ASSERT_TRUE(peer->NextDatagram(last));
    ASSERT_EQ(last.size(), 8u);
    EXPECT_EQ(last[0], '\0');

    Set("restartbutton");
    std::string piece;
    ASSERT_TRUE(peer->NextDatagram(piece));
    EXPECT_EQ(piece, std::string("Restart\0", 8));
    EXPECT_FALSE(peer->NextDatagram(piece));
}

TEST_F(PortalTest, GameEndTakesFiveMessages) {
    Start("msn");
    Notify(kPortalNotifyNewGame);
    PortalGameEnd();
    std::string text;
    int pieces = 0;
    ASSERT_TRUE(peer->NextCommand(text, 0, &pieces));
    EXPECT_EQ(text, "GameEnd(\"<gamedata></gamedata>\")");
    EXPECT_EQ(pieces, 5);
}

// Restart needs Zylom mode, a "-com_interval" the game time has passed, and
// a submitted score.
TEST_F(PortalTest, RestartOnlyOnceAllowed) {
    Start("zylom", "game.exe -zylom -com_interval=2");
    Notify(kPortalNotifyNewGame);
    now += 2000;
    Set("restartbutton");
    EXPECT_EQ(hub->GetState("restartbutton"), TString("0")); // 2 s is not past 2
    now += 1000;
    EXPECT_EQ(hub->GetState("restartbutton"), TString("1"));
    Set("restartbutton"); // no score submitted yet
    EXPECT_TRUE(peer->Commands().empty());
    Set("gameover");
    peer->Commands();
    Set("restartbutton");
    EXPECT_EQ(peer->Commands(), std::vector<std::string>{"Restart"});

    // Without the switch a restart is never allowed.
    TGameState::DestroyInstance();
    ResetPortalState();
    InstallZylomHandler();
    hub = TGameState::Instance();
    Set("cmdline", "game.exe -zylom");
    EXPECT_EQ(hub->GetState("restartbutton"), TString("0"));
}

// While a game is in progress, scores go out at most once in 5 s. The first
// score of a game goes at once, however soon after the start of the system's
// millisecond count the game began.
TEST_F(PortalTest, ScoreBroadcastsAreRateLimited) {
    now = 0;
    Start("msn");
    Set("score", "5"); // no game in progress yet
    EXPECT_TRUE(peer->Commands().empty());
    Notify(kPortalNotifyNewGame);
    now += 1500;
    Set("score", "10");
    now += 4999;
    Set("score", "20");
    now += 1;
    Set("score", "30");
    EXPECT_EQ(peer->Commands(),
              (std::vector<std::string>{"ScoreBroadcast(\"<game><score>10</score><time>1</time></game>\")",
                                        "ScoreBroadcast(\"<game><score>30</score><time>6</time></game>\")"}));
    // A new game lets the next score out at once.
    Notify(kPortalNotifyNewGame);
    Set("score", "40");
    EXPECT_EQ(peer->Commands(),
              (std::vector<std::string>{"ScoreBroadcast(\"<game><score>40</score><time>0</time></game>\")"}));
}

// "LoadBroadcast" is MSN's alone and ends with "SessionReady"; the percent is clamped.
TEST_F(PortalTest, LoadBroadcastOnlyInMsnModeBeforeSessionReady) {
    Start("zylom");
    Set("loadbroadcast");
    EXPECT_TRUE(peer->Commands().empty());
    Set("sessionready");
    EXPECT_EQ(peer->Commands(), std::vector<std::string>{"SessionReady(\"<data></data>\")"});
    Stop();

    Start("msn");
    Set("loadbroadcast");
    PortalLoadBroadcast(150);
    PortalLoadBroadcast(-5);
    Set("sessionready");
    Set("sessionready"); // once only
    Set("loadbroadcast");
    EXPECT_EQ(peer->Commands(), (std::vector<std::string>{
                                    "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                                    "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")",
                                    "LoadBroadcast(\"<data><percentcomplete>0</percentcomplete></data>\")",
                                    "SessionReady(\"<data></data>\")"}));
}

// Under "-pq=" nothing is posted; the first try marks a game in progress,
// which ends the silence of a game that has none.
TEST_F(PortalTest, PqPostsNothingAndMarksAGameInProgress) {
    Start("pq", "game.exe -pq=abc");
    Notify(0); // only updates the silence: no game in progress yet
    EXPECT_TRUE(IsPortalSilenced());
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    Set("sessionready");
    Set("gamemode", "casual");
    EXPECT_TRUE(peer->Commands().empty());
    EXPECT_FALSE(IsPortalPaused()); // the pause after a post never came either
    Notify(11);
    EXPECT_FALSE(IsPortalSilenced());
    EXPECT_FLOAT_EQ(Volume(), kVolume);
}

// In MSN mode a command with a pause after holds the game: the portal clock
// stops and the host's arrow replaces the game's cursor until a resume. Zylom
// mode posts the same command without pausing.
TEST_F(PortalTest, MsnPauseAfterSwapsTheCursorUntilAResume) {
    Start("msn");
    Notify(kPortalNotifyNewGame);
    now += 2000;
    EXPECT_EQ(GetPortalClockTime(), 2000);
    EXPECT_TRUE(GameCursorShown());

    Set("breaknow");
    EXPECT_EQ(peer->Commands(),
              std::vector<std::string>{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")"});
    EXPECT_TRUE(IsPortalPaused());
    EXPECT_TRUE(hub->QueryMuteGame());
    EXPECT_FALSE(GameCursorShown());
    EXPECT_TRUE(SystemCursorShown());
    now += 5000;
    EXPECT_EQ(GetPortalClockTime(), 2000);
    Notify(kPortalNotifyRelease); // not a resume
    EXPECT_FALSE(GameCursorShown());

    for (int kind : {kPortalNotifyResume, kPortalNotifyResume2, kPortalNotifyResume3, kPortalNotifyResume4}) {
        Set("breaknow");
        EXPECT_FALSE(GameCursorShown()) << kind;
        Notify(kind);
        EXPECT_FALSE(IsPortalPaused()) << kind;
        EXPECT_TRUE(GameCursorShown()) << kind;
        EXPECT_FALSE(hub->QueryMuteGame()) << kind;
    }
    // The held time does not count as game time.
    EXPECT_EQ(GetPortalClockTime(), 2000);
    now += 1000;
    EXPECT_EQ(GetPortalClockTime(), 3000);
    Stop();

    Start("zylom");
    Notify(kPortalNotifyNewGame);
    Set("breaknow");
    EXPECT_EQ(peer->Commands(),
              std::vector<std::string>{"GameBreak(\"<data><breakpoint>1</breakpoint></data>\")"});
    EXPECT_FALSE(IsPortalPaused());
    EXPECT_TRUE(GameCursorShown());
}

// The host's pause, finished, is taken out of the engine time; a host pause
// inside the game's own pause leaves the clock and cursor alone.
TEST_F(PortalTest, HoldTimeIsRemovedFromTheEngineTime) {
    Start("msn");
    Notify(kPortalNotifyNewGame);
    TPlatform* platform = TPlatform::GetInstance();
    const uint32_t before = platform->GetTimer();
    Notify(kPortalNotifyPause);
    now += 4000;
    EXPECT_EQ(platform->GetTimer(), before + 4000); // still held
    EXPECT_EQ(GetPortalHoldTime(), 0u);
    Notify(kPortalNotifyResume);
    EXPECT_EQ(GetPortalHoldTime(), 4000u);
    EXPECT_EQ(platform->GetTimer(), before);

    Set("pause", "1");
    now += 1000;
    Notify(kPortalNotifyPause);
    EXPECT_TRUE(GameCursorShown());
    now += 500;
    Notify(kPortalNotifyResume);
    EXPECT_EQ(GetPortalHoldTime(), 4500u);
    EXPECT_EQ(GetPortalClockTime(), 0); // the game's pause still holds the clock
    Set("pause", "0");
    now += 700;
    EXPECT_EQ(GetPortalClockTime(), 700);
}

// The bridge silences the sound while the game is muted, held, paused or (in
// MSN mode) has no game, and restores the volume saved when the silence began.
TEST_F(PortalTest, MuteAndHoldSilenceAndRestoreTheSavedVolume) {
    Start("msn");
    Notify(kPortalNotifyNewGame);
    EXPECT_FLOAT_EQ(Volume(), kVolume);
    struct Step {
        const char* key;
        const char* value;
        float volume;
    } const steps[] = {
        {"mute", "1", 0.0f},
        {"mute", "1", 0.0f},
        {"windowmessage", "2", 0.0f},
        {"mute", "0", 0.0f},
        {"windowmessage", "3", kVolume},
        {"windowmessage", "2", 0.0f},
        {"windowmessage", "3", kVolume},
        {"pause", "1", 0.0f},
        {"pause", "0", kVolume},
        {"mute", "yes", kVolume},
        {"windowmessage", "11", kVolume},
    };
    for (const Step& step : steps) {
        Set(step.key, step.value);
        EXPECT_FLOAT_EQ(Volume(), step.volume) << step.key << "=" << step.value;
        EXPECT_EQ(hub->QueryMuteGame(), step.volume == 0.0f) << step.key << "=" << step.value;
    }
    // Changed while silent: the end of the silence still restores what was saved.
    Set("mute", "1");
    sound->SetVolume(0.25f);
    Set("mute", "0");
    EXPECT_FLOAT_EQ(Volume(), kVolume);
    // The end of a game silences an MSN game until the next one.
    Set("gameover");
    EXPECT_FLOAT_EQ(Volume(), 0.0f);
    Notify(kPortalNotifyNewGame);
    Notify(kPortalNotifyResume); // the pause after "GameEnd"
    EXPECT_FLOAT_EQ(Volume(), kVolume);
}

// New game, restart and menu requests reach the game as the hub's restart
// and jump-to-menu questions, each answered once.
TEST_F(PortalTest, HostRequestsAreTheHubsQueries) {
    Start("msn");
    Notify(kPortalNotifyNewGame); // from the menu: no restart
    EXPECT_FALSE(hub->QueryRestartMode());
    Notify(kPortalNotifyNewGame);
    EXPECT_TRUE(hub->QueryRestartMode());
    EXPECT_FALSE(hub->QueryRestartMode());
    Notify(kPortalNotifyRestart);
    EXPECT_TRUE(hub->QueryRestartMode());
    Notify(kPortalNotifyMenu);
    EXPECT_TRUE(hub->QueryJumpToMenu());
    EXPECT_FALSE(hub->QueryJumpToMenu());
    EXPECT_TRUE(IsPortalSilenced()); // back at the menu: no game
    Notify(kPortalNotifyNewGame);    // found at the menu again
    EXPECT_FALSE(hub->QueryRestartMode());
    EXPECT_FALSE(IsPortalSilenced());
}

TEST_F(PortalTest, SystemModeNamesThePortal) {
    struct Case {
        const char* portal;
        const char* commandLine;
        const char* reads;
    } const cases[] = {
        {"msn", "game.exe -msn", "msn"},
        {"zylom", "game.exe -zylom", "zylom"},
        {"zylom", "game.exe -zylom -aol", "zylom"}, // Zylom mode never reads the AOL switch
        {"aol", "game.exe -aol", "aol"},
        {"aol", "game.exe", "pc"},
        {"none", "game.exe -aol", "pc"},
    };
    for (const Case& c : cases) {
        Start(c.portal, c.commandLine);
        Set("systemmode", "pc");
        EXPECT_EQ(hub->GetState("systemmode"), TString(c.reads)) << c.portal << " " << c.commandLine;
        Stop();
    }
}

// AOL alone sets no mode: it consumes its four keys and ignores everything else.
TEST_F(PortalTest, AolAloneConsumesItsFourKeysAndPostsNothing) {
    Start("aol", "game.exe -aol");
    TGameState::AddHandler(new TRecordingHandler("later", journal));
    for (const char* key : {"mute", "windowmessage", "loadbroadcast", "sessionready", "score", "gamemode",
                            "breaknow", "pause", "gameover"})
        Set(key, "7");
    EXPECT_EQ(journal,
              (std::vector<std::string>{"later set score=7", "later set gamemode=7", "later set breaknow=7",
                                        "later set pause=7", "later set gameover=7"}));
    EXPECT_TRUE(peer->Commands().empty());
    EXPECT_FLOAT_EQ(Volume(), kVolume); // the hub's own "mute" rule did not run either
    EXPECT_FALSE(IsPortalSilenced());
    EXPECT_FALSE(hub->QueryRestartMode());
    EXPECT_EQ(hub->GetState("systemmode"), TString("aol"));
}

// The mode text is escaped and cut to fit, so it can neither overflow the
// command nor break its markup.
TEST_F(PortalTest, GameModeTextIsEscapedAndCutToFit) {
    Start("zylom");
    const std::string longMode(300, 'm');
    std::string ampersands(100, '&');
    struct Case {
        std::string mode;
        std::string sent;
    } const cases[] = {
        {"casual", "casual"},
        {"a\"b<c>d&e", "a&quot;b&lt;c&gt;d&amp;e"},
        {"\")Restart", "&quot;)Restart"},
        {longMode, std::string(216, 'm')},
        // 43 escapes fill 215 bytes; the next would not fit whole.
        {ampersands,
         [] {
             std::string s;
             for (int i = 0; i < 43; ++i)
                 s += "&amp;";
             return s;
         }()},
        // A two-byte character is not cut in half.
        {std::string(215, 'x') + "\xC3\xA9", std::string(215, 'x')},
    };
    for (const Case& c : cases) {
        Set("gamemode", c.mode.c_str());
        std::string text;
        ASSERT_TRUE(peer->NextCommand(text)) << c.mode;
        EXPECT_EQ(text, "GameReady(\"<data><mode>" + c.sent + "</mode></data>\")");
        EXPECT_LE(text.size(), std::size_t(kPortalCommandSize - 1));
    }
}

// Notifications come from the host window's peer only, as 4-byte kinds; the
// platform hands them on once a frame as "windowmessage".
TEST_F(PortalTest, NotificationsArriveAsWindowMessages) {
    Start("msn");
    LogCapture log;
    TGameState::AddHandler(new TRecordingHandler("later", journal));
    const unsigned char shortOne[2] = {7, 0};
    const unsigned char longOne[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(peer->SendDatagram(shortOne, sizeof shortOne));
    ASSERT_TRUE(peer->SendDatagram(longOne, sizeof longOne));
    ASSERT_TRUE(peer->Notify(kPortalNotifyNewGame));
    ASSERT_TRUE(peer->Notify(kPortalNotifyMenu));
    TPlatform::GetInstance()->GetData()->DeliverHostMessages();
    EXPECT_EQ(log.Count("dropped a host message"), 2);
    EXPECT_EQ(hub->GetState("windowmessage"), TString("1"));
    EXPECT_TRUE(journal.empty()); // the portal handler consumed both
    EXPECT_TRUE(hub->QueryJumpToMenu());
    EXPECT_FALSE(hub->QueryRestartMode()); // the new game found the menu
}

// A host that has gone is logged once; the game carries on.
TEST_F(PortalTest, AHostThatHasGoneIsLoggedOnce) {
    Start("msn");
    LogCapture log;
    Notify(kPortalNotifyNewGame);
    peer->CloseHostEnd();
    Set("score", "1");
    Set("breaknow");
    TPlatform::GetInstance()->GetData()->DeliverHostMessages();
    TPlatform::GetInstance()->GetData()->DeliverHostMessages();
    Set("gamemode", "x");
    EXPECT_EQ(log.Count("takes no more messages"), 1);
    EXPECT_EQ(log.Count("hung up"), 1);
    EXPECT_TRUE(IsPortalPaused()); // the game still holds itself as the host asked
}

TEST(HostWindowTest, OnlyAConnectedSocketOpens) {
    LogCapture log;
    EXPECT_FALSE(OpenHostWindow(0));
    EXPECT_FALSE(OpenHostWindow(uint64_t(STDIN_FILENO) + 100000));
    EXPECT_FALSE(HasHostWindow());
    EXPECT_EQ(log.Count("ERROR: the host window"), 2);
    EXPECT_FALSE(PostHostMessage(1, 2)); // quietly: there is no host
    EXPECT_EQ(log.Lines().size(), 2u);
}

} // namespace
