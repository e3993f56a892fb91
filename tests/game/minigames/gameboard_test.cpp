/*
 * Checks the grid of a picture board: how tiles are made and named, how a picture is cut into
 * cells, and how tiles are hit, removed, slid, swapped and scrambled. Tests that need real
 * positions start from CutBoard, which writes a PNG, loads it as a texture and cuts it into a 4 x
 * 3 board with 11 tiles, so cell (3, 2) starts empty. Tests about the grid alone build a board
 * without a picture. Random moves draw from the shared EngineRandom(), so those tests seed it just
 * before the calls they compare.
 */
#include "game/minigames/gameboard.h"
#include "game/minigames/matchthreeboard.h"
#include "game/scene/otherobjects.h"
#include "helix/hxgetters.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "tests/game/minigames/minigamefixture.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZB50;

class GameBoardTest : public minigametest::MiniGameTest {
protected:
    // A picture in the asset tree, loaded as a texture.
    std::shared_ptr<hxITexture> Picture(int width, int height, const std::string& name = "pic.png") {
        std::string error;
        // Four bytes per pixel, all 0xC0. The casts make the product a size_t instead of an int;
        // 401 x 300 needs 481200 bytes.
        const std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0xC0);
        EXPECT_TRUE(mkscene::WritePng(rgba, width, height,
                                      (vfstest::FileLayerTest::root / "assets" / name).string(), error))
            << error;
        // The PNG already lies in the assets folder when the file system is set up, and only then
        // is it loaded by its bare name.
        InitFileSystem();
        std::shared_ptr<hxITexture> texture = hxEngineFactoryGet()->textureLoad(name.c_str());
        // EXPECT does not end the function, so a failed load is reported here and null still goes
        // back to the caller.
        EXPECT_TRUE(texture && texture->widthGet() == width) << name;
        return texture;
    }

    // A board of 4 columns and 3 rows, the last cell empty, cut from a
    // 401 x 300 picture centred on (500, 400).
    std::unique_ptr<CMatchThreeBoard> CutBoard() {
        // 401 / 4 gives cells 100 pixels wide with one column left over. The picture's left edge
        // is at 500 - 200.5 = 299.5 and its top at 400 - 150 = 250; the points and homes expected
        // below follow from these two numbers.
        auto board = std::make_unique<CMatchThreeBoard>(hxV3d(500, 400, 1), 4, 3, 11);
        board->SetUpFromTexture(Picture(401, 300));
        return board;
    }

    // Gives (-1, -1) when the board does not hold the tile. FindTile fills unsigned values that
    // are widened to int, so no real cell can equal that pair.
    static std::pair<int, int> CellOf(const CGameBoard& board, const hxCPickableObject* tile) {
        uint16_t c = 0, r = 0;
        return board.FindTile(tile, c, r) ? std::pair<int, int>(c, r) : std::pair<int, int>(-1, -1);
    }
    // Truncates, so 349.5 becomes 349: half a pixel off a tile's centre, still well inside its
    // 100-pixel cell.
    static hxPoint At(const hxV3d& v) { return hxPoint(int32_t(v.x), int32_t(v.y)); }
};

// The row runs fastest: 11 tiles fill columns 0 to 2 with nine and then rows 0 and 1 of column 3.
TEST_F(GameBoardTest, TilesAreMadeColumnByColumnUpToTheCount) {
    CMatchThreeBoard board(hxV3d(0, 0, 1), 4, 3, 11);
    EXPECT_EQ(board.ColumnsGet(), 4);
    EXPECT_EQ(board.RowsGet(), 3);
    std::vector<std::string> names;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) {
            hxCPickableObject* tile = board.TileAtCell(c, r);
            if (c == 3 && r == 2) {
                EXPECT_EQ(tile, nullptr);
                continue;
            }
            ASSERT_NE(tile, nullptr) << c << "," << r;
            // The board hands out the base pointer, but its tiles must really be hxCMovingObject:
            // the slide, glide and scramble tests use an unchecked static_cast on them.
            auto* moving = dynamic_cast<hxCMovingObject*>(tile);
            ASSERT_NE(moving, nullptr);
            EXPECT_TRUE(moving->live);
            EXPECT_FALSE(moving->IsMoving());
            names.push_back(tile->name.c_str());
        }
    EXPECT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "gameTile 0,0");
    EXPECT_EQ(names[1], "gameTile 0,1");
    // With three rows, tile (c, r) sits at index c * 3 + r, so index 3 is the top of column 1 and
    // the last, index 10, is (3, 1).
    EXPECT_EQ(names[3], "gameTile 1,0");
    EXPECT_EQ(names.back(), "gameTile 3,1");
    EXPECT_EQ(board.TileAtCell(-1, 0), nullptr);
    EXPECT_EQ(board.TileAtCell(4, 0), nullptr);
    EXPECT_EQ(board.TileAtCell(0, 3), nullptr);
}

