/*
 * Turns picture tiles by clicks until they stand upright and checks the turning, the scramble and
 * the solve. A test writes a row of tiles, opens the game with its script keys, ends the opening
 * and then clicks tiles by their centres. A click starts a turn that plays over many timer ticks,
 * and clicks made meanwhile go into a queue, so the tests step the clock until turn and queue have
 * run out before they read angles. Angles are compared as whole steps because float sums are not
 * exact. The game is opened through a wrapper that notes which levels it stores.
 */
#include "game/minigames/tilerotatechain.h"
#include "helix/hxisprite.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/game/minigames/recthitsprites.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;
using NotingTiles = minigametest::StoreNoting<hxCTileRotateChain>;

// Half of pi: a quarter turn in radians, the unit of the tiles' rotations.
constexpr float kQuarterRad = 1.5707964f;

class TileRotateChainTest : public minigametest::MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        // Registers the noting wrapper under the game's script name, so that scripts create it and
        // the tests can read its list of stored levels.
        RegisterWindowClass<NotingTiles>(*manager, "GridRotateChain");
    }

    // A background and square tiles 40 px wide in a row, "PCK-t1" at 100,
    // then one every 100 px; extra layers go on top.
    void WriteTiles(int count, const std::vector<mkscene::Layer>& over = {}) {
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30)};
        // Tile 2 covers 200 to 240, which leaves 60 px free before tile 3.
        for (int n = 1; n <= count; ++n)
            scene.layers.push_back(Box("PCK-t" + std::to_string(n), n * 100, 100, 40, 40));
        scene.layers.insert(scene.layers.end(), over.begin(), over.end());
        WriteScene(scene);
    }

    NotingTiles* Open(const std::string& keys = "") {
        // With no keys the text ends in a comma, which a Lua table allows.
        NotingTiles* game = OpenGame<NotingTiles>("GridRotateChain", "placedSFX = 'placed.ogg', " + keys);
        EXPECT_NE(game, nullptr) << keys;
        return game;
    }

    hxCPickableObject* Tile(hxCTileRotateChain* game, int n) {
        hxCPickableObject* tile =
            game->objects->objectFindByName(hxStr(("PCK-t" + std::to_string(n)).c_str()));
        // The failure is recorded here, but null is still returned, so a test that goes on to use
        // the tile should check it first.
        EXPECT_NE(tile, nullptr) << n;
        return tile;
    }

    // The corner at n * 100 plus half of 40 px: tile 2 has its centre at (220, 120).
    static hxPoint Centre(int n) { return hxPoint(n * 100 + 20, 120); }

    // Ticks of the game's 30 ms timer until the running turn is over.
    int Turn(hxCTileRotateChain* game) {
        // The number of ticks is the length of the turn, and the limit keeps a turn that never
        // ends from hanging the test.
        int ticks = 0;
        while (game->TurnRunningGet() && ticks < 1000) {
            Step(hxCTileRotateChain::kTickMs);
            ++ticks;
        }
        return ticks;
    }

    // Whole steps of the angle in a rotation, in [0, stepsPerTurn).
    static int StepsOf(float rotation, float angle, int stepsPerTurn) {
        // Rounding takes up the float error. The remainder of a negative number is negative in
        // C++, hence the second one: one quarter back is -1, then -1 + 4 = 3, the same place as
        // three forward.
        const int k = int(std::lround(rotation / angle));
        return ((k % stepsPerTurn) + stepsPerTurn) % stepsPerTurn;
    }

    // The opening, then clicks tested by the tiles' rectangles.
    void Play(hxCTileRotateChain* game) {
        // The swap comes after the opening, so it finds the sprites that the game will test the
        // clicks against.
        Begin();
        minigametest::UseRectHits(*game);
    }
};

