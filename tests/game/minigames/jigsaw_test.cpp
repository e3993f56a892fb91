/*
 * Plays the jigsaw as a player would, by picking up pieces, moving, turning and dropping them, and
 * checks where they end, what is shown and when the puzzle counts as solved. WritePieces writes
 * the scene, Open creates the game from its keys, and Begin comes before play. A piece may have a
 * start layer that stands in for it: the piece then waits hidden, and a click on the start layer
 * puts the real piece in the player's hand. A waiting piece has found set just like a placed one,
 * so the tests read found together with visibility.
 */
#include "engine/graphics/sprite.h"
#include "engine/platform/platformevent.h"
#include "game/minigames/jigsaw.h"
#include "game/scene/otherobjects.h"
#include "game/scene/sceneobject.h"
#include "helix/hxisprite.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/game/minigames/recthitsprites.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;

constexpr float kQuarter = hxCJigsaw::kQuarterTurn;

// The jigsaw, counting its placed sounds.
class CountingJigsaw : public hxCJigsaw {
    ZB_WINDOW_CLASS(CountingJigsaw, hxCJigsaw)

public:
    void PlacedSoundPlay() override {
        ++sounds;
        hxCJigsaw::PlacedSoundPlay();
    }
    int sounds = 0;
};

class JigsawTest : public minigametest::MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        // Registered under the name Open passes to OpenGame, so the game is created as the
        // counting class. It follows the base SetUp because it dereferences manager.
        RegisterWindowClass<CountingJigsaw>(*manager, "CountingJigsaw");
    }

    // Three pieces with homes at (110, 110), (310, 110) and (510, 110); with
    // start layers, the first two wait at (110, 610) and (310, 610).
    void WritePieces(bool withStart, int pieces = 3) {
        // A box 20 pixels wide at 100 has its centre at 110, which gives the homes above. The
        // third piece never gets a start layer, so a scene with start layers can still hold a
        // loose piece.
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30)};
        for (int n = 1; n <= pieces; ++n) {
            const std::string name = "PCK-p" + std::to_string(n);
            // 60 * n gives 60, 120 and 180; it fits uint8_t up to n = 4, and a fifth piece would
            // wrap to 44.
            scene.layers.push_back(Box(name, 100 + 200 * (n - 1), 100, 20, 20, uint8_t(60 * n)));
            if (withStart && n <= 2)
                scene.layers.push_back(Box(name + "-start", 100 + 200 * (n - 1), 600, 20, 20));
        }
        WriteScene(scene);
    }

    // Passing other keys replaces the whole default string, so a test that gives only "rotatable =
    // 1" has no stack area set. A null game is reported here but still returned, hence the ASSERT
    // in the callers.
    CountingJigsaw*
    Open(const std::string& keys = "stackOriginX = 600, stackOriginY = 300, xRange = 300, yRange = 200") {
        CountingJigsaw* game = OpenGame<CountingJigsaw>("CountingJigsaw", keys);
        EXPECT_NE(game, nullptr) << keys;
        return game;
    }
    static hxCPickableObject* Piece(hxCJigsaw* game, const char* name) {
        hxCPickableObject* piece = game->objects->objectFindByName(name);
        EXPECT_NE(piece, nullptr) << name;
        return piece;
    }
    // Drops the fraction, so positions can be compared with whole pointer coordinates.
    static hxPoint At(hxCPickableObject* piece) {
        const hxV3d at = piece->posGet();
        return hxPoint(int32_t(at.x), int32_t(at.y));
    }
    static hxPoint Home(hxCPickableObject* piece) {
        return hxPoint(int32_t(piece->homePos.x), int32_t(piece->homePos.y));
    }
    static int32_t DrawLayer(hxCPickableObject* piece) {
        return piece->sprite->engineSpriteGet()->GetLayer();
    }
    // A piece the player can see and pick up.
    static hxCPickableObject* NextOnShow(hxCJigsaw* game) {
        // Start layers count as pieces too. While a piece waits hidden with found set, the loop
        // passes over it and returns its start layer.
        for (hxCPickableObject* object : game->objects->objects)
            if (hxCJigsaw::IsPiece(object) && !object->found && object->sprite->visibleGet()) return object;
        return nullptr;
    }
    static bool Space(hxCJigsaw* game) { return game->keyDownHandle(uint32_t(' ')); }
    // A click on the piece. The recording device draws no pixels, so the
    // alpha part of the scene's click test cannot pass here: the piece must
    // pass the rest of it (shown, attached, not placed, under the point)
    // and is then handed to the pick as the click test would.
    static bool Click(hxCJigsaw* game, hxCPickableObject* piece) {
        // PickUp is called directly, without mouseDownHandle, so this helper does not exercise the
        // choice between overlapping pieces.
        if (!piece->hitTest(At(piece), -1)) return false;
        game->PickUp(piece);
        return true;
    }
};