TEST_F(GameBoardTest, APictureIsCutIntoWholeCellsAroundItsCentre) {
    std::unique_ptr<CMatchThreeBoard> board = CutBoard();
    ASSERT_TRUE(board->boardSprite);
    EXPECT_EQ(board->imageWidth, 401);
    EXPECT_EQ(board->imageHeight, 300);
    EXPECT_EQ(board->cellWidth, 100);
    EXPECT_EQ(board->cellHeight, 100);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) {
            hxCPickableObject* tile = board->TileAtCell(c, r);
            if (tile == nullptr) continue;
            SCOPED_TRACE(tile->name.c_str());
            ASSERT_TRUE(tile->sprite);
            // The source rectangle is in picture pixels counted from the top left corner, while
            // homePos is the cell's centre on the screen.
            const hxRect source = tile->sprite->drawSpecGet()->sourceRectGet();
            EXPECT_EQ(source.left, c * 100);
            EXPECT_EQ(source.top, r * 100);
            EXPECT_EQ(source.right - source.left, 100);
            EXPECT_EQ(source.bottom - source.top, 100);
            // 500 + c * 100 + 50 - 200.5 and 400 + r * 100 + 50 - 150.
            EXPECT_FLOAT_EQ(tile->homePos.x, 349.5f + float(c) * 100.0f);
            EXPECT_FLOAT_EQ(tile->homePos.y, 300.0f + float(r) * 100.0f);
            EXPECT_FLOAT_EQ(tile->posGet().x, tile->homePos.x);
            EXPECT_TRUE(tile->sprite->linkedInGet());
        }
    EXPECT_TRUE(board->AllTilesHome());
}

TEST_F(GameBoardTest, PointsHitTilesNotGapsNorRemovedTiles) {
    std::unique_ptr<CMatchThreeBoard> board = CutBoard();
    hxCPickableObject* first = board->TileAtCell(0, 0);
    hxCPickableObject* last = board->TileAtCell(3, 1);
    // The gaps follow from the left edge 299.5 and the top 250. (650, 520) is 3.5 cells across and
    // 2.7 down, which is cell (3, 2). (700, 310) is 400.5 pixels across, just past the four whole
    // columns.
    struct Case {
        hxPoint point;
        hxCPickableObject* tile;
    } const cases[] = {
        {At(first->homePos), first},  {At(last->homePos), last},
        {hxPoint(650, 520), nullptr}, // the empty cell
        {hxPoint(700, 310), nullptr}, // the leftover pixel column
        {hxPoint(200, 100), nullptr}, // off the board
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        EXPECT_EQ(board->TileAtPoint(c.point), c.tile);
        // Naming the class skips virtual dispatch, so the plain board's own lookup must agree with
        // the one called through the derived board.
        EXPECT_EQ(board->CGameBoard::TileAtPoint(c.point), c.tile);
    }
    // The removed tile is still read below, so RemoveTile must leave the object alive and only
    // unlink its sprite and detach it.
    board->RemoveTile(0, 0);
    EXPECT_EQ(board->TileAtPoint(At(first->homePos)), nullptr);
    EXPECT_FALSE(first->sprite->linkedInGet());
    EXPECT_FALSE(first->attached);
}