TEST_F(TileRotateChainTest, EveryTileClickedBackUprightEitherWaySolvesAndAsksForOneRewardScreen) {
    WriteTiles(3);
    EngineRandom().Seed(7);
    NotingTiles* game = Open(minigametest::kNextLevelKey);
    ASSERT_NE(game, nullptr);
    Play(game);
    EXPECT_FLOAT_EQ(game->angle, kQuarterRad);
    EXPECT_EQ(game->steps, 30);
    const std::vector<std::string> next = {minigametest::kNextLevel};

    for (int n = 1; n <= 3; ++n) {
        hxCPickableObject* tile = Tile(game, n);
        ASSERT_NE(tile, nullptr);
        // The number of quarters the scramble turned this tile forward, from 1 to 3.
        const int k = StepsOf(tile->rotation, kQuarterRad, 4);
        ASSERT_NE(k, 0) << "every tile starts turned";
        EXPECT_NEAR(tile->rotation, float(k) * kQuarterRad, 1e-5f) << n;
        // Tiles 1 and 3 go forward, tile 2 back with Control.
        const bool back = n == 2;
        game->controlHeld = back;
        // A tile one quarter round needs three clicks forward or one back.
        const int clicks = back ? k : 4 - k;
        for (int c = 0; c < clicks; ++c) {
            EXPECT_FALSE(game->SolvedGet());
            EXPECT_TRUE(game->mouseDownHandle(Centre(n)));
            EXPECT_EQ(game->turningTile, tile);
            // The click whose turn leaves every tile upright is stored as it
            // is made, before its turn plays; none before it.
            const bool winning = n == 3 && c == clicks - 1;
            // Only the last click on the third tile completes the puzzle, so until then the list
            // of stored levels must be empty.
            EXPECT_EQ(game->stored, winning ? next : std::vector<std::string>()) << n << " click " << c;
            EXPECT_EQ(Turn(game), 30) << "a quarter turn over 30 ticks of 30 ms";
        }
        game->controlHeld = false;
        // Tiles 1 and 3 come round by a full turn, about 6.28, so the game has to bring the
        // rotation back to near zero for this to hold.
        EXPECT_LT(std::fabs(tile->rotation), hxCTileRotateChain::kRightTolerance) << n;
    }
    // The solve is found on a tick and not by the click, hence one more.
    Step(hxCTileRotateChain::kTickMs);
    ASSERT_TRUE(game->SolvedGet());
    const uint32_t solvedAt = game->solvedTime;
    while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
        Step(hxCTileRotateChain::kTickMs);
    EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
    // The screen must come on the first tick past 2000 ms. Ticks of 30 ms miss 2000 itself: 67 of
    // them make 2010.
    EXPECT_LE(uint32_t(platform.now) - solvedAt, 2000u + hxCTileRotateChain::kTickMs);
    Step(500);
    EXPECT_EQ(RewardScreens(), 1);
    // The level may be stored more than once, as long as it is the same one each time.
    for (const std::string& level : game->stored)
        EXPECT_EQ(level, minigametest::kNextLevel);
    // The clicks stop with the level.
    EXPECT_FALSE(game->mouseDownHandle(Centre(1)));
}

