/*
 * Drives the mini-game base class through a probe subclass whose answers the test sets, and checks
 * what the base does with them on a fake clock. Each test opens the probe from Lua inside a level
 * modal; those that need the game's timer play the opening with Begin, flip solvedNow or
 * updateResult, and move time on with Step. The probe counts the base's calls and hands several of
 * them on, so the real success sequence, effects and completion still run.
 */
#include "engine/platform/platformevent.h"
#include "game/minigames/minigame.h"
#include "game/scene/otherobjects.h"
#include "game/scene/sceneobject.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;

// A mini-game whose puzzle is solved when the test says so; it notes the
// base's calls into it.
class ProbeMiniGame : public hxCMiniGame {
    ZB_WINDOW_CLASS(ProbeMiniGame, CGameWindow)

public:
    bool IsSolved() override {
        ++solvedAsks;
        return solvedNow;
    }
    // Does not call the base, so the request flag has to be cleared here, after the load.
    void RebuildScene() override {
        LoadScene(false, false, false);
        rebuildRequested = false;
    }
    void OnSolved() override {
        ++onSolvedCalls;
        hxCMiniGame::OnSolved();
    }
    void CompleteLevel() override {
        ++completions;
        hxCMiniGame::CompleteLevel();
    }
    // The base reads the answer as whether to go on: after one false no later tick reaches the
    // probe.
    bool UpdateGame() override {
        ++updates;
        return updateResult;
    }
    void PlaySolvedEffectStep() override {
        ++steps;
        hxCMiniGame::PlaySolvedEffectStep();
    }
    void WriteNextLevelProgress(const ZB50::TString& level) override { progress.push_back(level.c_str()); }

    bool solvedNow = false;
    bool updateResult = true;
    int solvedAsks = 0, onSolvedCalls = 0, completions = 0, updates = 0, steps = 0;
    std::vector<std::string> progress;
};

class MiniGameBaseTest : public minigametest::MiniGameTest {
protected:
    // The base sets up the manager, so it runs first; the class must be registered before Open,
    // whose Lua names it.
    void SetUp() override {
        MiniGameTest::SetUp();
        RegisterWindowClass<ProbeMiniGame>(*manager, "ProbeMiniGame");
        mkscene::Scene scene;
        scene.width = 200;
        scene.height = 120;
        // Layer positions are top left corners while an object's home is its centre: PCK-a at 10
        // and 8 wide has its home at 10 + 8 / 2 = 14. The REQ- layer loads as an
        // hxCRequiredObject, which the reset test relies on.
        scene.layers = {Box("Background", 0, 0, 200, 120, 30), Box("PCK-a", 10, 10, 8, 8),
                        Box("PCK-b", 40, 10, 8, 8), Box("REQ-c", 70, 10, 8, 8), Box("PCK-d", 100, 10, 8, 8)};
        WriteScene(scene);
    }