TEST_F(GameBoardTest, SlidesGoToTheFirstEmptyNeighbourOnly) {
    std::unique_ptr<CMatchThreeBoard> board = CutBoard();
    // No empty neighbour: nothing changes.
    hxCPickableObject* corner = board->TileAtCell(0, 0);
    board->SlideTile(corner);
    EXPECT_EQ(CellOf(*board, corner), std::make_pair(0, 0));
    EXPECT_FALSE(static_cast<hxCMovingObject*>(corner)->IsMoving());

    // Next to the empty cell (3, 2): the tile takes the cell and glides.
    auto* above = static_cast<hxCMovingObject*>(board->TileAtCell(3, 1));
    const hxV3d from = above->posGet();
    board->SlideTile(above);
    EXPECT_EQ(CellOf(*board, above), std::make_pair(3, 2));
    EXPECT_EQ(board->TileAtCell(3, 1), nullptr);
    EXPECT_TRUE(above->IsMoving());
    EXPECT_FLOAT_EQ(above->posGet().y, from.y) << "a glide starts where the tile is";
    const hxV3d target = board->CellCentre(3, 2);
    EXPECT_FLOAT_EQ(above->goalPos.y, target.y);

    // The plain board's swap places at once.
    hxCPickableObject* left = board->TileAtCell(2, 2);
    // The slide left (3, 1) empty, so this moves the tile from (2, 2) into an empty cell. The
    // qualified call picks the plain version; SwapCells called on the match-three board itself
    // starts a glide instead, as the next test shows.
    board->CGameBoard::SwapCells(2, 2, 3, 1);
    EXPECT_EQ(CellOf(*board, left), std::make_pair(3, 1));
    EXPECT_FLOAT_EQ(left->posGet().x, board->CellCentre(3, 1).x);
    EXPECT_FLOAT_EQ(left->posGet().y, board->CellCentre(3, 1).y);
}

TEST_F(GameBoardTest, AGlideTakesTenStepsAndLandsExactlyOnTheEleventh) {
    std::unique_ptr<CMatchThreeBoard> board = CutBoard();
    auto* tile = static_cast<hxCMovingObject*>(board->TileAtCell(2, 2));
    board->SwapCells(2, 2, 3, 2);
    const hxV3d target = board->CellCentre(3, 2);
    // The limit of 100 ends the loop if the tile never arrives. The comparisons after it are exact
    // on purpose: the tile must end on the target itself, not on a sum of steps that comes close.
    int steps = 0;
    while (tile->IsMoving() && steps < 100) {
        tile->MoveStep(0.1f);
        ++steps;
    }
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(tile->posGet().x, target.x);
    EXPECT_EQ(tile->posGet().y, target.y);
    // Not moving: a step does nothing.
    tile->MoveStep(0.1f);
    EXPECT_EQ(tile->posGet().x, target.x);

    // Within half a pixel on every axis it lands at once.
    tile->goalPos = hxV3d(target.x + 0.4f, target.y - 0.4f, 1.0f);
    tile->sparePos = tile->posGet();
    tile->MoveStep(0.05f);
    EXPECT_EQ(tile->posGet().x, target.x + 0.4f);
    EXPECT_FALSE(tile->IsMoving());
}

TEST_F(GameBoardTest, HomeMeansWithinATenthOfAPixelAndNoRotation) {
    struct Case {
        float dx, dy, rotation;
        bool home;
    } const cases[] = {
        {0.0f, 0.0f, 0.0f, true},         {0.1f, 0.0f, 0.0f, true},    {-0.1f, 0.1f, 0.0f, true},
        {0.11f, 0.0f, 0.0f, false},       {0.0f, -0.11f, 0.0f, false}, {0.0f, 0.0f, 0.001f, false},
        {0.0f, 0.0f, -6.2831855f, false},
    };
    std::unique_ptr<CMatchThreeBoard> board = CutBoard();
    hxCPickableObject* tile = board->TileAtCell(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dy) + " " + std::to_string(c.rotation));
        // Only the sprite moves; homePos stays as the reference. Each case sets both position and
        // rotation, so nothing carries over from the case before.
        tile->sprite->posSet(hxV3d(tile->homePos.x + c.dx, tile->homePos.y + c.dy, 1.0f));
        tile->rotation = c.rotation;
        EXPECT_EQ(board->AllTilesHome(), c.home);
    }
    tile->rotation = 0.0f;
    tile->sprite->posSet(tile->homePos);
    // The board is already home here, and snapping must keep it so.
    board->SnapTilesHome();
    EXPECT_TRUE(board->AllTilesHome());
    // Without tiles the board is home.
    EXPECT_TRUE(CMatchThreeBoard(hxV3d(0, 0, 1), 2, 2, 0).AllTilesHome());
}

