/*
 * Plays the sliding square puzzle by sending clicks to the game and stepping a simulated clock. A
 * scene with the picture is written first, then the game is opened on it, and the opening
 * conversation has to be over before clicks slide anything. The helpers turn the board into a
 * short text, so a test can compare whole positions, and a breadth-first search over such texts
 * supplies the clicks that solve a scrambled board. Where a test needs a known position it puts
 * the tiles home and swaps two cells instead. The tests then look at the gliding tile, the hidden
 * picture, the effects and the reward screen.
 */
#include "game/minigames/matchthreeboard.h"
#include "game/minigames/slidersquare.h"
#include "game/scene/otherobjects.h"
#include "helix/hxisprite.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/support/logcapture.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;

class SliderSquareTest : public minigametest::MiniGameTest {
protected:
    // The manager has to know the window class before a script names it, so registration comes
    // ahead of any Open.
    void SetUp() override {
        MiniGameTest::SetUp();
        RegisterWindowClass<hxCSliderSquare>(*manager, "SliderASquare");
    }

    // A scene with the picture to cut: "tiles", width x height, centred on
    // (300, 200).
    void WritePicture(int width, int height, bool withTiles = true) {
        // The background and the cup stay clear of the picture around (300, 200), so clicks on the
        // board meet neither.
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30), Box("PCK-cup", 600, 20, 8, 8)};
        // Boxes are placed by their top left corner: a 90 x 90 picture starts at (255, 155) and
        // ends at (345, 245).
        if (withTiles) scene.layers.push_back(Box("tiles", 300 - width / 2, 200 - height / 2, width, height));
        WriteScene(scene);
    }

    // The numbers go into the script as text, so out of range values reach the game's own checks.
    // The extra keys follow the last value directly and must start with a comma.
    hxCSliderSquare* Open(int columns, int rows, const std::string& extra = "") {
        return OpenGame<hxCSliderSquare>("SliderASquare", "gridXSize = " + std::to_string(columns) +
                                                              ", gridYSize = " + std::to_string(rows) +
                                                              ", xOrigin = 300, yOrigin = 200" + extra);
    }

    // The home cell of a tile, from its name.
    static std::pair<int, int> Home(const hxCPickableObject* tile) {
        // A name of another form leaves -1 in both, which Unscramble would turn into a huge index,
        // so pass only tiles of the board.
        int c = -1, r = -1;
        std::sscanf(tile->name.c_str(), "gameTile %d,%d", &c, &r);
        return {c, r};
    }

    // Every tile back into its home cell, laid out.
    static void Unscramble(CMatchThreeBoard& board) {
        // The tiles are all taken out before any is put back. Moving one straight into an occupied
        // cell would delete the tile still there, as a unique_ptr drops what it held. The cell
        // that no tile names as home stays empty.
        std::vector<std::unique_ptr<hxCPickableObject>> tiles;
        for (auto& column : board.columns)
            for (auto& cell : column)
                if (cell) tiles.push_back(std::move(cell));
        for (auto& tile : tiles) {
            const auto [c, r] = Home(tile.get());
            board.columns[size_t(c)][size_t(r)] = std::move(tile);
        }
        // The loops above change only the cells, so the tiles still have to be moved to where
        // their new cells are.
        board.LayoutTiles();
    }

    static hxPoint Centre(hxCPickableObject* tile) {
        const hxV3d at = tile->posGet();
        return hxPoint(int32_t(at.x), int32_t(at.y));
    }

    // Ticks until the sliding tile has arrived.
    int Glide(hxCSliderSquare* game) {
        // The limit of 100 ticks turns a glide that never ends into a wrong count instead of a
        // hanging test.
        int ticks = 0;
        while (game->slidingTile != nullptr && ticks < 100) {
            Step(16);
            ++ticks;
        }
        return ticks;
    }
};

// The board as text, cell (c, r) at r * columns + c: the home index of the
// tile there, '.' for the empty cell.
std::string BoardText(const CGameBoard& board) {
    // With three columns, the tile whose home is (1, 2) is written as 2 * 3 + 1 = '7'. The
    // characters stay digits for up to ten tiles.
    const int columns = board.ColumnsGet(), rows = board.RowsGet();
    std::string text(size_t(columns * rows), '.');
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            if (const hxCPickableObject* tile = board.TileAtCell(c, r)) {
                int hc = 0, hr = 0;
                std::sscanf(tile->name.c_str(), "gameTile %d,%d", &hc, &hr);
                text[size_t(r * columns + c)] = char('0' + hr * columns + hc);
            }
    return text;
}

