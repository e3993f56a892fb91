/*
 * Plays the flip puzzle, in which clicking two pieces exchanges their places and a piece that
 * reaches its home is locked. A subclass counts the placed sounds, and the fixture writes a scene
 * with as many pieces as a test asks for. Most tests hand clicks directly to the game, since no
 * pixels are drawn for the alpha test, and then read selection, position, colour and the found
 * flag. Solving is followed in time up to the reward screen, and the last test checks how the
 * window kinds relate.
 */
#include "game/minigames/flipsawlayers.h"
#include "helix/hxisprite.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/game/minigames/recthitsprites.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;

// The flip puzzle, counting its placed sounds.
class CountingFlipsaw : public hxCFlipsawLayers {
    ZB_WINDOW_CLASS(CountingFlipsaw, hxCFlipsawLayers)

public:
    // Counts first and then hands on to the base, so the game's own sound handling still runs.
    void PlacedSoundPlay() override {
        ++sounds;
        hxCFlipsawLayers::PlacedSoundPlay();
    }
    int sounds = 0;
};

class FlipsawTest : public minigametest::MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        RegisterWindowClass<CountingFlipsaw>(*manager, "CountingFlipsaw");
    }

    // Pieces "PCK-p1" to "PCK-pn" with homes 200 px apart: (110, 110),
    // (310, 110), ...
    void WritePieces(int pieces) {
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30)};
        // A box of 20 by 20 with its corner at (100, 100) has its home at the centre, (110, 110).
        // The last value, 50 * n, fits a byte up to five pieces.
        for (int n = 1; n <= pieces; ++n)
            scene.layers.push_back(
                Box("PCK-p" + std::to_string(n), 100 + 200 * (n - 1), 100, 20, 20, uint8_t(50 * n)));
        WriteScene(scene);
    }
    // Hands the game back after Begin, with the pieces already shuffled; null if it could not be
    // opened.
    CountingFlipsaw* Open(int pieces) {
        WritePieces(pieces);
        CountingFlipsaw* game =
            OpenGame<CountingFlipsaw>("CountingFlipsaw", "placedSFX = 'audio/sfx/placed.ogg'");
        EXPECT_NE(game, nullptr);
        if (game != nullptr) Begin();
        return game;
    }
    // The scene also holds the background, which IsPiece leaves out.
    static std::vector<hxCPickableObject*> Pieces(hxCFlipsawLayers* game) {
        std::vector<hxCPickableObject*> pieces;
        for (hxCPickableObject* object : game->objects->objects)
            if (hxCJigsaw::IsPiece(object)) pieces.push_back(object);
        return pieces;
    }
    static hxPoint At(hxCPickableObject* piece) {
        const hxV3d at = piece->posGet();
        return hxPoint(int32_t(at.x), int32_t(at.y));
    }
    // A click on the piece. The recording device draws no pixels, so the
    // alpha part of the scene's click test cannot pass here: the piece must
    // pass the rest of it (shown, attached, not placed, under the point)
    // and is then handed on as the click does.
    static bool Click(hxCFlipsawLayers* game, hxCPickableObject* piece) {
        if (!piece->hitTest(At(piece), -1)) return false;
        game->OnObjectFound(piece, At(piece));
        return true;
    }
    // Red and green together tell the states apart: 0.5 in both while waiting, green 0 when
    // selected, 1 in both when placed.
    static float Red(hxCPickableObject* piece) { return piece->colourGet().r; }
    static float Green(hxCPickableObject* piece) { return piece->colourGet().g; }
};