    // The keys go as they are into the window's Lua table, so several are separated by commas. A
    // failed open is reported here but still returns null, because ASSERT cannot be used in a
    // function with a result; callers assert again.
    ProbeMiniGame* Open(const std::string& keys = "") {
        ProbeMiniGame* game = OpenGame<ProbeMiniGame>("ProbeMiniGame", keys);
        EXPECT_NE(game, nullptr) << keys;
        return game;
    }
    hxCPickableObject* Object(ProbeMiniGame* game, const char* name) {
        hxCPickableObject* object = game->objects->objectFindByName(name);
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    // Cuts the fractions off as EffectPoints does, so the two can be compared for equality.
    static Point Centre(hxCPickableObject* object) {
        return Point(int32_t(object->homePos.x), int32_t(object->homePos.y));
    }
};

TEST_F(MiniGameBaseTest, TheSceneLoadsWithPiecesAtHome) {
    test::LogCapture log;
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(game->objects->objects.size(), 5u);
    hxCPickableObject* a = Object(game, "PCK-a");
    EXPECT_FLOAT_EQ(a->homePos.x, 14.0f);
    EXPECT_FLOAT_EQ(a->posGet().x, 14.0f);
    EXPECT_TRUE(game->effectLayer != nullptr);
    EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();
}

TEST_F(MiniGameBaseTest, TolerancesComeFromTheStyleAndBothBoundsAreInclusive) {
    // A key left out or set to 0 gives 40, and each axis has its own key: xTolerance = 15 leaves y
    // at 40.
    struct Case {
        const char* keys;
        int32_t x, y;
    } const cases[] = {
        {"", 40, 40},
        {"xTolerance = 0, yTolerance = 0", 40, 40},
        {"xTolerance = 15", 15, 40},
        {"yTolerance = 7", 40, 7},
        {"xTolerance = 3, yTolerance = 9", 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ProbeMiniGame* game = Open(c.keys);
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->xTolerance, c.x);
        EXPECT_EQ(game->yTolerance, c.y);
        hxCPickableObject* a = Object(game, "PCK-a");
        const hxV3d home = a->homePos;
        const float x = float(c.x), y = float(c.y);
        EXPECT_TRUE(game->IsWithinTolerance(a, home));
        // Both axes sit on their bound at once, so each is measured alone: with 40 and 40 the
        // piece is about 57 px away in a straight line and still passes, while 41 on one axis
        // fails.
        EXPECT_TRUE(game->IsWithinTolerance(a, hxV3d(home.x + x, home.y - y, 0)));
        EXPECT_TRUE(game->IsWithinTolerance(a, hxV3d(home.x - x, home.y + y, 0)));
        EXPECT_FALSE(game->IsWithinTolerance(a, hxV3d(home.x + x + 1, home.y, 0)));
        EXPECT_FALSE(game->IsWithinTolerance(a, hxV3d(home.x - x - 1, home.y, 0)));
        EXPECT_FALSE(game->IsWithinTolerance(a, hxV3d(home.x, home.y + y + 1, 0)));
        EXPECT_FALSE(game->IsWithinTolerance(nullptr, home));
        CloseGame();
    }
}

TEST_F(MiniGameBaseTest, NoDelayOneCompletesOnTheNextTickWithoutEffects) {
    // Completion needs more than 2000 ms since the solve. In 16 ms frames, 125 of them give
    // exactly 2000, which is not enough, so frame 126 completes at 2016. The value 1 skips the
    // wait; 2 behaves like a missing key.
    struct Case {
        const char* keys;
        uint32_t completedAfter; // ms from the solve, in 16 ms frames
        bool effects;
    } const cases[] = {
        {"", 2016, true},
        {"noDelay = 2", 2016, true},
        {"noDelay = 1", 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ProbeMiniGame* game = Open(c.keys);
        ASSERT_NE(game, nullptr);
        Begin();
        Step(100);
        game->solvedNow = true;
        Step(16);
        ASSERT_EQ(game->onSolvedCalls, 1);
        const uint32_t solvedAt = uint32_t(platform.now);
        while (game->completions == 0 && uint32_t(platform.now) - solvedAt < 3000)
            Step(16);
        EXPECT_EQ(uint32_t(platform.now) - solvedAt, c.completedAfter);
        EXPECT_EQ(game->completions, 1);
        EXPECT_EQ(RewardScreens(), 1);
        EXPECT_EQ(game->steps > 0, c.effects);
        EXPECT_EQ(game->onSolvedCalls, 1);
        CloseGame();
    }
}

// A kill between the solve and the next level's fade must not bring the
// puzzle back: the next level is stored on the tick that finds the solve.
TEST_F(MiniGameBaseTest, TheSolveStoresTheNextLevelAtOnce) {
    ProbeMiniGame* game = Open(minigametest::kNextLevelKey);
    ASSERT_NE(game, nullptr);
    Begin();
    Step(100);
    EXPECT_TRUE(game->progress.empty());
    game->solvedNow = true;
    Step(16);
    ASSERT_EQ(game->onSolvedCalls, 1);
    EXPECT_EQ(game->completions, 0);
    // The whole list is compared, so a second store on the same tick would fail too.
    EXPECT_EQ(game->progress, std::vector<std::string>{minigametest::kNextLevel});
    CloseGame();
}

TEST_F(MiniGameBaseTest, ASolveAtTimeZeroOrOnTheFirstTickIsKept) {
    // The fake clock starts at 0: the solve's time stamp is 0.
    ASSERT_EQ(platform.now, 0);
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    game->solvedNow = true;
    // Begin steps by 0 ms only, which keeps the clock at 0 while the solve is found.
    Begin();
    EXPECT_EQ(platform.now, 0);
    EXPECT_EQ(game->onSolvedCalls, 1);
    EXPECT_TRUE(game->SolvedGet());
    const int asks = game->solvedAsks;
    Step(2000);
    EXPECT_EQ(game->completions, 0);
    EXPECT_EQ(game->solvedAsks, asks) << "a solved puzzle is not asked again";
    Step(1);
    EXPECT_EQ(game->completions, 1);
    EXPECT_EQ(game->onSolvedCalls, 1);
    EXPECT_EQ(RewardScreens(), 1);
    // The timer has stopped: nothing runs any more.
    const int updates = game->updates;
    Step(16);
    Step(5000);
    EXPECT_EQ(game->updates, updates);
    EXPECT_EQ(game->completions, 1);
    EXPECT_EQ(RewardScreens(), 1);
}

// The delay is skipped by dating the solve 2000 ms back, so here it becomes 2000 - 2000 = 0. Were
// 0 taken for unsolved, the next tick would call OnSolved a second time.
TEST_F(MiniGameBaseTest, ANoDelaySolveAtTwoSecondsIsKept) {
    // Solved at 2000 with no delay: the solved time is 0.
    ProbeMiniGame* game = Open("noDelay = 1");
    ASSERT_NE(game, nullptr);
    Begin();
    Step(2000);
    game->solvedNow = true;
    Step(0);
    ASSERT_EQ(game->onSolvedCalls, 1);
    Step(16);
    EXPECT_EQ(game->onSolvedCalls, 1);
    EXPECT_EQ(game->completions, 1);
}

TEST_F(MiniGameBaseTest, ALevelAlreadyCompletingIsNotCompletedAgainAndTheTimerStops) {
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    Begin();
    game->solvedNow = true;
    Step(16);
    game->levelCompleting = true;
    // 130 frames are 2080 ms, past the 2000 ms after which the level would otherwise complete.
    for (int i = 0; i < 130; ++i)
        Step(16);
    EXPECT_EQ(game->completions, 0);
    EXPECT_EQ(RewardScreens(), 0);
    const int updates = game->updates;
    Step(16);
    EXPECT_EQ(game->updates, updates);
}

TEST_F(MiniGameBaseTest, UpdateGameFalseStopsEveryLaterTick) {
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    Begin();
    Step(16);
    const int updates = game->updates;
    ASSERT_GT(updates, 0);
    // The tick that gets the false still counts as one update; it is the last.
    game->updateResult = false;
    Step(16);
    EXPECT_EQ(game->updates, updates + 1);
    game->solvedNow = true;
    Step(16);
    Step(16);
    EXPECT_EQ(game->updates, updates + 1);
    EXPECT_EQ(game->onSolvedCalls, 0);
}

TEST_F(MiniGameBaseTest, OnlyPlainObjectsAreResetAndGetEffects) {
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    hxCPickableObject* a = Object(game, "PCK-a");
    hxCPickableObject* b = Object(game, "PCK-b");
    hxCPickableObject* c = Object(game, "REQ-c");
    hxCPickableObject* d = Object(game, "PCK-d");
    ASSERT_NE(dynamic_cast<hxCRequiredObject*>(c), nullptr);
    // The first object of the list is inactive: its step still plays; later
    // inactive objects are passed by.
    game->objects->objectMoveToBottom(a);
    a->active = false;
    b->active = false;
    // Both get the same changes; after the solve a is back home, unrotated and opaque again, while
    // c keeps them.
    for (hxCPickableObject* o : {a, c}) {
        o->sprite->posSet(hxV3d(300, 200, 1));
        o->rotateBy(0.5f);
        o->colourSet(hxCColour(1, 0, 0, 0.5f));
    }
    Begin();
    game->solvedNow = true;
    Step(16);
    EXPECT_FLOAT_EQ(a->posGet().x, a->homePos.x);
    EXPECT_FLOAT_EQ(a->posGet().y, a->homePos.y);
    EXPECT_EQ(a->rotation, 0.0f);
    EXPECT_EQ(a->colourGet().a, 1.0f);
    EXPECT_EQ(a->colourGet().g, 1.0f);
    // The required object keeps what was done to it.
    EXPECT_FLOAT_EQ(c->posGet().x, 300.0f);
    EXPECT_EQ(c->rotation, 0.5f);
    EXPECT_EQ(c->colourGet().g, 0.0f);

    // One step per 50 ms: a, Background, REQ-c, PCK-d; b is skipped.
    for (int i = 0; i < 20; ++i)
        Step(16);
    // Background and REQ-c use up a step each but place no effect, hence four steps and only two
    // points.
    EXPECT_EQ(game->steps, 4);
    EXPECT_FALSE(game->effectStepsRunning);
    // These are (14, 14) and (104, 14). The 320 ms of the loop are shorter than an effect's two
    // seconds, so both are still listed.
    const std::vector<Point> expected = {Centre(a), Centre(d)};
    EXPECT_EQ(minigametest::MiniGameTest::EffectPoints(*game), expected);
}

TEST_F(MiniGameBaseTest, EffectsEndTwoSecondsAfterTheirStartAndKeepTheirSign) {
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    Step(16);
    // Left of and above the screen: not wrapped to 16 bits.
    game->PlaySuccessEffect(-30, -5);
    game->PlaySuccessEffect(70000, 12);
    EXPECT_EQ(EffectPoints(*game), (std::vector<Point>{{-30, -5}, {70000, 12}}));
    hxCPickableObject* a = Object(game, "PCK-a");
    a->sprite->posSet(hxV3d(-12.7f, -3.2f, 1));
    game->PlayEffectAtObject(a);
    // Fractions are cut toward zero, so -12.7 gives -12 where rounding down would give -13.
    EXPECT_EQ(EffectPoints(*game).back(), Point(-12, -3));
    // Neither a null object nor the background adds an effect, which leaves the three placed
    // above.
    game->PlayEffectAtObject(nullptr);
    game->PlayEffectAtObject(Object(game, "Background"));
    ASSERT_EQ(game->liveEffects.size(), 3u);
    for (const auto& effect : game->liveEffects)
        EXPECT_TRUE(effect->effect->linkedInGet());

    // An effect ends at 2000 ms exactly, unlike the wait after a solve, which has to be exceeded.
    Step(1999);
    EXPECT_EQ(game->liveEffects.size(), 3u);
    Step(1);
    EXPECT_TRUE(game->liveEffects.empty());
}

TEST_F(MiniGameBaseTest, ControlHeldFollowsTheControlKeyOnly) {
    ProbeMiniGame* game = Open();
    ASSERT_NE(game, nullptr);
    const uint8_t control = static_cast<uint8_t>(kKeyControl);
    const uint8_t shift = static_cast<uint8_t>(kKeyShift);
    // The rows are one run of key events, with controlHeld carried from row to row: other keys are
    // not handled and leave it as it is, and a second release of control is still handled.
    struct Case {
        bool down;
        uint8_t key;
        bool handled;
        bool held;
    } const cases[] = {
        {true, 'a', false, false},     {true, shift, false, false}, {true, control, true, true},
        {true, 'a', false, true},      {false, shift, false, true}, {false, control, true, false},
        {false, control, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.down ? " down" : " up"));
        EXPECT_EQ(c.down ? game->OnKeyDown(c.key, 0) : game->OnKeyUp(c.key), c.handled);
        EXPECT_EQ(game->controlHeld, c.held);
    }
}

TEST_F(MiniGameBaseTest, AnEmptyPlacedSoundPlaysNothing) {
    ProbeMiniGame* game = Open("placedSFX = ''");
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->placedSound.IsEmpty());
    // Counted after the level has opened, so sounds from loading do not enter the comparison.
    const size_t before = hxAudioManagerGet()->recordCountGet();
    game->PlayPlacedSound();
    EXPECT_EQ(hxAudioManagerGet()->recordCountGet(), before);
}

} // namespace