TEST_F(JigsawTest, EveryPieceDraggedHomeSolvesThePuzzleAndOneRewardScreenFollows) {
    struct Case {
        bool withStart;
        bool rotatable;
    } const cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.withStart ? "start layers" : "loose") +
                     (c.rotatable ? ", rotatable" : ""));
        WritePieces(c.withStart);
        // Seeded before the game opens, so the scatter and the turns repeat. The check on turned
        // below relies on this seed giving at least one piece a rotation.
        EngineRandom().Seed(5);
        // Created before Open, so errors logged while opening and beginning are counted as well.
        test::LogCapture log;
        CountingJigsaw* game =
            Open(std::string("stackOriginX = 600, stackOriginY = 300, xRange = 300, yRange = 200, ") +
                 "placedSFX = 'audio/sfx/placed.ogg', rotatable = " + (c.rotatable ? "1" : "0"));
        ASSERT_NE(game, nullptr);
        Begin();
        EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();
        int turned = 0;
        for (hxCPickableObject* object : game->objects->objects)
            turned += object->rotation != 0.0f;
        EXPECT_EQ(turned > 0, c.rotatable) << "the seed must turn some piece";

        int placed = 0;
        // Each drop home sets found, and used start layers are hidden, so the search runs dry
        // after three pieces. The ASSERT on placed ends the test if a piece keeps coming back.
        while (hxCPickableObject* next = NextOnShow(game)) {
            SCOPED_TRACE(next->name.c_str());
            ASSERT_LT(placed, 3);
            EXPECT_FALSE(game->SolvedGet());
            ASSERT_TRUE(Click(game, next));
            hxCPickableObject* held = game->heldPiece;
            ASSERT_NE(held, nullptr);
            EXPECT_FALSE(held->found);
            EXPECT_TRUE(held->sprite->visibleGet());
            // A start layer gives way to its piece, shown where it stood.
            EXPECT_EQ(held != next,
                      c.withStart && held->name.Find("-start") < 0 && next->name.Find("-start") >= 0);
            if (held != next) {
                EXPECT_FALSE(next->sprite->visibleGet());
                EXPECT_TRUE(next->found);
                EXPECT_EQ(At(held).x, At(next).x);
            }
            // The move returns false, meaning not handled, although the piece has followed the
            // pointer.
            EXPECT_FALSE(game->mouseMoveHandle(Home(held)));
            EXPECT_EQ(At(held).x, Home(held).x);
            EXPECT_EQ(At(held).y, Home(held).y);
            // A piece starts at most three quarter turns from upright, since the fourth press
            // brings rotation back to exactly 0. A fourth press here would mean that turning does
            // not close the circle.
            for (int presses = 0; held->rotation != 0.0f; ++presses) {
                ASSERT_LT(presses, 3);
                EXPECT_TRUE(Space(game));
            }
            EXPECT_FALSE(game->mouseUpHandle(Home(held)));
            EXPECT_TRUE(held->found);
            EXPECT_EQ(game->heldPiece, nullptr);
            EXPECT_EQ(held->posGet().x, held->homePos.x);
            EXPECT_EQ(held->posGet().z, 1.0f);
            EXPECT_EQ(held->colourGet().r, 1.0f);
            EXPECT_EQ(DrawLayer(held), hxCJigsaw::kPieceLayer);
            ++placed;
            EXPECT_EQ(game->sounds, placed);
            // The solved state is read only after a step, so each drop is followed by one frame of
            // 16 ms.
            Step(16);
        }
        EXPECT_EQ(placed, 3);
        ASSERT_TRUE(game->SolvedGet());
        for (hxCPickableObject* object : game->objects->objects)
            if (object->name.Find("-start") >= 0) {
                EXPECT_FALSE(object->active) << object->name.c_str();
            }

        const uint32_t solvedAt = game->solvedTime;
        // The unsigned difference stays right even if the clock wraps. The limit of 3000 ms ends
        // the wait if no reward screen opens.
        while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
            Step(16);
        // The screen must open more than 2000 ms after solving. With steps of 16 ms, the first
        // step past that point comes at 2016 ms at the latest.
        EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
        EXPECT_LE(uint32_t(platform.now) - solvedAt, 2016u);
        // Half a second more shows that the solved state, which lasts, does not open a second
        // screen.
        Step(500);
        EXPECT_EQ(RewardScreens(), 1);
        CloseGame();
    }
}