TEST_F(FlipsawTest, ExchangesPlaceEveryPieceAndOneRewardScreenFollows) {
    // A fixed seed gives the same shuffle on every run.
    EngineRandom().Seed(9);
    test::LogCapture log;
    CountingFlipsaw* game = Open(4);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();
    const std::vector<hxCPickableObject*> pieces = Pieces(game);
    ASSERT_EQ(pieces.size(), 4u);
    // After the shuffle no piece may lie on its own home, so each one starts unplaced and grey.
    for (hxCPickableObject* piece : pieces) {
        SCOPED_TRACE(piece->name.c_str());
        EXPECT_FALSE(game->IsWithinTolerance(piece, piece->posGet()));
        EXPECT_FALSE(piece->found);
        EXPECT_FLOAT_EQ(Red(piece), 0.5f);
    }

    int exchanges = 0;
    while (hxCPickableObject* piece = game->HasUnplacedPiece()) {
        SCOPED_TRACE(piece->name.c_str());
        // Each exchange brings at least one piece home, and the last one brings two. Four pieces
        // therefore need at most three: a ring of four takes 3, two swapped pairs take 2.
        ASSERT_LT(exchanges, 3);
        // Finds the piece that now lies on this one's home, the partner whose exchange is sure to
        // place it.
        hxCPickableObject* onItsHome = nullptr;
        for (hxCPickableObject* other : pieces)
            if (game->IsWithinTolerance(piece, other->posGet())) onItsHome = other;
        ASSERT_NE(onItsHome, nullptr);
        ASSERT_TRUE(Click(game, piece));
        EXPECT_EQ(game->selection, piece);
        EXPECT_FLOAT_EQ(Green(piece), 0.0f);
        ASSERT_TRUE(Click(game, onItsHome));
        EXPECT_EQ(game->selection, nullptr);
        EXPECT_TRUE(piece->found);
        EXPECT_EQ(piece->posGet().x, piece->homePos.x);
        EXPECT_EQ(piece->posGet().y, piece->homePos.y);
        EXPECT_FLOAT_EQ(Red(piece), 1.0f);
        EXPECT_FALSE(piece->hitTest(At(piece), -1)) << "a placed piece is locked";
        ++exchanges;
        // One sound for each exchange, even when it brings both pieces home.
        EXPECT_EQ(game->sounds, exchanges);
        Step(16);
    }
    ASSERT_TRUE(game->SolvedGet());
    const uint32_t solvedAt = game->solvedTime;
    // The limit of 3000 ms ends the loop if no reward screen ever comes.
    while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
        Step(16);
    // The screen waits until more than 2000 ms have passed. Time moves in steps of 16, so it comes
    // by 2016 at the latest.
    EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
    EXPECT_LE(uint32_t(platform.now) - solvedAt, 2016u);
    // Another half second must not bring a second screen.
    Step(500);
    EXPECT_EQ(RewardScreens(), 1);
}