// Clicks made while a tile turns (on another tile, or on the same one again)
// wait for it and are played after it in their order, none dropped.
TEST_F(TileRotateChainTest, ClicksDuringATurnWaitAndArePlayedAfterIt) {
    WriteTiles(2);
    hxCTileRotateChain* game = Open();
    ASSERT_NE(game, nullptr);
    Play(game);
    hxCPickableObject* one = Tile(game, 1);
    hxCPickableObject* two = Tile(game, 2);
    const float oneAt = one->rotation, twoAt = two->rotation;
    EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
    Step(hxCTileRotateChain::kTickMs);
    EXPECT_TRUE(game->mouseDownHandle(Centre(2)));
    game->controlHeld = true;
    EXPECT_TRUE(game->mouseDownHandle(Centre(2)));
    // Control is let go before the waiting turns play. Tile 2 ends where it began only if the
    // direction was taken at the click.
    game->controlHeld = false;
    EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
    EXPECT_EQ(game->turningTile, one);
    // One of the 30 ticks has been played.
    EXPECT_EQ(game->remainingSteps, 29);
    EXPECT_FLOAT_EQ(two->rotation, twoAt) << "the waiting turns wait";
    // The tile of each turn, noted on its first tick.
    std::vector<hxCPickableObject*> turned{game->turningTile};
    int ticks = 0;
    while ((game->TurnRunningGet() || !game->queuedTurns.empty()) && ticks < 1000) {
        Step(hxCTileRotateChain::kTickMs);
        ++ticks;
        // The remaining count is one below the full count just once in a turn, after its first
        // tick, so each turn is noted a single time.
        if (game->remainingSteps == game->steps - 1) turned.push_back(game->turningTile);
    }
    // Four turns of 30 ticks less the one already played: 119, which leaves no idle tick between
    // turns.
    EXPECT_EQ(ticks, 4 * 30 - 1) << "four whole turns, one after the other";
    EXPECT_EQ(turned, (std::vector<hxCPickableObject*>{one, two, two, one}));
    // Tile 2 forward and back: where it was; tile 1 two steps on.
    EXPECT_EQ(StepsOf(two->rotation - twoAt, kQuarterRad, 4), 0);
    EXPECT_EQ(StepsOf(one->rotation - oneAt, kQuarterRad, 4), 2);
    // A click on no tile is not taken.
    EXPECT_FALSE(game->mouseDownHandle(hxPoint(600, 600)));
    EXPECT_FALSE(game->TurnRunningGet());
}

// A winning click made while other turns still run is stored as it is
// made; a click after it turns nothing.
TEST_F(TileRotateChainTest, AWaitingWinningClickIsStoredAsItIsMade) {
    WriteTiles(2);
    EngineRandom().Seed(7);
    NotingTiles* game = Open(minigametest::kNextLevelKey);
    ASSERT_NE(game, nullptr);
    Play(game);
    // Each tile is one to three quarters round, so there are two to six clicks, all made with
    // Control.
    const int k1 = StepsOf(Tile(game, 1)->rotation, kQuarterRad, 4);
    const int k2 = StepsOf(Tile(game, 2)->rotation, kQuarterRad, 4);
    // Every click at once, each tile's way back: all but the first wait.
    std::vector<int> clicks(size_t(k1), 1);
    // If tile 1 is two quarters round and tile 2 one, the list is 1, 1, 2.
    clicks.insert(clicks.end(), size_t(k2), 2);
    ASSERT_GE(clicks.size(), 2u);
    game->controlHeld = true;
    for (size_t c = 0; c < clicks.size(); ++c) {
        // Checked ahead of each click, the last one included, so nothing may be stored before the
        // winning click is made.
        EXPECT_TRUE(game->stored.empty()) << "click " << c;
        EXPECT_TRUE(game->mouseDownHandle(Centre(clicks[c])));
    }
    game->controlHeld = false;
    // No tick has run since the first click, so the game must have worked out the outcome from the
    // waiting turns and not from the angles on show.
    EXPECT_EQ(game->stored, std::vector<std::string>{minigametest::kNextLevel});
    EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
    // The first click is already turning and is not in the queue. The extra click is taken, as the
    // line above shows, but adds nothing.
    EXPECT_EQ(game->queuedTurns.size(), clicks.size() - 1) << "a click after the winning one waits for nothing";
    int ticks = 0;
    // Six turns of 30 ticks are 180 at most, well inside the limit.
    while (!game->SolvedGet() && ticks < 1000) {
        Step(hxCTileRotateChain::kTickMs);
        ++ticks;
    }
    EXPECT_TRUE(game->SolvedGet());
    EXPECT_LT(std::fabs(Tile(game, 1)->rotation), hxCTileRotateChain::kRightTolerance);
    EXPECT_LT(std::fabs(Tile(game, 2)->rotation), hxCTileRotateChain::kRightTolerance);
}

