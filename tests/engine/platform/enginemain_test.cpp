#include "engine/graphics/renderer.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/sound/soundmanager.h"
#include "engine/telemetry/gamestate.h"
#include "port/net/loopbackserver.h"
#include "port/os/dynlib.h"
#include "port/os/singleinstance.h"
#include "tests/support/otheruser.h"
#include "tests/support/platformtestutil.h"

#include <SDL_events.h>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace ZB50;

namespace {

using test::LogCapture;

TEST(DispatchPlatformEventTest, MissingCallbackOrPlatformDeliversNothing) {
    LogCapture log;
    TPlatformEvent event;
    EXPECT_FALSE(DispatchPlatformEvent({}, event));
    EXPECT_NE(log.Text().find("No event function registered! ERROR! Abort!"), std::string::npos);

    bool called = false;
    const TGameEventFn callback = [&](const TPlatformEvent&) { return called = true; };
    EXPECT_FALSE(DispatchPlatformEvent(callback, event)); // no platform yet
    EXPECT_FALSE(called);

    ClearSettings();
    new TPlatform(new TPlatformData(nullptr, "", 0, true));
    EXPECT_TRUE(DispatchPlatformEvent(callback, event));
    EXPECT_TRUE(called);
    ReleasePlatform();
}

TEST(CallGameInitTest, ForwardsTheCommandLineAndTheAnswer) {
    std::string seen;
    EXPECT_TRUE(CallGameInit("-x", [&](const char* line) {
        seen = line;
        return true;
    }));
    EXPECT_EQ(seen, "-x");
    EXPECT_FALSE(CallGameInit("", [](const char*) { return false; }));
    EXPECT_FALSE(CallGameInit("", {}));
}

TEST(CallGameUpdateTest, SoundCallbacksRunOnEverySecondFrame) {
    TSoundManagerOptions options;
    options.output = TSoundOutput::kManual;
    options.startThread = false;
    TSoundManager sound(options);
    int updates = 0;
    const TGameUpdateFn update = [&](float) { ++updates; };

    sound.QueueCallback({});
    CallGameUpdate(update, 0.016f);
    const std::size_t afterFirst = sound.GetQueuedCallbackCount();
    CallGameUpdate(update, 0.016f);
    EXPECT_EQ(sound.GetQueuedCallbackCount(), 0u); // one of two frames dispatched
    sound.QueueCallback({});
    CallGameUpdate(update, 0.016f); // the same turn as the first frame
    EXPECT_EQ(sound.GetQueuedCallbackCount(), afterFirst);
    CallGameUpdate(update, 0.016f);
    EXPECT_EQ(sound.GetQueuedCallbackCount(), 0u);
    EXPECT_EQ(updates, 4);
}

TEST(RunTestHookTest, TheHookBesideTheProgramGetsTheCommandLine) {
    RunTestHook("--multiple options=a=1");
    const char* seen = std::getenv("ZB_TEST_HOOK_SEEN");
    ASSERT_NE(seen, nullptr);
    EXPECT_STREQ(seen, "--multiple options=a=1");
}

// A run's working folder and user data folder, both temporary.
class EngineRunFolders {
public:
    EngineRunFolders() {
        std::filesystem::current_path(mHome.Path());
        if (const char* old = std::getenv("XDG_DATA_HOME")) mOldData = old;
        setenv("XDG_DATA_HOME", mHome.Str().c_str(), 1);
    }
    ~EngineRunFolders() {
        if (mOldData)
            setenv("XDG_DATA_HOME", mOldData->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

private:
    test::TempDir mHome;
    test::CurrentDirGuard mFolder;
    std::optional<std::string> mOldData;
};

// A start the game refuses still shuts down in order, and the game's shutdown
// already sees the framework shutting down.
TEST(EngineMainTest, TheGamesShutdownSeesTheShutdownSetting) {
    EngineRunFolders folders;

    EngineStartParams params;
    params.commandLine = "--multiple";
    params.init = [](const char*) { return false; };
    std::string shutdownSetting = "unset";
    std::string gfxnull;
    params.shutdown = [&] {
        shutdownSetting = GetSetting("shutdown").c_str();
        gfxnull = TRenderer::GetInstance()->GetInfo("gfxnull").c_str();
    };
    EXPECT_EQ(EngineMain(params), kExitInitFailed);
    SetLogDirectory(nullptr); // the run's log lies in the folder about to go
    EXPECT_EQ(shutdownSetting, "1");
    EXPECT_EQ(gfxnull, "1");
    EXPECT_EQ(TPlatform::GetInstance(), nullptr);
}

// A program that ends its process when EngineMain returns gets back from it
// with the game's shutdown done (its preferences saved) and the game-state
// hub's handlers gone (their metrics written), but the platform left for the
// system to free.
TEST(EngineMainTest, EndingTheProcessAfterSkipsOnlyTheTeardown) {
    struct Handler : TGameStateHandler {
        bool* destroyed;
        explicit Handler(bool* flag) : destroyed(flag) {}
        ~Handler() override { *destroyed = true; }
        bool OnSetState(const char*, const char*) override { return false; }
    };
    EngineRunFolders folders;

    bool handlerDestroyed = false;
    bool shutdownRan = false;
    bool handlerAliveAtShutdown = false;
    EngineStartParams params;
    params.commandLine = "--multiple";
    params.endProcessAfter = true;
    params.init = [&](const char*) {
        TGameState::AddHandler(new Handler(&handlerDestroyed));
        return false;
    };
    params.shutdown = [&] {
        shutdownRan = true;
        handlerAliveAtShutdown = !handlerDestroyed;
    };
    EXPECT_EQ(EngineMain(params), kExitInitFailed);
    EXPECT_TRUE(shutdownRan);
    EXPECT_TRUE(handlerAliveAtShutdown);
    EXPECT_TRUE(handlerDestroyed);
    EXPECT_NE(TPlatform::GetInstance(), nullptr);

    // A test process goes on: the teardown the system would have done.
    ReleasePlatform();
    SetLogDirectory(nullptr);
}

// The exit telemetry's transfers may run to their time-outs: the window
// leaves the screen before the first one starts, whether the program ends
// its process after EngineMain or tears everything down.
TEST(EngineMainTest, TheWindowIsHiddenBeforeTheExitTelemetryGoesOut) {
    port::net::LoopbackServer server;
    ASSERT_TRUE(server.IsListening());
    // The requests the server had read when the window was hidden.
    struct HideWatch {
        port::net::LoopbackServer* server;
        std::optional<std::size_t> requestsAtHide;
        static int Seen(void* data, SDL_Event* event) {
            auto* watch = static_cast<HideWatch*>(data);
            if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_HIDDEN &&
                !watch->requestsAtHide)
                watch->requestsAtHide = watch->server->Requests().size();
            return 1;
        }
    };
    const std::string commandLine = "--multiple options=postmetrics=1&site=" + server.HostAndPort();
    for (const bool endProcessAfter : {true, false}) {
        SCOPED_TRACE(endProcessAfter ? "process ended after" : "torn down");
        EngineRunFolders folders;
        HideWatch watch{&server, std::nullopt};
        const std::size_t requestsBefore = server.Requests().size();
        EngineStartParams params;
        params.commandLine = commandLine.c_str();
        params.endProcessAfter = endProcessAfter;
        params.init = [&](const char*) {
            TPlatform* platform = TPlatform::GetInstance();
            if (!platform->InitDisplay(320, 240, false, false, 0)) return false;
            SDL_AddEventWatch(&HideWatch::Seen, &watch);
            platform->Quit(0);
            return true;
        };
        EXPECT_EQ(EngineMain(params), 0);
        SDL_DelEventWatch(&HideWatch::Seen, &watch);
        if (endProcessAfter) ReleasePlatform(); // what the system would have done
        SetLogDirectory(nullptr);
        EXPECT_EQ(watch.requestsAtHide, std::optional<std::size_t>(requestsBefore));
        EXPECT_GT(server.Requests().size(), requestsBefore); // it went out
    }
}

// A second start by the same user on the same data folder brings the running
// game's window to the front and ends with 0, saying so, whether or not
// either start had $XDG_RUNTIME_DIR; one that gets no answer from the
// running game waits a second for its lock and says that no window came
// forward. A start that finds only another user's game runs a
// game of its own. So it goes too while another user holds all they can (the
// old abstract name, and the runtime folder the player's variable points at,
// with the lock and socket names in it): they neither stop the start nor hear
// it. The lock is the store's, whatever the program file is called. A lock
// folder left open to others is made private again and serves; one that
// cannot be (a link) is named on the terminal and in the log, and a second
// start is still refused though it cannot raise the first.
TEST(EngineMainTest, ASecondStartByTheSameUserRaisesTheFirstAndEnds) {
    const char* const warning = "is a link, so a second start cannot bring this game to the front";
    const char* const raised =
        "The game is already running for this user: its window was brought to the front";
    const char* const unanswered =
        "A game of this user holds the data folder but did not answer within a second: no window was brought";
    enum class Around {
        kQuiet,
        kNoRuntimeFolder,
        kHolderUnreachable,
        kHostileNeighbour,
        kFolderOpenToOthers,
        kFolderALink
    };
    struct Case {
        const char* what;
        unsigned runningFor; // the user whose game holds the lock
        Around around;
        bool starts;
    };
    const unsigned me = port::os::CurrentUserId();
    const Case cases[] = {
        {"the same user's game runs", me, Around::kQuiet, false},
        {"the same user's game runs, this start has no runtime folder", me, Around::kNoRuntimeFolder, false},
        {"the same user's game runs and cannot be reached", me, Around::kHolderUnreachable, false},
        {"another user's game runs", me + 1, Around::kQuiet, true},
        {"the same user's game runs, a neighbour holds all", me, Around::kHostileNeighbour, false},
        {"another user's game runs, a neighbour holds all", me + 1, Around::kHostileNeighbour, true},
        {"the same user's game runs, its lock folder open to others", me, Around::kFolderOpenToOthers, false},
        {"the same user's game runs, its lock folder a link", me, Around::kFolderALink, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.around == Around::kHostileNeighbour && !test::OtherUser::CanRun()) continue;
        EngineRunFolders folders;
        const std::filesystem::path here = std::filesystem::current_path();
        const std::filesystem::path data =
            UserDataFolderFor("", false, GetSetting("gamename", kDefaultGameName), TString()).c_str();
        const std::filesystem::path lockFolder = data / port::os::kInstanceFolderName;
        // Named as the game names it, yet by no program file: a copy under
        // any name meets it.
        const std::string lockName = port::os::InstanceNameForStore(data.string());
        const std::string stem = port::os::InstanceSocketName(lockName, port::os::CurrentUserId());
        std::filesystem::path runtime = here / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms(0700));
        test::OtherUser neighbour;
        if (c.around == Around::kHostileNeighbour) {
            std::filesystem::create_directories(here / "shared");
            std::filesystem::permissions(here / "shared", std::filesystem::perms(01777));
            runtime = here / "shared" / "theirs";
            test::OtherUser::Holdings holdings;
            holdings.folders = {runtime.string()};
            holdings.lockedFiles = {(runtime / (stem + ".lock")).string()};
            holdings.sockets = {(runtime / (stem + ".socket")).string()};
            holdings.abstractNames = {stem};
            ASSERT_TRUE(neighbour.Start(holdings)) << neighbour.Failure();
        }
        if (c.around == Around::kFolderOpenToOthers) {
            std::filesystem::create_directories(lockFolder);
            std::filesystem::permissions(lockFolder, std::filesystem::perms(0755));
        }
        if (c.around == Around::kFolderALink) {
            std::filesystem::create_directories(here / "elsewhere");
            std::filesystem::create_directory_symlink(here / "elsewhere", lockFolder);
        }

        port::os::SingleInstance running;
        {
            // The running game was started from a session with a runtime folder.
            test::ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", (here / "run").c_str());
            ASSERT_TRUE(running.Acquire(data, lockName, c.runningFor));
        }
        if (c.around == Around::kHolderUnreachable) std::filesystem::remove(lockFolder / (stem + ".socket"));
        test::ScopedEnv runtimeVariable("XDG_RUNTIME_DIR",
                                        c.around == Around::kNoRuntimeFolder ? nullptr : runtime.c_str());
        LogCapture log;
        bool initCalled = false;
        EngineStartParams params;
        params.commandLine = "";
        params.init = [&](const char*) {
            initCalled = true;
            return false;
        };
        EXPECT_EQ(EngineMain(params), c.starts ? kExitInitFailed : 0);
        SetLogDirectory(nullptr);
        EXPECT_EQ(initCalled, c.starts);
        const bool unreachable = c.around == Around::kHolderUnreachable || c.around == Around::kFolderALink;
        const bool reachable = !c.starts && !unreachable;
        EXPECT_EQ(running.TakeRaiseRequest(), reachable);
        EXPECT_EQ(log.Count(raised), reachable ? 1 : 0) << log.Text();
        EXPECT_EQ(log.Count(unanswered), unreachable ? 1 : 0) << log.Text();
        EXPECT_EQ(log.Count(warning), c.around == Around::kFolderALink ? 1 : 0) << log.Text();
        if (c.around == Around::kFolderOpenToOthers) {
            EXPECT_EQ(std::filesystem::status(lockFolder).permissions(), std::filesystem::perms(0700));
        }
        EXPECT_EQ(TPlatform::GetInstance(), nullptr);
        if (c.around == Around::kHostileNeighbour) {
            EXPECT_EQ(neighbour.Finish(), 0);
        }
    }
}

TEST(RandSeedTest, ProductModuloInUnsigned32BitArithmetic) {
    EXPECT_EQ(RandSeedFor(0), 0u);
    EXPECT_EQ(RandSeedFor(1000), 8627000u % 104729u);
    // The product wraps at 2^32 before the remainder is taken.
    EXPECT_EQ(RandSeedFor(0x80000000u), uint32_t(0x80000000u * 8627u) % 104729u);
}

} // namespace