TEST_F(JigsawTest, DoubleClicksOnAWaitingOrAPlacedPieceLoseNothing) {
    WritePieces(true);
    CountingJigsaw* game = Open();
    ASSERT_NE(game, nullptr);
    Begin();
    // Lets presses find pieces by position, so this test can go through the player's own mouse
    // actions instead of Click.
    minigametest::UseRectHits(*game);
    hxCPickableObject* piece = Piece(game, "PCK-p1");
    hxCPickableObject* start = Piece(game, "PCK-p1-start");
    // Each press takes the piece up, each release puts it back on its start.
    PlayerDoubleClick(At(start));
    EXPECT_EQ(game->heldPiece, nullptr);
    EXPECT_TRUE(start->sprite->visibleGet());
    EXPECT_FALSE(piece->sprite->visibleGet());
    PlayerDrag(At(start), Home(piece));
    ASSERT_TRUE(piece->found && piece->sprite->visibleGet());
    ASSERT_EQ(game->sounds, 1);
    // A placed piece is not taken up again.
    PlayerDoubleClick(Home(piece));
    EXPECT_TRUE(piece->found && piece->sprite->visibleGet());
    EXPECT_EQ(At(piece).x, Home(piece).x);
    EXPECT_EQ(game->heldPiece, nullptr);
}

// The limit of 40 is inclusive and holds for each axis on its own: a drop at (40, 40) snaps
// although it is about 57 pixels away, while (41, 0) does not. Each case has a single piece, so
// placing it also solves the puzzle.
TEST_F(JigsawTest, ADropWithinFortyPixelsSnapsHomeAndFartherGoesBackOrStays) {
    struct Case {
        bool withStart;
        int dx, dy;
        bool placed;
    } const cases[] = {
        {true, 40, 40, true}, {true, -40, 0, true},    {true, 41, 0, false},   {true, 0, -41, false},
        {false, 0, 40, true}, {false, -40, -40, true}, {false, 41, 41, false}, {false, -41, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.withStart ? "start layer" : "loose") + " by " + std::to_string(c.dx) +
                     "," + std::to_string(c.dy));
        WritePieces(c.withStart, 1);
        CountingJigsaw* game = Open();
        ASSERT_NE(game, nullptr);
        Begin();
        hxCPickableObject* piece = Piece(game, "PCK-p1");
        hxCPickableObject* start = c.withStart ? Piece(game, "PCK-p1-start") : nullptr;
        if (start != nullptr) {
            // Only the start layer shows, in full colour.
            EXPECT_FALSE(piece->sprite->visibleGet());
            EXPECT_TRUE(start->sprite->visibleGet());
            EXPECT_EQ(start->colourGet().r, 1.0f);
            EXPECT_FALSE(piece->hitTest(At(piece), -1)) << "the hidden piece takes no click";
        } else {
            // Somewhere in the stack area, grey.
            EXPECT_GE(piece->posGet().x, 600.0f);
            EXPECT_LT(piece->posGet().x, 900.0f);
            EXPECT_GE(piece->posGet().y, 300.0f);
            EXPECT_LT(piece->posGet().y, 500.0f);
            EXPECT_FLOAT_EQ(piece->colourGet().r, 0.7f);
        }
        // Noted before the click, because a failed drop must leave the start layer exactly here.
        const hxPoint from = At(start != nullptr ? start : piece);
        ASSERT_TRUE(Click(game, start != nullptr ? start : piece));
        ASSERT_EQ(game->heldPiece, piece);
        // Only a loose piece is lifted above the others.
        EXPECT_EQ(DrawLayer(piece) == hxCJigsaw::kHeldLayer, !c.withStart);
        const hxPoint drop(Home(piece).x + c.dx, Home(piece).y + c.dy);
        game->mouseMoveHandle(drop);
        game->mouseUpHandle(drop);
        EXPECT_EQ(game->heldPiece, nullptr);
        EXPECT_EQ(DrawLayer(piece), hxCJigsaw::kPieceLayer);
        Step(16);
        EXPECT_EQ(game->SolvedGet(), c.placed);
        EXPECT_EQ(game->sounds, c.placed ? 1 : 0);
        if (c.placed) {
            EXPECT_TRUE(piece->found);
            EXPECT_EQ(At(piece).x, Home(piece).x);
            EXPECT_EQ(At(piece).y, Home(piece).y);
            // The effect belongs to the home position, not to the drop point, which can be up to
            // 40 pixels off on each axis.
            EXPECT_EQ(EffectPoints(*game).front(), Point(Home(piece).x, Home(piece).y));
            if (start != nullptr) {
                EXPECT_FALSE(start->active);
            }
        } else if (start != nullptr) {
            // Back to the start layer, which stands where it stood.
            EXPECT_TRUE(piece->found);
            EXPECT_FALSE(piece->sprite->visibleGet());
            EXPECT_FALSE(start->found);
            EXPECT_TRUE(start->sprite->visibleGet());
            EXPECT_EQ(At(start).x, from.x);
            EXPECT_EQ(At(start).y, from.y);
            EXPECT_TRUE(game->liveEffects.empty());
        } else {
            EXPECT_FALSE(piece->found);
            EXPECT_EQ(At(piece).x, drop.x);
            EXPECT_EQ(At(piece).y, drop.y);
            EXPECT_FLOAT_EQ(piece->colourGet().r, 0.7f);
            EXPECT_TRUE(game->liveEffects.empty());
        }
        CloseGame();
    }
}