// A double click is two clicks: the tile turns two steps.
TEST_F(TileRotateChainTest, ADoubleClickedTileTurnsTwoSteps) {
    WriteTiles(2);
    hxCTileRotateChain* game = Open();
    ASSERT_NE(game, nullptr);
    Play(game);
    hxCPickableObject* one = Tile(game, 1);
    const float was = one->rotation;
    PlayerDoubleClick(Centre(1));
    Turn(game);
    Turn(game);
    // Compared with where the tile was, since the scramble can leave it at different angles.
    EXPECT_EQ(StepsOf(one->rotation - was, kQuarterRad, 4), 2);
}

TEST_F(TileRotateChainTest, AngleAndStepsKeysSetTheStepAndTheScrambleRange) {
    // The range is the number of whole steps that stay short of a full turn. At 60 degrees six
    // steps close the circle, so five are left. At 180 degrees there is one. Zero for either key
    // means its default, and -10 wraps in 16 bits to 65536 - 10 = 65526.
    struct Case {
        const char* keys;
        float angle;
        int range;
        uint16_t steps;
    } const cases[] = {
        {"", kQuarterRad, 3, 30},
        {"angle = 0, steps = 0", kQuarterRad, 3, 30},
        {"angle = 60, steps = 5", 60 * hxCTileRotateChain::kRadiansPerDegree, 5, 5},
        {"angle = 180", 180 * hxCTileRotateChain::kRadiansPerDegree, 1, 30},
        // No whole step short of a full turn: one step still scrambles.
        {"angle = 200", 200 * hxCTileRotateChain::kRadiansPerDegree, 1, 30},
        {"angle = 400", 400 * hxCTileRotateChain::kRadiansPerDegree, 1, 30},
        {"angle = -10", 65526 * hxCTileRotateChain::kRadiansPerDegree, 1, 30},
    };
    WriteTiles(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        hxCTileRotateChain* game = Open(c.keys);
        ASSERT_NE(game, nullptr);
        Play(game);
        EXPECT_FLOAT_EQ(game->angle, c.angle);
        EXPECT_EQ(game->ScrambleRange(), c.range);
        EXPECT_EQ(game->steps, c.steps);
        for (int n = 1; n <= 3; ++n) {
            // The rotation in units of the step has to be a whole number from 1 to the range, so
            // no tile starts upright or between two steps.
            const float steps = Tile(game, n)->rotation / c.angle;
            EXPECT_NEAR(steps, std::round(steps), 1e-4f);
            EXPECT_GE(std::lround(steps), 1);
            EXPECT_LE(std::lround(steps), c.range);
        }
        EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
        // One tick for each step of the turn: with steps = 5 it is over after five.
        EXPECT_EQ(Turn(game), c.steps);
        CloseGame();
    }
}

TEST_F(TileRotateChainTest, SixtyDegreeScramblesUseEveryStepFromOneToFive) {
    // Six tiles under four seeds give 24 draws for five possible values. The seeds are fixed, so
    // the outcome does not vary between runs.
    WriteTiles(6);
    std::vector<bool> seen(6, false);
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        EngineRandom().Seed(seed);
        hxCTileRotateChain* game = Open("angle = 60");
        ASSERT_NE(game, nullptr);
        // The angles are there without any time passing, and as nothing is clicked the opening
        // need not be ended.
        Step(0);
        for (int n = 1; n <= 6; ++n)
            seen[size_t(StepsOf(Tile(game, n)->rotation, game->angle, 6))] = true;
        CloseGame();
    }
    // Zero would mean a tile left upright by the scramble.
    EXPECT_FALSE(seen[0]);
    for (int k = 1; k <= 5; ++k)
        EXPECT_TRUE(seen[size_t(k)]) << k;
}

