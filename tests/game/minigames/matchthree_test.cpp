/*
 * Tests the match-three game by driving a real CMatchThree and reading its board back after clicks
 * and frames. The fixture writes six small piece images, opens a 6 x 5 board and repaints it in a
 * pattern without runs, so a case decides just where the special piece stands. Two clicks swap two
 * tiles, and Step advances the time in which pieces fall and columns refill. Results are read from
 * the tiles: the live flag shows gaps, the texture name tells the piece, and the pointer tells
 * which tile it is.
 */
#include "game/minigames/matchthree.h"
#include "game/minigames/matchthreeboard.h"
#include "game/scene/otherobjects.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/support/logcapture.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZB50;
using Cell = std::pair<int, int>;

// The size must agree with gridXSize and gridYSize in OpenBoard, since the seed test walks the
// cells with these constants.
constexpr int kColumns = 6;
constexpr int kRows = 5;
// The piece no background cell shows.
constexpr size_t kSpecial = 5;

// Makes the piece images on disk before a game opens, then offers helpers to paint a known board,
// click a cell and read the result.
class MatchThreeTest : public minigametest::MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        RegisterWindowClass<CMatchThree>(*manager, "MatchThree");
        std::filesystem::create_directories(vfstest::FileLayerTest::root / "assets" / "pieces");
        // The images differ in the red byte alone, from 40 for n = 1 to 240 for n = 6, which still
        // fits in a byte. The green, blue and alpha bytes stay 0xFF.
        for (int n = 1; n <= 6; ++n) {
            std::string error;
            std::vector<uint8_t> rgba(10 * 10 * 4, 0xFF);
            for (size_t i = 0; i < rgba.size(); i += 4)
                rgba[i] = uint8_t(n * 40);
            ASSERT_TRUE(mkscene::WritePng(rgba, 10, 10, Piece(n), error)) << error;
        }
        InitFileSystem();
    }

    // Gives the full path on disk, for writing. The scene keys name the same image relative to the
    // assets folder, as 'pieces/p1.png'.
    std::string Piece(int n) const {
// g++ 12 reports an overlapping copy in prepending to a string (-Wrestrict),
// a false positive of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
        return (vfstest::FileLayerTest::root / "assets" / "pieces" / ("p" + std::to_string(n) + ".png"))
            .string();
#pragma GCC diagnostic pop
    }

    CMatchThree* Open(const std::string& keys) {
        CMatchThree* game = OpenGame<CMatchThree>("MatchThree", keys);
        // A fatal gtest assertion needs a function that returns void, so this one reports a null
        // game and goes on. Callers have to test the pointer before they use it.
        EXPECT_NE(game, nullptr) << keys;
        return game;
    }

    // A 6 x 5 board of six pieces, its top-left cell centred on (100, 100).
    CMatchThree* OpenBoard() {
        std::string keys = "gridXSize = 6, gridYSize = 5, xOrigin = 100, yOrigin = 100";
        for (int n = 1; n <= 6; ++n)
            keys += ", piece" + std::to_string(n) + " = 'pieces/p" + std::to_string(n) + ".png'";
        CMatchThree* game = Open(keys);
        if (game == nullptr) return nullptr;
        // Paint indexes pieces up to kSpecial, which is 5, so all six images must have loaded.
        EXPECT_EQ(game->board->pieces.size(), 6u);
        Begin();
        return game;
    }

    // Every cell shows piece (c + 2r) mod 5 at rest, so no two neighbours
    // in any direction match; the listed cells show the special piece.
    static void Paint(CMatchThreeBoard& board, const std::set<Cell>& special) {
        for (int c = 0; c < board.ColumnsGet(); ++c)
            for (int r = 0; r < board.RowsGet(); ++r) {
                hxCMovingObject* tile = board.MovingTileAt(c, r);
                // The old sprite has to leave the board sprite while the tile still points to it,
                // because spriteSet replaces that pointer just below.
                if (tile->sprite) board.boardSprite->childRemove(tile->sprite);
                // One step right changes the number by 1, one down by 2, and the two diagonals by
                // 3 and 1, none of them a multiple of 5. Cell (3, 2), for example, gets (3 + 4) %
                // 5 = 2 and its right neighbour gets 3.
                const size_t piece = special.count({c, r}) ? kSpecial : size_t(c + 2 * r) % 5;
                tile->spriteSet(hxEngineFactoryGet()->spriteFromTextureCreate(board.pieces[piece], 0));
                board.boardSprite->childAdd(tile->sprite);
                board.PlaceTile(tile, uint16_t(c), uint16_t(r));
                // Fills the cell again if an earlier case removed its piece; Gaps reads this flag.
                tile->live = true;
                tile->attached = true;
                // Drops any goal left from an earlier fall. The tests below set a tile falling by
                // giving it a goalPos.
                tile->goalPos = hxV3d(0, 0, 0);
            }
    }

    static std::set<Cell> Gaps(const CMatchThreeBoard& board) {
        std::set<Cell> gaps;
        for (int c = 0; c < board.ColumnsGet(); ++c)
            for (int r = 0; r < board.RowsGet(); ++r)
                if (!board.MovingTileAt(c, r)->live) gaps.insert({c, r});
        return gaps;
    }

    // Names the piece by its texture, so the answer follows the picture when tiles trade cells.
    static std::string PieceAt(const CMatchThreeBoard& board, int c, int r) {
        return board.MovingTileAt(c, r)->textureGet()->nameGet().c_str();
    }

    bool Click(CMatchThree* game, int c, int r) {
        // The pieces are 10 px wide and the first cell is centred on (100, 100), so cell (5, 4) is
        // clicked at (150, 140).
        return game->mouseDownHandle(hxPoint(100 + 10 * c, 100 + 10 * r));
    }
};