// The cells (as indices) whose tiles slide into the empty cell, in order,
// on a shortest way from the board to the solved board.
std::vector<int> Solve(const std::string& start, int columns) {
    // For nine cells the goal is "01234567.", with the empty cell last.
    std::string goal;
    for (size_t i = 0; i + 1 < start.size(); ++i)
        goal += char('0' + i);
    goal += '.';
    // Each position reached is stored with the one before it and the cell whose tile moved. The
    // start carries -1, which ends the walk back below.
    std::map<std::string, std::pair<std::string, int>> cameFrom{{start, {"", -1}}};
    std::deque<std::string> open{start};
    while (!open.empty() && !cameFrom.count(goal)) {
        const std::string state = open.front();
        open.pop_front();
        const int empty = int(state.find('.'));
        const int ec = empty % columns, er = empty / columns, rows = int(state.size()) / columns;
        const int moves[4][2] = {{ec - 1, er}, {ec + 1, er}, {ec, er - 1}, {ec, er + 1}};
        // In "0123456.7" the empty cell is index 7, at (1, 2). Its right neighbour, index 8,
        // slides in and gives "01234567.", stored with cell 8.
        for (const auto& [c, r] : moves) {
            if (c < 0 || r < 0 || c >= columns || r >= rows) continue;
            std::string next = state;
            std::swap(next[size_t(empty)], next[size_t(r * columns + c)]);
            // The emplace fails for a position already known, so the first and therefore shortest
            // way to it is kept and no position is queued twice.
            if (cameFrom.emplace(next, std::make_pair(state, r * columns + c)).second) open.push_back(next);
        }
    }
    // Walks from the goal to the start and collects the moves backwards, hence the reverse. The
    // path is empty both for a solved start and for a goal that was never reached.
    std::vector<int> path;
    for (std::string at = goal; cameFrom.count(at) && cameFrom[at].second >= 0; at = cameFrom[at].first)
        path.push_back(cameFrom[at].second);
    std::reverse(path.begin(), path.end());
    return path;
}

// The seed is set before the game opens so that the scramble is the same on each run, and the log
// is captured from then on to include errors of the set-up.
TEST_F(SliderSquareTest, ASeededScrambleIsSolvedByClickingTilesAndEndsWithOneRewardScreen) {
    WritePicture(90, 90);
    EngineRandom().Seed(3);
    test::LogCapture log;
    hxCSliderSquare* game = Open(3, 3);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->board);
    Begin();
    EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();

    // The whole picture is not drawn; the board shows it in pieces.
    hxCPickableObject* picture = game->FindTilesObject();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->attached);
    EXPECT_FALSE(picture->sprite->linkedInGet());
    // 90 px over 3 columns.
    EXPECT_EQ(game->board->cellWidth, 30);

    const std::string start = BoardText(*game->board);
    ASSERT_EQ(std::count(start.begin(), start.end(), '.'), 1) << start;
    // A scramble that happened to end solved would leave no path to click.
    ASSERT_FALSE(game->IsSolved()) << "the seed must scramble";
    const std::vector<int> path = Solve(start, 3);
    ASSERT_FALSE(path.empty()) << start;

    for (int cell : path) {
        // Back from index to cell: 7 is column 7 % 3 = 1, row 7 / 3 = 2.
        hxCPickableObject* tile = game->board->TileAtCell(cell % 3, cell / 3);
        ASSERT_NE(tile, nullptr);
        EXPECT_FALSE(game->SolvedGet());
        EXPECT_TRUE(game->mouseDownHandle(Centre(tile)));
        EXPECT_EQ(game->slidingTile, tile);
        // Eleven ticks of 16 ms, 176 ms for one cell.
        EXPECT_EQ(Glide(game), 11);
    }
    EXPECT_EQ(BoardText(*game->board), "01234567.");
    // The tick after the last arrival finds the puzzle solved, and the whole
    // picture fills the empty cell in; it never takes clicks.
    Step(16);
    ASSERT_TRUE(game->SolvedGet());
    EXPECT_TRUE(picture->sprite->linkedInGet());
    EXPECT_FALSE(picture->attached);
    const uint32_t solvedAt = game->solvedTime;
    // Tile (2, 1) sits right above the empty cell (2, 2), so it would slide if the solved game
    // still took clicks.
    EXPECT_FALSE(game->mouseDownHandle(Centre(game->board->TileAtCell(2, 1))));
    EXPECT_EQ(game->slidingTile, nullptr);

    while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
        Step(16);
    // The two bounds leave room only for the first 16 ms tick after 2000 ms: 125 ticks make
    // exactly 2000, which is still too early.
    EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
    EXPECT_LE(uint32_t(platform.now) - solvedAt, 2016u);
    Step(16);
    // Time goes on after the first reward screen to show that a second one is not asked for.
    Step(500);
    EXPECT_EQ(RewardScreens(), 1);
    EXPECT_TRUE(game->board->AllTilesHome());
}