TEST_F(TileRotateChainTest, ANeighbourTurnsTheOtherWayAndTheLastTileWrapsToTheFirst) {
    WriteTiles(3);
    hxCTileRotateChain* game = Open("neighbour = 1");
    ASSERT_NE(game, nullptr);
    Play(game);
    hxCPickableObject* first = Tile(game, 1);
    hxCPickableObject* last = Tile(game, 3);
    const float firstAt = first->rotation, lastAt = last->rotation, middleAt = Tile(game, 2)->rotation;
    // Tile 3 is the last, so its neighbour is tile 1. One click moves the two by the same quarter
    // in opposite ways and leaves tile 2 alone.
    ASSERT_TRUE(game->mouseDownHandle(Centre(3)));
    EXPECT_EQ(game->neighbourTile, first);
    Turn(game);
    EXPECT_NEAR(last->rotation, lastAt + kQuarterRad, 1e-4f);
    EXPECT_NEAR(first->rotation, firstAt - kQuarterRad, 1e-4f);
    EXPECT_FLOAT_EQ(Tile(game, 2)->rotation, middleAt);
}

TEST_F(TileRotateChainTest, ASingleLinkedTileNeverMovesAndIsSolvedAtOnce) {
    WriteTiles(1);
    hxCTileRotateChain* game = Open("neighbour = 1");
    ASSERT_NE(game, nullptr);
    Play(game);
    hxCPickableObject* tile = Tile(game, 1);
    // A lone linked tile is its own neighbour: a quarter forward and a quarter back cancel, so no
    // scramble can move it.
    EXPECT_EQ(tile->rotation, 0.0f);
    Step(hxCTileRotateChain::kTickMs);
    EXPECT_TRUE(game->SolvedGet());
    // The game is solved but still takes the click during the wait for the reward screen.
    EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
    EXPECT_EQ(game->neighbourTile, tile);
    Turn(game);
    EXPECT_NEAR(tile->rotation, 0.0f, 1e-6f);
}

TEST_F(TileRotateChainTest, ASingleUnlinkedTileStartsTurned) {
    WriteTiles(1);
    // Several seeds, so that a start out of true is not down to one lucky draw.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        EngineRandom().Seed(seed);
        hxCTileRotateChain* game = Open();
        ASSERT_NE(game, nullptr);
        Play(game);
        EXPECT_NE(StepsOf(Tile(game, 1)->rotation, kQuarterRad, 4), 0) << seed;
        EXPECT_FALSE(game->SolvedGet());
        CloseGame();
    }
}

TEST_F(TileRotateChainTest, EasyModeLocksARightTileAndTheClickGoesToTheTileBelow) {
    // "PCK-t9" lies on top of tile 1.
    WriteTiles(1, {Box("PCK-t9", 100, 100, 40, 40)});
    for (const bool easy : {true, false}) {
        SCOPED_TRACE(easy ? "easy" : "normal");
        hxCTileRotateChain* game = Open(easy ? "easy = 1" : "");
        ASSERT_NE(game, nullptr);
        Play(game);
        hxCPickableObject* below = Tile(game, 1);
        hxCPickableObject* top = Tile(game, 9);
        // Turning by minus its own rotation puts the top tile upright, which in easy mode is what
        // locks it.
        top->rotateBy(-top->rotation);
        ASSERT_TRUE(game->mouseDownHandle(Centre(1)));
        // Both tiles fill the same square. With the top one locked the click falls through to tile
        // 1, and in the normal game the top tile turns away from upright.
        EXPECT_EQ(game->turningTile, easy ? below : top);
        Turn(game);
        CloseGame();
    }
}

TEST_F(TileRotateChainTest, EasyModeSparklesATileThatComesRight) {
    WriteTiles(2);
    hxCTileRotateChain* game = Open("easy = 1");
    ASSERT_NE(game, nullptr);
    Play(game);
    hxCPickableObject* tile = Tile(game, 1);
    // One quarter short of upright.
    tile->rotateBy(-tile->rotation - kQuarterRad);
    ASSERT_TRUE(game->mouseDownHandle(Centre(1)));
    Turn(game);
    ASSERT_LT(std::fabs(tile->rotation), hxCTileRotateChain::kRightTolerance);
    // One effect, at the centre of the tile.
    EXPECT_EQ(EffectPoints(*game), (std::vector<Point>{{120, 120}}));
    // Now locked: the click finds no tile.
    EXPECT_FALSE(game->mouseDownHandle(Centre(1)));
}