TEST_F(GameBoardTest, RandomNeighboursStayInsideAndDrawThreeNumbers) {
    CMatchThreeBoard board(hxV3d(0, 0, 1), 4, 3, 12);
    struct Case {
        int c, r;
        std::set<std::pair<int, int>> allowed;
    } const cases[] = {
        {0, 0, {{1, 0}, {0, 1}}},
        {3, 2, {{2, 2}, {3, 1}}},
        {0, 2, {{1, 2}, {0, 1}}},
        {3, 0, {{2, 0}, {3, 1}}},
        {1, 1, {{0, 1}, {2, 1}, {1, 0}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c) + "," + std::to_string(c.r));
        std::set<std::pair<int, int>> seen;
        // 64 seeds give each allowed neighbour a chance to turn up. The set comparison below then
        // fails both for a cell outside the list and for an allowed one that is never picked.
        for (uint32_t seed = 1; seed <= 64; ++seed) {
            EngineRandom().Seed(seed);
            int32_t column = c.c, row = c.r;
            // The cell is passed by reference: the start cell goes in and the picked neighbour
            // comes out.
            hxCPickableObject* tile = board.PickRandomNeighbour(column, row);
            EXPECT_EQ(tile, board.TileAtCell(column, row));
            seen.insert({column, row});
            // Always three draws: the fourth number is the generator's next.
            TRandom fresh;
            fresh.Seed(seed);
            for (int n = 0; n < 3; ++n)
                fresh.Next();
            // Equal next numbers mean both generators stand at the same place. If the number of
            // draws depended on the cell, a seed's later results would shift with it.
            EXPECT_EQ(EngineRandom().Next(), fresh.Next());
        }
        EXPECT_EQ(seen, c.allowed);
    }
}

TEST_F(GameBoardTest, AScrambleKeepsOneEmptyCellAndASeedRepeatsIt) {
    auto scrambled = [this](uint32_t seed) {
        std::unique_ptr<CMatchThreeBoard> board = CutBoard();
        // Seeded after the board is built, so anything drawn during the building cannot shift the
        // sequence of the scramble.
        EngineRandom().Seed(seed);
        for (int n = 0; n < 100; ++n)
            board->ScrambleStep();
        std::vector<std::string> cells;
        int empty = 0;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 3; ++r) {
                hxCPickableObject* tile = board->TileAtCell(c, r);
                empty += tile == nullptr;
                cells.push_back(tile != nullptr ? tile->name.c_str() : "-");
                // Tiles jump at once, without gliding.
                if (tile != nullptr) {
                    EXPECT_FLOAT_EQ(tile->posGet().x, board->CellCentre(c, r).x);
                    EXPECT_FALSE(static_cast<hxCMovingObject*>(tile)->IsMoving());
                }
            }
        EXPECT_EQ(empty, 1);
        return cells;
    };
    // Layouts are compared as tile names listed column by column, with "-" for the empty cell.
    const std::vector<std::string> first = scrambled(5);
    EXPECT_EQ(scrambled(5), first);
    EXPECT_NE(scrambled(6), first);
}

TEST_F(GameBoardTest, SwappedTilesExchangeCellsAndPositions) {
    std::unique_ptr<CMatchThreeBoard> board = CutBoard();
    hxCPickableObject* a = board->TileAtCell(0, 0);
    hxCPickableObject* b = board->TileAtCell(3, 1);
    // Both positions are copied first, because the swap changes what posGet returns.
    const hxV3d atA = a->posGet(), atB = b->posGet();
    // Swapping a tile with itself must not clear its cell.
    board->SwapTiles(a, a);
    EXPECT_EQ(CellOf(*board, a), std::make_pair(0, 0));
    board->SwapTiles(a, b);
    EXPECT_EQ(CellOf(*board, a), std::make_pair(3, 1));
    EXPECT_EQ(CellOf(*board, b), std::make_pair(0, 0));
    EXPECT_FLOAT_EQ(a->posGet().x, atB.x);
    EXPECT_FLOAT_EQ(b->posGet().y, atA.y);
    // A tile of another board changes nothing.
    hxCMovingObject stranger("stranger", nullptr, 0);
    board->SwapTiles(a, &stranger);
    EXPECT_EQ(CellOf(*board, a), std::make_pair(3, 1));
}

} // namespace