TEST_F(JigsawTest, OnlyAnUnturnedPieceSnapsAndFourSpacesMakeAFullTurn) {
    WritePieces(true, 1);
    hxCJigsaw* game = Open("rotatable = 1");
    ASSERT_NE(game, nullptr);
    Begin();
    hxCPickableObject* piece = Piece(game, "PCK-p1");
    hxCPickableObject* start = Piece(game, "PCK-p1-start");
    ASSERT_TRUE(Click(game, start));
    ASSERT_EQ(game->heldPiece, piece);
    // The piece may begin with a random turn and no seed is set here, so it is first brought
    // upright.
    while (piece->rotation != 0.0f)
        ASSERT_TRUE(Space(game));
    // Each press is a quarter turn; the fourth is exactly none.
    std::vector<float> turns;
    for (int press = 0; press < 4; ++press) {
        EXPECT_TRUE(Space(game));
        turns.push_back(piece->rotation);
    }
    // The comparison is exact. Adding up would leave four quarter turns as the last value, so the
    // game has to reset it to 0; otherwise a piece turned full circle would not count as upright
    // and could not snap.
    EXPECT_EQ(turns, (std::vector<float>{kQuarter, 2 * kQuarter, 3 * kQuarter, 0.0f}));

    // A quarter-turned piece right at home does not snap.
    EXPECT_TRUE(Space(game));
    game->mouseMoveHandle(Home(piece));
    game->mouseUpHandle(Home(piece));
    EXPECT_TRUE(start->sprite->visibleGet());
    EXPECT_FALSE(start->found);
    Step(16);
    EXPECT_FALSE(game->SolvedGet());

    // The piece keeps its turn; three more presses undo it.
    ASSERT_TRUE(Click(game, start));
    ASSERT_EQ(game->heldPiece, piece);
    EXPECT_EQ(piece->rotation, kQuarter);
    for (int press = 0; press < 3; ++press)
        EXPECT_TRUE(Space(game));
    game->mouseMoveHandle(Home(piece));
    game->mouseUpHandle(Home(piece));
    EXPECT_TRUE(piece->found);
    Step(16);
    EXPECT_TRUE(game->SolvedGet());
}