TEST_F(TileRotateChainTest, ABlockingLayerSwallowsTheClickButBackgroundAndIgnoreMaskDoNot) {
    struct Case {
        const char* layer;
        bool turns;
    } const cases[] = {{"frame", false}, {"ignoreMASK", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        // The layer covers 90 to 150 both ways, the whole first tile with 10 px to spare.
        WriteTiles(2, {Box(c.layer, 90, 90, 60, 60)});
        hxCTileRotateChain* game = Open();
        ASSERT_NE(game, nullptr);
        Play(game);
        // The click counts as taken in both cases, so only the running turn tells whether it
        // reached the tile.
        EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
        EXPECT_EQ(game->TurnRunningGet(), c.turns);
        Turn(game);
        CloseGame();
    }
    // The background under every tile never blocks.
    mkscene::Scene scene;
    // The usual background is 64 x 48 and ends short of the tiles. This one is 400 x 300 and does
    // lie under the clicked point.
    scene.layers = {Box("Background", 0, 0, 400, 300, 30), Box("PCK-t1", 100, 100, 40, 40)};
    WriteScene(scene);
    hxCTileRotateChain* game = Open();
    ASSERT_NE(game, nullptr);
    Play(game);
    EXPECT_TRUE(game->mouseDownHandle(Centre(1)));
    EXPECT_TRUE(game->TurnRunningGet());
}

TEST_F(TileRotateChainTest, ATileJustUnderOneDegreeCountsAsRight) {
    WriteTiles(2);
    hxCTileRotateChain* game = Open();
    ASSERT_NE(game, nullptr);
    Play(game);
    hxCPickableObject* one = Tile(game, 1);
    hxCPickableObject* two = Tile(game, 2);
    // One degree is about 0.01745 radians, so 0.0174 is just inside the limit and 0.01746 just
    // outside it, on either side of upright.
    struct Case {
        float rotation;
        bool right;
    } const cases[] = {{0.0174f, true}, {-0.0174f, true}, {0.01746f, false}, {-0.01746f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        // Tile 1 is put upright in each round, so the result hangs on tile 2 alone.
        one->rotateBy(-one->rotation);
        two->rotateBy(c.rotation - two->rotation);
        // The call gives a tile that is off its angle, or null when there is none.
        EXPECT_EQ(game->AnyTileOffAngle(), c.right ? nullptr : two);
        EXPECT_EQ(game->IsSolved(), c.right);
    }
}

TEST_F(TileRotateChainTest, ARebuildDuringATurnKeepsTurningTheNewTile) {
    WriteTiles(2);
    hxCTileRotateChain* game = Open();
    ASSERT_NE(game, nullptr);
    Play(game);
    const float at = Tile(game, 1)->rotation;
    // Only one of the 30 ticks is played before the rebuild, so most of the turn still lies ahead.
    ASSERT_TRUE(game->mouseDownHandle(Centre(1)));
    Step(hxCTileRotateChain::kTickMs);
    // As after a device reset: outside a frame.
    game->rebuildRequested = true;
    game->RebuildScene();
    EXPECT_FALSE(game->rebuildRequested);
    minigametest::UseRectHits(*game);
    // Found by name after the rebuild, so the next check shows that the running turn has moved
    // over to this object.
    hxCPickableObject* tile = Tile(game, 1);
    EXPECT_EQ(game->turningTile, tile);
    Turn(game);
    // The part turned before the rebuild and the part after it must add up to one quarter, with
    // nothing lost or played twice.
    EXPECT_NEAR(tile->rotation, at + kQuarterRad, 1e-4f);
}

} // namespace