// Each case but the last leaves one hole in a line of special pieces and fills it by swapping in
// the special piece from elsewhere. In the row case (5, 4) trades places with (3, 0), which joins
// (0, 0) to (2, 0) into a run of four. Straight runs of three or five stay, while of five on the
// falling diagonal the last four go.
TEST_F(MatchThreeTest, ExactlyFourEqualPiecesInALineVanish) {
    struct Case {
        const char* name;
        std::set<Cell> special; // before the swap
        Cell from, to;          // the special piece clicked, and the cell it swaps with
        std::set<Cell> removed;
    } const cases[] = {
        {"row", {{0, 0}, {1, 0}, {2, 0}, {5, 4}}, {5, 4}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"column", {{2, 0}, {2, 1}, {2, 2}, {5, 4}}, {5, 4}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {"falling diagonal",
         {{0, 0}, {1, 1}, {2, 2}, {5, 0}},
         {5, 0},
         {3, 3},
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"rising diagonal into the top row",
         {{0, 3}, {1, 2}, {2, 1}, {5, 4}},
         {5, 4},
         {3, 0},
         {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
        {"three in a row", {{0, 0}, {1, 0}, {5, 4}}, {5, 4}, {2, 0}, {}},
        {"five in a row", {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {5, 4}}, {5, 4}, {2, 0}, {}},
        {"five in a column", {{1, 0}, {1, 1}, {1, 3}, {1, 4}, {5, 4}}, {5, 4}, {1, 2}, {}},
        {"five on a falling diagonal",
         {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 0}},
         {5, 0},
         {2, 2},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"a distant swap without a run", {}, {0, 0}, {5, 4}, {}},
    };
    EngineRandom().Seed(11);
    CMatchThree* game = OpenBoard();
    ASSERT_NE(game, nullptr);
    CMatchThreeBoard& board = *game->board;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One game serves all cases, so the board is painted afresh to undo the swap and the gaps
        // of the case before.
        Paint(board, c.special);
        ASSERT_TRUE(Gaps(board).empty());
        // Both names are read before the clicks, as the swap changes which tile stands in each
        // cell.
        const std::string fromPiece = PieceAt(board, c.from.first, c.from.second);
        const std::string toPiece = PieceAt(board, c.to.first, c.to.second);
        ASSERT_TRUE(Click(game, c.from.first, c.from.second));
        // The first click tints the chosen piece a half-transparent red. An untinted piece has
        // green at 1, which is what the later tests look at.
        const hxCColour tint = board.MovingTileAt(c.from.first, c.from.second)->colourGet();
        EXPECT_EQ(tint.r, 1.0f);
        EXPECT_EQ(tint.g, 0.0f);
        EXPECT_EQ(tint.a, 0.5f);
        ASSERT_TRUE(Click(game, c.to.first, c.to.second));
        EXPECT_EQ(game->firstSelected, nullptr);
        EXPECT_EQ(game->secondSelected, nullptr);
        // Read before any frame runs: the next Step would let the pieces above fall and move the
        // gaps to the top row.
        EXPECT_EQ(Gaps(board), c.removed);
        if (c.removed.empty()) {
            // The swap stays, in the cells and on the screen.
            Step(16);
            EXPECT_TRUE(Gaps(board).empty());
            EXPECT_EQ(PieceAt(board, c.to.first, c.to.second), fromPiece);
            EXPECT_EQ(PieceAt(board, c.from.first, c.from.second), toPiece);
            hxCMovingObject* moved = board.MovingTileAt(c.to.first, c.to.second);
            // Row 0 will do here because the x of a cell centre is compared and nothing else.
            EXPECT_FLOAT_EQ(moved->posGet().x, board.CellCentre(uint16_t(c.to.first), 0).x);
            EXPECT_EQ(moved->colourGet().g, 1.0f);
        }
    }
}

// The second click on the chosen tile neither swaps it with itself nor clears the choice. Both the
// tile pointer and the picture are compared, so a swap of either would show.
TEST_F(MatchThreeTest, APieceClickedTwiceStaysChosenAndSwapsNothing) {
    CMatchThree* game = OpenBoard();
    ASSERT_NE(game, nullptr);
    CMatchThreeBoard& board = *game->board;
    Paint(board, {});
    hxCMovingObject* tile = board.MovingTileAt(1, 1);
    const std::string piece = PieceAt(board, 1, 1);
    EXPECT_TRUE(Click(game, 1, 1));
    EXPECT_EQ(game->firstSelected, tile);
    EXPECT_TRUE(Click(game, 1, 1));
    EXPECT_EQ(board.MovingTileAt(1, 1), tile);
    EXPECT_EQ(PieceAt(board, 1, 1), piece);
    EXPECT_EQ(tile->colourGet().g, 0.0f);
    EXPECT_EQ(game->firstSelected, tile);
    EXPECT_EQ(game->secondSelected, nullptr);
    // Off the board: not handled.
    EXPECT_FALSE(game->mouseDownHandle(hxPoint(20, 20)));
}

// Uses the fixture's player input instead of calling the handler, so a double click arrives as a
// player would make it. Afterwards the piece is still chosen, and a click elsewhere completes the
// swap.
TEST_F(MatchThreeTest, ADoubleClickedPieceStaysChosenAndFallingPiecesWait) {
    CMatchThree* game = OpenBoard();
    ASSERT_NE(game, nullptr);
    CMatchThreeBoard& board = *game->board;
    Paint(board, {});
    auto at = [&](int c, int r) {
        const hxV3d centre = board.CellCentre(uint16_t(c), uint16_t(r));
        return hxPoint(int32_t(centre.x), int32_t(centre.y));
    };
    // A piece glides from half a cell above its cell.
    auto fall = [&](hxCMovingObject* tile, int c, int r) {
        const hxV3d cell = board.CellCentre(uint16_t(c), uint16_t(r));
        // The sprite is moved first, because sparePos then copies its position as the start of the
        // glide.
        tile->sprite->posSet(hxV3d(cell.x, cell.y - 5, 1));
        tile->sparePos = tile->posGet();
        tile->goalPos = cell;
    };
    hxCMovingObject* a = board.MovingTileAt(1, 1);
    hxCMovingObject* b = board.MovingTileAt(4, 3);
    PlayerDoubleClick(at(1, 1));
    EXPECT_EQ(game->firstSelected, a);
    EXPECT_EQ(a->colourGet().g, 0.0f);
    PlayerClick(at(4, 3));
    EXPECT_EQ(board.MovingTileAt(4, 3), a);
    EXPECT_EQ(board.MovingTileAt(1, 1), b);
    EXPECT_EQ(game->firstSelected, nullptr);

    // A falling piece is not chosen.
    hxCMovingObject* top = board.MovingTileAt(2, 0);
    fall(top, 2, 0);
    // With its cell centred on y = 100 the falling piece is centred on 95 and covers 90 to 100.
    // The click at 92 is therefore on the picture, above the resting cell.
    PlayerClick(hxPoint(at(2, 0).x, at(2, 0).y - 8));
    EXPECT_EQ(game->firstSelected, nullptr);
    EXPECT_EQ(top->colourGet().g, 1.0f);

    // A chosen piece that falls is swapped only once it rests.
    hxCMovingObject* chosen = board.MovingTileAt(5, 0);
    hxCMovingObject* other = board.MovingTileAt(0, 4);
    PlayerClick(at(5, 0));
    ASSERT_EQ(game->firstSelected, chosen);
    fall(chosen, 5, 0);
    PlayerClick(at(0, 4));
    EXPECT_EQ(game->firstSelected, chosen);
    EXPECT_EQ(board.MovingTileAt(0, 4), other);
    // The limit of 30 frames turns a piece that never lands into a failed expectation instead of
    // an endless loop.
    for (int frame = 0; frame < 30 && chosen->IsMoving(); ++frame)
        Step(16);
    // The earlier click left the first choice standing, so one click on the other piece is enough
    // now.
    PlayerClick(at(0, 4));
    EXPECT_EQ(board.MovingTileAt(0, 4), chosen);
    EXPECT_EQ(board.MovingTileAt(5, 0), other);
    EXPECT_FLOAT_EQ(chosen->posGet().y, at(0, 4).y);
}

// All four cells of the run hold the special piece from the start, so the motion of the last tile
// is the one thing that delays the removal.
TEST_F(MatchThreeTest, AFallingPieceCompletesARunOnlyOnceItRests) {
    CMatchThree* game = OpenBoard();
    ASSERT_NE(game, nullptr);
    CMatchThreeBoard& board = *game->board;
    Paint(board, {{0, 4}, {1, 4}, {2, 4}, {3, 4}});
    // The fourth piece is still a cell above its place, falling.
    hxCMovingObject* last = board.MovingTileAt(3, 4);
    const hxV3d cell = board.CellCentre(3, 4);
    // Ten pixels is one whole cell.
    last->sprite->posSet(hxV3d(cell.x, cell.y - 10, 1));
    last->sparePos = last->posGet();
    last->goalPos = cell;
    int frames = 0;
    while (last->IsMoving() && frames < 100) {
        Step(16);
        ++frames;
        // This covers the landing frame too: the run is still there when the piece comes to rest
        // and goes in the frame after.
        EXPECT_TRUE(Gaps(board).empty()) << "frame " << frames;
    }
    // Twenty steps each cover a twentieth of the cell, and one more lands the piece.
    EXPECT_EQ(frames, 21);
    // At rest it completes the run: the frame removes it and lets the
    // pieces above fall, so the gaps rise to the top row.
    hxCMovingObject* first = board.MovingTileAt(0, 4);
    Step(16);
    EXPECT_EQ(Gaps(board), (std::set<Cell>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // The removed tile is not replaced by a new object. The one taken from (0, 4) before the frame
    // is now found at (0, 0), having traded places upwards.
    EXPECT_EQ(board.MovingTileAt(0, 0), first);
}

TEST_F(MatchThreeTest, ColumnsRefillTheirTopCellOnceThePieceBelowRests) {
    EngineRandom().Seed(4);
    CMatchThree* game = OpenBoard();
    ASSERT_NE(game, nullptr);
    CMatchThreeBoard& board = *game->board;
    // The special piece at (5, 4) is swapped into (3, 2), which completes the run (0, 2) to (3, 2)
    // and leaves one gap in each of the first four columns.
    Paint(board, {{0, 2}, {1, 2}, {2, 2}, {5, 4}});
    ASSERT_TRUE(Click(game, 5, 4));
    ASSERT_TRUE(Click(game, 3, 2));
    ASSERT_EQ(Gaps(board), (std::set<Cell>{{0, 2}, {1, 2}, {2, 2}, {3, 2}}));

    // The pieces above fall; the gaps rise to the top row at once.
    Step(16);
    EXPECT_EQ(Gaps(board), (std::set<Cell>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    // A value of -1 means not seen yet, so the loop keeps the first frame in which each thing
    // happened.
    std::vector<int> refilledAt(4, -1), restedAt(4, -1);
    for (int frame = 1; frame <= 40; ++frame) {
        Step(16);
        for (int c = 0; c < 4; ++c) {
            // Once the gap is at the top, the tile in row 1 is the one directly below it, and the
            // refill waits for this tile to land.
            hxCMovingObject* below = board.MovingTileAt(c, 1);
            if (restedAt[size_t(c)] < 0 && !below->IsMoving()) restedAt[size_t(c)] = frame;
            if (refilledAt[size_t(c)] < 0 && board.MovingTileAt(c, 0)->live) refilledAt[size_t(c)] = frame;
        }
        // Untouched columns keep their pieces.
        EXPECT_TRUE(board.MovingTileAt(4, 0)->live && board.MovingTileAt(5, 0)->live);
    }
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        // Twenty steps of a twentieth of a cell, and one more to land.
        EXPECT_EQ(restedAt[size_t(c)], 21);
        // The landing is seen in frame 21 and the new piece in frame 22, well inside the 40 frames
        // watched.
        EXPECT_EQ(refilledAt[size_t(c)], restedAt[size_t(c)] + 1);
        hxCMovingObject* top = board.MovingTileAt(c, 0);
        // A refilled tile has to be back among the board's sprites as well as live, or it would
        // hold a piece that is not drawn.
        EXPECT_TRUE(top->attached);
        EXPECT_TRUE(top->sprite->linkedInGet());
        EXPECT_FLOAT_EQ(top->posGet().y, 100.0f);
        EXPECT_FLOAT_EQ(top->posGet().x, board.CellCentre(uint16_t(c), 0).x);
    }
}

TEST_F(MatchThreeTest, ASeedGivesTheSameStartingBoard) {
    auto layout = [this](uint32_t seed) {
        // The seed comes before the board is opened, since the pieces are drawn at random while
        // the board is set up.
        EngineRandom().Seed(seed);
        CMatchThree* game = OpenBoard();
        std::vector<std::string> pieces;
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r) {
                hxCMovingObject* tile = game->board->MovingTileAt(c, r);
                EXPECT_FLOAT_EQ(tile->posGet().x, game->board->CellCentre(uint16_t(c), uint16_t(r)).x);
                pieces.push_back(PieceAt(*game->board, c, r));
            }
        CloseGame();
        return pieces;
    };
    const std::vector<std::string> first = layout(9);
    // The thirty cells of this layout show all six pieces, so the comparison below is not between
    // two uniform boards.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 6u);
    EXPECT_EQ(layout(9), first);
    EXPECT_NE(layout(10), first);
}

TEST_F(MatchThreeTest, BadGridsAndMissingPiecesAreLoggedAndDoNotCrash) {
    // The board field says whether a board is made at all, and pieces how many images load. A bad
    // size gives no board, while missing images still give one with fewer pieces or none.
    struct Case {
        const char* keys;
        bool board;
        size_t pieces;
        std::vector<std::string> logged;
    } const cases[] = {
        {"gridXSize = 1, gridYSize = 4, piece1 = 'pieces/p1.png'",
         false,
         0,
         {"ERROR: match-three \"gridXSize\" is 1"}},
        {"gridXSize = 4, gridYSize = -1, piece1 = 'pieces/p1.png'",
         false,
         0,
         {"ERROR: match-three \"gridYSize\" is -1"}},
        {"gridXSize = 4, gridYSize = 4, piece1 = 'pieces/none.png', piece2 = 'pieces/p2.png'",
         true,
         1,
         {"Warning: match-three piece \"pieces/none.png\" did not load"}},
        {"gridXSize = 4, gridYSize = 4, piece1 = 'pieces/none.png'",
         true,
         0,
         {"Warning: match-three piece \"pieces/none.png\"",
          "ERROR: match-three has no piece image that loads"}},
        {"gridXSize = 4, gridYSize = 4", true, 0, {"ERROR: match-three has no piece image that loads"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The capture must exist before Open, because the messages are logged while the game is
        // opening. A new one for each case keeps out the lines of the case before.
        test::LogCapture log;
        CMatchThree* game = Open(std::string("xOrigin = 100, yOrigin = 100, ") + c.keys);
        ASSERT_NE(game, nullptr);
        for (const std::string& line : c.logged)
            EXPECT_TRUE(log.Contains(line)) << log.Text();
        ASSERT_EQ(game->board != nullptr, c.board);
        if (game->board) {
            EXPECT_EQ(game->board->pieces.size(), c.pieces);
        }
        Begin();
        // Half a second of frames shows that the game keeps running without a board or without
        // pieces.
        for (int i = 0; i < 30; ++i)
            Step(16);
        // The point is the centre of the top-left cell, and a click there is handled just when at
        // least one piece image loaded.
        EXPECT_EQ(game->mouseDownHandle(hxPoint(100, 100)), c.pieces > 0);
        CloseGame();
    }
}

} // namespace