// The key rotatable = 2 leaves the piece unturned, so not every value other than 0 switches
// turning on. Space still returns true in each case, even with nothing held.
TEST_F(JigsawTest, SpaceIsAlwaysHandledButTurnsOnlyAHeldPieceOfARotatablePuzzle) {
    WritePieces(true, 1);
    struct Case {
        const char* keys;
        bool hold;
        float turned;
    } const cases[] = {
        {"rotatable = 0", true, 0.0f},
        {"rotatable = 2", true, 0.0f},
        {"rotatable = 1", false, 0.0f},
        {"rotatable = 1", true, kQuarter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.hold ? ", held" : ""));
        EngineRandom().Seed(1);
        hxCJigsaw* game = Open(c.keys);
        ASSERT_NE(game, nullptr);
        Begin();
        hxCPickableObject* piece = Piece(game, "PCK-p1");
        // Removes any turn the piece began with, so the expected value is measured from exactly 0.
        piece->rotateBy(-piece->rotation);
        if (c.hold) {
            ASSERT_TRUE(Click(game, Piece(game, "PCK-p1-start")));
        }
        EXPECT_TRUE(Space(game));
        EXPECT_EQ(piece->rotation, c.turned);
        // Control still counts as held; other keys are not handled.
        EXPECT_TRUE(game->keyDownHandle(uint8_t(kKeyControl)));
        // The flag is set on key down and has to be cleared by key up, so both sides are checked.
        EXPECT_TRUE(game->controlHeld);
        EXPECT_FALSE(game->keyDownHandle(uint32_t('a')));
        EXPECT_TRUE(game->keyUpHandle(uint8_t(kKeyControl)));
        EXPECT_FALSE(game->controlHeld);
        CloseGame();
    }
}