TEST_F(SliderSquareTest, ClicksWhileGlidingOnTheEmptyCellOrUnderADialogueSlideNothing) {
    WritePicture(90, 90);
    hxCSliderSquare* game = Open(3, 3);
    ASSERT_NE(game, nullptr);
    // A step of no time lets the game bring up its opening conversation without moving the clock.
    Step(0);
    ASSERT_NE(Dialogue(), nullptr);
    CMatchThreeBoard& board = *game->board;
    // One move from solved: tile 7 in the last cell, (1, 2) empty.
    Unscramble(board);
    // Naming the base class runs its plain swap and not a version of CMatchThreeBoard. Tile 7 goes
    // to (2, 2) and the empty cell to (1, 2).
    board.CGameBoard::SwapCells(1, 2, 2, 2);
    ASSERT_EQ(BoardText(board), "0123456.7");
    hxCPickableObject* seven = board.TileAtCell(2, 2);

    // The opening conversation is up: not handled.
    EXPECT_FALSE(game->mouseDownHandle(Centre(seven)));
    EXPECT_EQ(game->slidingTile, nullptr);
    EXPECT_EQ(BoardText(board), "0123456.7");
    Begin();

    // The empty cell and points off the board: handled, nothing slides.
    for (const hxPoint& point : {hxPoint(300, 230), hxPoint(50, 50), hxPoint(346, 200)}) {
        // The board spans 255 to 345 across and 155 to 245 down. (300, 230) is the centre of the
        // empty cell (1, 2), and (346, 200) is just past the right edge.
        SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
        EXPECT_TRUE(game->mouseDownHandle(point));
        EXPECT_EQ(game->slidingTile, nullptr);
        EXPECT_EQ(BoardText(board), "0123456.7");
    }
    // A tile without an empty neighbour is held for one tick and stays.
    hxCPickableObject* corner = board.TileAtCell(0, 0);
    EXPECT_TRUE(game->mouseDownHandle(Centre(corner)));
    EXPECT_EQ(game->slidingTile, corner);
    Step(16);
    EXPECT_EQ(game->slidingTile, nullptr);
    EXPECT_EQ(BoardText(board), "0123456.7");

    // A slide; a click while it glides does nothing; after it, clicks work.
    hxCPickableObject* four = board.TileAtCell(1, 1);
    EXPECT_TRUE(game->mouseDownHandle(Centre(four)));
    // The cells change at the click, before the glide has played: index 4 is empty at once and
    // tile 4 stands at index 7.
    EXPECT_EQ(BoardText(board), "0123.5647");
    Step(16);
    // Tile 3 is now beside the empty cell (1, 1), so the running glide is the one thing that holds
    // it back.
    hxCPickableObject* three = board.TileAtCell(0, 1);
    EXPECT_TRUE(game->mouseDownHandle(Centre(three)));
    EXPECT_EQ(game->slidingTile, four);
    EXPECT_EQ(BoardText(board), "0123.5647");
    // Ten more after the tick above, eleven in all as for any slide of one cell.
    EXPECT_EQ(Glide(game), 10);
    EXPECT_FLOAT_EQ(four->posGet().y, board.CellCentre(1, 2).y);
    EXPECT_TRUE(game->mouseDownHandle(Centre(three)));
    // The same click now moves tile 3 to the right, from index 3 to index 4.
    EXPECT_EQ(BoardText(board), "012.35647");
}

TEST_F(SliderSquareTest, ADoubleClickedTileSlidesOneCellOnly) {
    WritePicture(90, 90);
    hxCSliderSquare* game = Open(3, 3);
    ASSERT_NE(game, nullptr);
    Begin();
    CMatchThreeBoard& board = *game->board;
    Unscramble(board);
    board.CGameBoard::SwapCells(1, 2, 2, 2);
    ASSERT_EQ(BoardText(board), "0123456.7");
    // The second press lands while the tile glides, or on the cell it left.
    PlayerDoubleClick(Centre(board.TileAtCell(2, 2)));
    Glide(game);
    EXPECT_EQ(BoardText(board), "01234567.");
}