TEST_F(FlipsawTest, TwoClicksPlaceWhatLandsHomeWithOneSoundAndLeaveTheRestGrey) {
    // Piece n (1 to 4) starts on the home of piece start[n - 1].
    struct Case {
        const char* what;
        int start[4];
        // The two clicked pieces, counted from 1 in the order they are clicked.
        int first, second;
        std::vector<int> placed;
        int sounds;
    } const cases[] = {
        {"both land home", {2, 1, 4, 3}, 1, 2, {1, 2}, 1},
        {"the second lands home", {2, 3, 1, 4}, 1, 2, {2}, 1},
        {"the first lands home", {2, 3, 1, 4}, 2, 1, {2}, 1},
        {"neither lands home", {2, 3, 4, 1}, 1, 3, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingFlipsaw* game = Open(4);
        ASSERT_NE(game, nullptr);
        const std::vector<hxCPickableObject*> pieces = Pieces(game);
        ASSERT_EQ(pieces.size(), 4u);
        // Overwrites whatever the shuffle did, flag, colour and place alike, so that each case
        // starts from its own arrangement.
        for (size_t n = 0; n < 4; ++n) {
            pieces[n]->found = false;
            pieces[n]->colourSet(game->waitingColour);
            pieces[n]->sprite->posSet(pieces[size_t(c.start[n] - 1)]->homePos);
        }
        hxCPickableObject* first = pieces[size_t(c.first - 1)];
        hxCPickableObject* second = pieces[size_t(c.second - 1)];
        // Copied before the clicks, because the exchange changes both positions.
        const hxV3d firstWas = first->posGet(), secondWas = second->posGet();
        ASSERT_TRUE(Click(game, first));
        ASSERT_TRUE(Click(game, second));
        EXPECT_EQ(game->selection, nullptr);
        // With {2, 3, 1, 4} and clicks on 1 and 2, piece 1 goes to home 3 and piece 2 reaches home
        // 2: one placed, one sound. Piece 4 already lies on its own home yet stays unplaced, so an
        // exchange judges only its two pieces.
        EXPECT_EQ(game->sounds, c.sounds);
        // Effects go by piece, unlike the sound: two pieces landing together give two effects and
        // one sound.
        EXPECT_EQ(game->liveEffects.size(), c.placed.size());
        // The two pieces have exchanged places.
        EXPECT_EQ(first->posGet().x, secondWas.x);
        // The homes differ only in x, so comparing x is enough.
        EXPECT_EQ(second->posGet().x, firstWas.x);
        for (size_t n = 0; n < 4; ++n) {
            SCOPED_TRACE("piece " + std::to_string(n + 1));
            const bool placed = std::find(c.placed.begin(), c.placed.end(), int(n + 1)) != c.placed.end();
            EXPECT_EQ(pieces[n]->found, placed);
            EXPECT_FLOAT_EQ(Red(pieces[n]), placed ? 1.0f : 0.5f);
            EXPECT_FLOAT_EQ(Green(pieces[n]), placed ? 1.0f : 0.5f);
        }
        CloseGame();
    }
}

TEST_F(FlipsawTest, ADoubleClickedPieceStaysSelectedAndPlacesWithTheNext) {
    CountingFlipsaw* game = Open(4);
    ASSERT_NE(game, nullptr);
    // From here on real player clicks are used, so the pieces need a hit test that does not depend
    // on drawn pixels.
    minigametest::UseRectHits(*game);
    const std::vector<hxCPickableObject*> pieces = Pieces(game);
    ASSERT_EQ(pieces.size(), 4u);
    // Pieces 1 and 2 lie on each other's homes, 3 and 4 likewise.
    const int start[4] = {2, 1, 4, 3};
    for (size_t n = 0; n < 4; ++n) {
        pieces[n]->found = false;
        pieces[n]->sprite->posSet(pieces[size_t(start[n] - 1)]->homePos);
    }
    // The second click falls on the piece already selected and must neither drop it nor exchange
    // it with itself.
    PlayerDoubleClick(At(pieces[0]));
    EXPECT_EQ(game->selection, pieces[0]);
    PlayerClick(At(pieces[1]));
    EXPECT_TRUE(pieces[0]->found && pieces[1]->found);
    EXPECT_EQ(game->sounds, 1);
    // A double click on the second piece of a swap: the first click places
    // both; the second lands on a placed piece and selects nothing.
    PlayerClick(At(pieces[2]));
    PlayerDoubleClick(At(pieces[3]));
    EXPECT_TRUE(pieces[2]->found && pieces[3]->found);
    EXPECT_EQ(game->selection, nullptr);
}

TEST_F(FlipsawTest, AClickOnEmptySpaceOrARebuildDropsTheSelection) {
    CountingFlipsaw* game = Open(3);
    ASSERT_NE(game, nullptr);
    hxCPickableObject* piece = Pieces(game).front();
    ASSERT_TRUE(Click(game, piece));
    ASSERT_EQ(game->selection, piece);
    // The homes lie at y = 110 with x up to 510, so this point hits nothing. The click is reported
    // as not handled, but it still drops the selection and turns the piece grey again.
    EXPECT_FALSE(game->mouseDownHandle(hxPoint(900, 700)));
    EXPECT_EQ(game->selection, nullptr);
    EXPECT_FLOAT_EQ(Red(piece), 0.5f);
    EXPECT_FLOAT_EQ(Green(piece), 0.5f);

    ASSERT_TRUE(Click(game, piece));
    // A rebuild must not leave the selection pointing at a piece of the old scene; the test does
    // not use its own pointer after this either.
    game->RebuildScene();
    EXPECT_EQ(game->selection, nullptr);
    Step(16);
    EXPECT_FALSE(game->SolvedGet());
}

TEST_F(FlipsawTest, APieceTheShuffleCannotMoveIsPlacedAtOnce) {
    // A lone piece has no other piece to change places with.
    CountingFlipsaw* game = Open(1);
    ASSERT_NE(game, nullptr);
    hxCPickableObject* piece = Pieces(game).front();
    EXPECT_TRUE(piece->found);
    EXPECT_FLOAT_EQ(Red(piece), 1.0f);
    Step(16);
    EXPECT_TRUE(game->SolvedGet());
    // One step past the 2000 ms wait is enough to bring the reward screen.
    Step(2001);
    EXPECT_EQ(RewardScreens(), 1);
}

TEST_F(FlipsawTest, TheFlipPuzzlePassesForAJigsaw) {
    std::unique_ptr<TWindow> flipsaw(hxCFlipsawLayers::Create());
    EXPECT_STREQ(flipsaw->GetClassName(), "hxCFlipsawLayers");
    EXPECT_NE(KindCast<hxCJigsaw>(flipsaw.get()), nullptr);
    std::unique_ptr<TWindow> jigsaw(hxCJigsaw::Create());
    EXPECT_STREQ(jigsaw->GetClassName(), "hxCJigsaw");
    // The relation goes one way: a flip puzzle passes for a jigsaw, but a plain jigsaw does not
    // pass for a flip puzzle.
    EXPECT_EQ(KindCast<hxCFlipsawLayers>(jigsaw.get()), nullptr);
    EXPECT_NE(KindCast<CGameWindow>(jigsaw.get()), nullptr);
}

} // namespace