TEST_F(JigsawTest, AHeldPieceFollowsThePointerStrictlyInsideTheDragArea) {
    WritePieces(true, 1);
    hxCJigsaw* game = Open();
    ASSERT_NE(game, nullptr);
    Begin();
    hxCPickableObject* piece = Piece(game, "PCK-p1");
    // Nothing held: nothing moves, and a click on empty space holds nothing.
    EXPECT_FALSE(game->mouseMoveHandle(hxPoint(500, 300)));
    // The piece waits hidden near (110, 110) and its start layer is at (110, 610), so nothing lies
    // under this point.
    EXPECT_FALSE(game->mouseDownHandle(hxPoint(900, 700)));
    EXPECT_EQ(game->heldPiece, nullptr);
    EXPECT_EQ(At(piece).x, Home(piece).x);
    ASSERT_TRUE(Click(game, Piece(game, "PCK-p1-start")));
    // All four edges are excluded: x must lie from 1 to 1023 and y from 1 to 707. A move outside
    // is ignored as a whole, not clamped to the edge: at (0, 300) the valid y is not taken over
    // either.
    struct Case {
        int32_t x, y;
        bool follows;
    } const cases[] = {
        {1, 1, true},       {1023, 707, true}, {512, 354, true},  {0, 300, false},
        {1024, 300, false}, {300, 0, false},   {300, 708, false}, {-5, 900, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Reset before each move, so an ignored move shows as the piece still standing at (200,
        // 200), whatever the case before did.
        piece->sprite->posSet(hxV3d(200, 200, 1));
        EXPECT_FALSE(game->mouseMoveHandle(hxPoint(c.x, c.y)));
        const hxPoint expected = c.follows ? hxPoint(c.x, c.y) : hxPoint(200, 200);
        EXPECT_EQ(At(piece).x, expected.x);
        EXPECT_EQ(At(piece).y, expected.y);
        EXPECT_EQ(piece->posGet().z, 1.0f);
    }
}

TEST_F(JigsawTest, LoosePiecesScatterOverTheStackAreaAndEmptyRangesKeepTheOrigin) {
    WritePieces(true, 3);
    // xr and yr are the widths the piece may spread over. A range of 1, 0, below 0 or missing is
    // expected to act as 1, so with origin 50 the piece lies in 50 to below 51. A missing origin
    // counts as 0.
    struct Case {
        const char* keys;
        int32_t x0, y0, xr, yr;
    } const cases[] = {
        {"stackOriginX = 600, stackOriginY = 300, xRange = 300, yRange = 200", 600, 300, 300, 200},
        {"stackOriginX = 50, stackOriginY = 60, xRange = 0, yRange = 0", 50, 60, 1, 1},
        {"stackOriginX = 50, stackOriginY = 60, xRange = -7, yRange = 1", 50, 60, 1, 1},
        {"xRange = 4, yRange = -1", 0, 0, 4, 1},
        {"", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        hxCJigsaw* game = Open(c.keys);
        ASSERT_NE(game, nullptr);
        Begin();
        // The scene gives start layers to the first two pieces only, so the third is the one that
        // scatters.
        hxCPickableObject* loose = Piece(game, "PCK-p3");
        const hxV3d at = loose->posGet();
        EXPECT_GE(at.x, float(c.x0));
        EXPECT_LT(at.x, float(c.x0 + c.xr));
        EXPECT_GE(at.y, float(c.y0));
        EXPECT_LT(at.y, float(c.y0 + c.yr));
        EXPECT_EQ(at.z, 1.0f);
        EXPECT_FLOAT_EQ(loose->colourGet().g, 0.7f);
        // Pieces with start layers wait hidden at home, their start layers
        // stand in for them untouched.
        for (const char* name : {"PCK-p1", "PCK-p2"}) {
            hxCPickableObject* piece = Piece(game, name);
            EXPECT_EQ(At(piece).x, Home(piece).x) << name;
            EXPECT_FALSE(piece->sprite->visibleGet()) << name;
            EXPECT_TRUE(piece->found) << name;
            // The pairing works in both directions: the piece leads to its start layer and the
            // start layer back to the piece.
            hxCPickableObject* start = game->FindTarget(piece);
            ASSERT_NE(start, nullptr);
            EXPECT_EQ(game->FindTarget(start), piece);
            EXPECT_EQ(At(start).y, 610) << name;
            EXPECT_FALSE(start->found);
            EXPECT_EQ(start->colourGet().g, 1.0f);
        }
        EXPECT_EQ(game->FindTarget(loose), nullptr);
        CloseGame();
    }
}

TEST_F(JigsawTest, StartLayersPairByTheirFullName) {
    mkscene::Scene scene;
    // The names are chosen to trap a match by prefix: PCK-lea is the beginning of PCK-leaf, and
    // PCK-leaf2 begins with PCK-leaf. Only PCK-leaf and PCK-leaf-start may pair; the other two
    // stay without a partner.
    scene.layers = {Box("Background", 0, 0, 64, 48, 30), Box("PCK-leaf", 100, 100, 10, 10),
                    Box("PCK-leaf-start", 100, 600, 10, 10), Box("PCK-lea-start", 300, 600, 10, 10),
                    Box("PCK-leaf2", 500, 100, 10, 10)};
    WriteScene(scene);
    // Begin is not called here: the pairs can be looked up as soon as the game is open.
    hxCJigsaw* game = Open();
    ASSERT_NE(game, nullptr);
    hxCPickableObject* leaf = Piece(game, "PCK-leaf");
    hxCPickableObject* leafStart = Piece(game, "PCK-leaf-start");
    EXPECT_EQ(game->FindTarget(leaf), leafStart);
    EXPECT_EQ(game->FindTarget(leafStart), leaf);
    EXPECT_EQ(game->FindTarget(Piece(game, "PCK-lea-start")), nullptr);
    EXPECT_EQ(game->FindTarget(Piece(game, "PCK-leaf2")), nullptr);
    // The name without "-start" must not match itself, or a piece would pass for its own start
    // layer.
    EXPECT_FALSE(hxCJigsaw::IsStartLayerOf(leaf, leaf));
}

TEST_F(JigsawTest, ARebuiltSceneKeepsWaitingPiecesAndUsedStartLayersHiddenAndTheDraggedPieceGoesBack) {
    WritePieces(true, 3);
    hxCJigsaw* game = Open();
    ASSERT_NE(game, nullptr);
    Begin();
    hxCPickableObject* first = Piece(game, "PCK-p1");
    ASSERT_TRUE(Click(game, Piece(game, "PCK-p1-start")));
    game->mouseMoveHandle(Home(first));
    game->mouseUpHandle(Home(first));
    ASSERT_TRUE(first->found);
    // A drag under way when the device is lost.
    ASSERT_TRUE(Click(game, Piece(game, "PCK-p2-start")));
    game->RebuildScene();
    EXPECT_EQ(game->heldPiece, nullptr);

    // The first two rows are a placed piece and its used start layer; the last two show the
    // interrupted drag undone. PCK-p1 and PCK-p2 both have found set, and only visibility tells
    // placed from waiting.
    struct Expect {
        const char* name;
        bool found, visible;
    } const expected[] = {
        {"PCK-p1", true, true},
        {"PCK-p1-start", true, false},
        {"PCK-p2", true, false},
        {"PCK-p2-start", false, true},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        // Looked up by name again after the rebuild, so the check does not depend on pointers
        // taken before it.
        hxCPickableObject* object = Piece(game, e.name);
        EXPECT_EQ(object->found, e.found);
        EXPECT_EQ(object->sprite->visibleGet(), e.visible);
    }
    // The unplaced loose piece is grey again.
    EXPECT_FLOAT_EQ(Piece(game, "PCK-p3")->colourGet().b, 0.7f);
}

} // namespace