TEST_F(SliderSquareTest, SuccessEffectsGoRowByRowOverElevenTilesInTwelveSteps) {
    // 120 px over 4 columns and 90 px over 3 rows both give 30 px cells.
    WritePicture(120, 90);
    hxCSliderSquare* game = Open(4, 3);
    ASSERT_NE(game, nullptr);
    Begin();
    CMatchThreeBoard& board = *game->board;
    ASSERT_EQ(board.cellWidth, 30);
    ASSERT_FALSE(game->SolvedGet());
    Unscramble(board);
    Step(16);
    ASSERT_TRUE(game->SolvedGet());

    std::vector<size_t> effectsAfterEachStep;
    while (game->effectStepsRunning && effectsAfterEachStep.size() < 20) {
        // Each step of 51 ms brings one step of the effects, and the limit of 20 ends the loop if
        // they never stop.
        Step(51);
        effectsAfterEachStep.push_back(game->liveEffects.size());
    }
    // The twelfth step falls on the empty last cell and adds no effect, so the count stays at 11.
    EXPECT_EQ(effectsAfterEachStep, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11}));
    std::vector<minigametest::MiniGameTest::Point> expected;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (hxCPickableObject* tile = board.TileAtCell(c, r))
                expected.push_back({Centre(tile).x, Centre(tile).y});
    EXPECT_EQ(EffectPoints(*game), expected);
    // 300 - 60 + 15 and 200 - 45 + 15.
    EXPECT_EQ(expected.front(), minigametest::MiniGameTest::Point(255, 170));
}

TEST_F(SliderSquareTest, BadGridsAndAMissingPictureAreLoggedAndNeverComplete) {
    // The message has to show the value as the script gave it. Cut to 16 bits, 70000 would read as
    // 4464 and pass for a real size.
    struct Case {
        int columns, rows;
        bool withTiles;
        const char* logged;
    } const cases[] = {
        {1, 3, true, "ERROR: sliding squares \"gridXSize\" is 1"},
        {3, -1, true, "ERROR: sliding squares \"gridYSize\" is -1"},
        {70000, 3, true, "ERROR: sliding squares \"gridXSize\" is 70000"},
        {3, 3, false, "ERROR: sliding squares of \"lvl\": the scene has no \"tiles\" layer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        WritePicture(90, 90, c.withTiles);
        test::LogCapture log;
        hxCSliderSquare* game = Open(c.columns, c.rows);
        ASSERT_NE(game, nullptr);
        Begin();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // A bad grid leaves the game without a board, while a good grid with no picture still gets
        // one.
        EXPECT_EQ(game->board != nullptr, !c.withTiles);
        EXPECT_TRUE(game->mouseDownHandle(hxPoint(300, 200)));
        // 40 steps of 100 ms are 4000 ms, well past the 2000 ms after which a solved game asks for
        // its reward screen.
        for (int i = 0; i < 40; ++i)
            Step(100);
        EXPECT_FALSE(game->SolvedGet());
        EXPECT_EQ(RewardScreens(), 0);
        CloseGame();
    }
}

// Until the solve; a rebuild after it keeps the picture shown.
TEST_F(SliderSquareTest, ARebuiltSceneKeepsTheWholePictureHiddenUntilTheSolve) {
    WritePicture(90, 90);
    hxCSliderSquare* game = Open(3, 3);
    ASSERT_NE(game, nullptr);
    Begin();
    game->rebuildRequested = true;
    game->RebuildScene();
    EXPECT_FALSE(game->rebuildRequested);
    // Looked up again because pointers from before a rebuild may no longer name an object of the
    // scene.
    hxCPickableObject* picture = game->FindTilesObject();
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->attached);
    EXPECT_FALSE(picture->sprite->linkedInGet());
    // The cup shows that the rebuild detaches the picture alone and not the other layers with it.
    EXPECT_TRUE(game->objects->objectFindByName("PCK-cup")->attached);

    Unscramble(*game->board);
    Step(16);
    ASSERT_TRUE(game->SolvedGet());
    game->rebuildRequested = true;
    game->RebuildScene();
    picture = game->FindTilesObject();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->sprite->linkedInGet());
    EXPECT_FALSE(picture->attached);
}

} // namespace
