// The mini-game levels of the built asset folder, played headless on
// OpenGL: each level script lays its game out, one frame shows the board
// with its pieces, and the game is played to its end through the pointer
// (tests/support/minigamesolvers.h) until the reward screen starts with the
// level's name and the fade heads for the next level.

#include "engine/graphics/image.h"
#include "engine/graphics/pngcodec.h"
#include "engine/platform/stringtable.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/scriptservices.h"
#include "game/classregistry.h"
#include "game/delayedbutton.h"
#include "game/minigames/jigsaw.h"
#include "game/minigames/matchthree.h"
#include "game/minigames/matchthreeboard.h"
#include "game/minigames/memorygame.h"
#include "game/minigames/pairsgame.h"
#include "game/minigames/slidersquare.h"
#include "game/minigames/spotthedifference.h"
#include "game/minigames/tilerotatechain.h"
#include "helix/hxistringtable.h"
#include "helix/hxitexture.h"
#include "tests/game/scene/hiddensceneplayfixture.h"
#include "tests/support/minigamesolvers.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace ZB50;

// The game's texts as the built folder has them.
class BuiltStringTable : public hxIStringTable {
public:
    explicit BuiltStringTable(TStringTable& table) : table(table) {}
    hxStr missingTextGet() override { return hxStr(kMissingString); }
    hxStr stringGet(const hxStr& label) override {
        TString text;
        return table.GetRaw(label, &text) ? hxStr(text) : missingTextGet();
    }

private:
    TStringTable& table;
};

// The levels of the built scripts as the adventure chains them: which
// level leads to which ("ACT1NextLev"), and which are hidden-object scenes.
struct LevelChain {
    std::map<std::string, std::string> before;
    std::set<std::string> scenes;

    LevelChain() {
        const std::regex next(R"re(ACT1NextLev\s*=\s*"scripts/levels/(\w+)\.lua")re");
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(ZB_BUILT_ASSETS) / "scripts/levels")) {
            std::ifstream in(entry.path());
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            const std::string level = entry.path().stem().string();
            if (text.find("COrvellaHOG") != std::string::npos) scenes.insert(level);
            for (std::sregex_iterator m(text.begin(), text.end(), next), end; m != end; ++m)
                before[(*m)[1]] = level;
        }
    }
    // The scene a level is played from: the nearest scene that leads to it.
    std::string SceneBefore(std::string level) const {
        for (size_t step = 0; step < before.size(); ++step) {
            const auto at = before.find(level);
            if (at == before.end()) return "";
            level = at->second;
            if (scenes.count(level) > 0) return level;
        }
        return "";
    }
};

struct MiniGameCase {
    const char* name;
    // The level's "ACT1NextLev".
    const char* next;
    // A sprite of the pieces the first frame must show.
    std::function<std::shared_ptr<hxISprite>(TWindow* game)> piece;
    // Plays the game to its end; an empty text when it got there.
    std::function<std::string(TWindow* game, minigamesolve::Pointer& pointer)> solve;
};

std::shared_ptr<hxISprite> SpriteOf(TWindow* game, const char* layer) {
    auto* scene = KindCast<CPickableObjectGame>(game);
    hxCPickableObject* object = scene != nullptr ? scene->objects->objectFindByName(layer) : nullptr;
    return object != nullptr ? object->sprite : nullptr;
}

template <class Game> Game* As(TWindow* game) {
    return KindCast<Game>(game);
}

// The sprite of the board's first tile.
std::shared_ptr<hxISprite> TileSprite(CGameBoard* board) {
    for (int c = 0; board != nullptr && c < board->ColumnsGet(); ++c)
        for (int r = 0; r < board->RowsGet(); ++r)
            if (hxCPickableObject* tile = board->TileAtCell(c, r)) return tile->sprite;
    return nullptr;
}

const MiniGameCase kMiniGames[] = {
    {"slider", "scripts/levels/matchthree.lua",
     [](TWindow* w) { return TileSprite(As<hxCSliderSquare>(w)->board.get()); },
     [](TWindow* w, minigamesolve::Pointer& p) {
         return minigamesolve::SolveSlider(*As<hxCSliderSquare>(w), p);
     }},
    {"matchthree", "scripts/levels/parlour.lua",
     [](TWindow* w) { return TileSprite(As<CMatchThree>(w)->board.get()); },
     [](TWindow* w, minigamesolve::Pointer& p) { return minigamesolve::MatchFour(*As<CMatchThree>(w), p); }},
    {"pairs", "scripts/levels/jigsaw.lua", [](TWindow* w) { return SpriteOf(w, "card_back_01"); },
     [](TWindow* w, minigamesolve::Pointer& p) {
         return minigamesolve::SolvePairs(*As<hxCPairsGame>(w), p);
     }},
    {"jigsaw", "scripts/levels/attic.lua", [](TWindow* w) { return SpriteOf(w, "PCK-piece_2_2"); },
     [](TWindow* w, minigamesolve::Pointer& p) { return minigamesolve::SolveJigsaw(*As<hxCJigsaw>(w), p); }},
    {"spotdiff", "scripts/levels/memory.lua", [](TWindow* w) { return SpriteOf(w, "PCK-diff1a"); },
     [](TWindow* w, minigamesolve::Pointer& p) {
         return minigamesolve::SolveSpotTheDifference(*As<hxCSpotTheDifference>(w), p);
     }},
    {"memory", "scripts/levels/tiles.lua", [](TWindow* w) { return SpriteOf(w, "PCK-key1"); },
     [](TWindow* w, minigamesolve::Pointer& p) {
         return minigamesolve::SolveMemory(*As<hxCMemoryGame>(w), p);
     }},
    {"tiles", "scripts/outro.lua", [](TWindow* w) { return SpriteOf(w, "PCK-tile_5"); },
     [](TWindow* w, minigamesolve::Pointer& p) {
         return minigamesolve::SolveTileRotation(*As<hxCTileRotateChain>(w), p);
     }},
};

class MiniGameLevelTest : public scenetest::HiddenSceneFrameTestOn<CHiddenObjectGame>,
                          public ::testing::WithParamInterface<MiniGameCase> {
protected:
    // The pointer as the window manager takes it from the platform.
    class TestPointer : public minigamesolve::Pointer {
    public:
        explicit TestPointer(MiniGameLevelTest& test) : test(test) {}
        void Press(const hxPoint& at) override {
            test.manager->HandleEvent(uitest::Event(kEventMove, at.x, at.y));
            test.manager->HandleEvent(uitest::Event(kEventLeftDown, at.x, at.y));
        }
        void MoveTo(const hxPoint& at) override {
            test.manager->HandleEvent(uitest::Event(kEventMove, at.x, at.y));
        }
        void Release(const hxPoint& at) override {
            test.manager->HandleEvent(uitest::Event(kEventLeftUp, at.x, at.y));
        }
        void Wait(int32_t ms) override {
            for (int32_t left = ms; left > 0; left -= kFrameMs)
                test.Play(std::min(left, kFrameMs));
        }

    private:
        static constexpr int32_t kFrameMs = 16;
        MiniGameLevelTest& test;
    };

    void SetUp() override {
        HiddenSceneFrameTestOn<CHiddenObjectGame>::SetUp();
        if (IsSkipped()) return;
        vfstest::MirrorFiles(ZB_BUILT_ASSETS, vfstest::FileLayerTest::root / "assets");
        InitFileSystem();
        game::RegisterGameWindowClasses(*manager);
        // The engine's own widgets: buttons run their commands, texts show.
        script->SetServices(&widgets);
        texts.SetQuiet(true);
        ASSERT_TRUE(texts.Load("strings.xml"));
        script->SetStringTable(&texts);
        SetGameStringTable(std::make_shared<BuiltStringTable>(texts));
        ASSERT_TRUE(script->RunFile("scripts/ui.lua"));
        // The interface coroutine, as the main loop runs it: buttons'
        // commands run while it waits for messages.
        StartMain("return function() while true do WaitForMessage() end end");
    }

    void TearDown() override {
        if (script != nullptr) script->SetStringTable(nullptr);
        TImageWindows::Install(nullptr);
        HiddenSceneFrameTestOn<CHiddenObjectGame>::TearDown();
    }

    // Runs the level's script into its own modal window, as the fade does,
    // and plays its opening; the game window, or null.
    TWindow* OpenLevel(const std::string& name) {
        const std::string script = "scripts/levels/" + name + ".lua";
        level = new TModalWindow();
        level->SetName(script.c_str());
        manager->PushModal(level);
        EXPECT_TRUE(manager->RunScriptFile(level, script.c_str())) << script;
        TWindow* game = level->FindChild("miniGame", kAnyDepth);
        if (game != nullptr) Begin();
        return game;
    }

    // Frames pass until done() holds, at most maxMs; false when it never did.
    bool PlayUntil(int32_t maxMs, const std::function<bool()>& done) {
        for (int32_t played = 0; !done(); played += 50) {
            if (played > maxMs) return false;
            Play(50);
        }
        return true;
    }

    std::string FadeTarget() {
        CFade* fade = Fade();
        return fade != nullptr ? fade->target.c_str() : "";
    }

    // The share of a cell's inner pixels on the frame that match the picture's
    // square cut for that cell (column, row).
    static double PictureShare(const std::vector<uint32_t>& frame, hxCSliderSquare& game, int column, int row,
                               const hxV3d& centre) {
        hxCPickableObject* tiles = game.objects->objectFindByName("tiles");
        if (tiles == nullptr || !tiles->textureGet()) return -1;
        std::shared_ptr<TTexture> picture = tiles->textureGet()->engineTextureGet();
        const int cellW = tiles->textureGet()->widthGet() / game.board->ColumnsGet(),
                  cellH = tiles->textureGet()->heightGet() / game.board->RowsGet();
        uint32_t* pixels = nullptr;
        int pitch = 0;
        if (!picture || !picture->Lock(pixels, pitch, kLockRead)) return -1;
        int same = 0, total = 0;
        for (int ty = 4; ty < cellH - 4; ++ty)
            for (int tx = 4; tx < cellW - 4; ++tx, ++total) {
                const uint32_t want =
                    pixels[size_t(row * cellH + ty) * size_t(pitch) + size_t(column * cellW + tx)];
                const uint32_t got =
                    At(frame, int(centre.x) - cellW / 2 + tx, int(centre.y) - cellH / 2 + ty);
                bool close = true;
                for (int shift : {16, 8, 0})
                    close = close && std::abs(Channel(want, shift) - Channel(got, shift)) <= 12;
                same += close;
            }
        picture->Unlock();
        return total > 0 ? double(same) / total : -1;
    }

    TScriptServices widgets;
    TStringTable texts;
};

TEST_P(MiniGameLevelTest, ShowsItsPiecesAndPlaysToTheNextLevel) {
    const MiniGameCase& c = GetParam();
    TWindow* game = OpenLevel(c.name);
    ASSERT_NE(game, nullptr) << c.name << ": no window \"miniGame\"";

    // The first frame: a painted board, and the pieces on it (the frame
    // changes where a piece lies once the piece is hidden).
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    std::set<uint32_t> colours(frame.begin(), frame.end());
    int lit = 0;
    for (uint32_t p : frame)
        lit += Channel(p, 16) + Channel(p, 8) + Channel(p, 0) > 60;
    EXPECT_GT(colours.size(), 2000u) << c.name;
    EXPECT_GT(lit, kScreenW * kScreenH / 2) << c.name;
    std::shared_ptr<hxISprite> piece = c.piece(game);
    ASSERT_TRUE(piece) << c.name;
    const hxV3d at = piece->posGet();
    piece->visibleSet(false);
    const std::vector<uint32_t> without = DrawFrame();
    piece->visibleSet(true);
    ASSERT_FALSE(without.empty());
    int changed = 0;
    for (int y = std::max(0, int(at.y) - 20); y <= std::min(kScreenH - 1, int(at.y) + 20); ++y)
        for (int x = std::max(0, int(at.x) - 20); x <= std::min(kScreenW - 1, int(at.x) + 20); ++x)
            changed += At(frame, x, y) != At(without, x, y);
    EXPECT_GT(changed, 200) << c.name << ": nothing drawn at (" << at.x << ", " << at.y << ")";

    TestPointer pointer(*this);
    const std::string why = c.solve(game, pointer);
    ASSERT_EQ(why, "") << c.name;

    if (std::string(c.name) == "matchthree") {
        // No winning test: the way on opens after a while of play.
        TWindow* button = level->FindChild("continue", kAnyDepth);
        ASSERT_NE(button, nullptr);
        const TRect r = button->GetScreenRect();
        // Its bar fills meanwhile, in bright gold below its plaque.
        const auto bar = [&] {
            return Count(DrawFrame(), r, [](uint32_t p) {
                return Channel(p, 16) > 200 && Channel(p, 8) > 140 && Channel(p, 0) < 170;
            });
        };
        const int empty = bar();
        for (int second = 0; second < 35; ++second)
            Play(1000);
        const int half = bar();
        for (int second = 35; second < 71; ++second)
            Play(1000);
        const int full = bar();
        EXPECT_GT(half - empty, 300) << "empty " << empty << ", half " << half;
        EXPECT_GT(full - half, 300) << "half " << half << ", full " << full;
        pointer.Click(hxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Play(16);
    } else {
        CRewardWindow* reward = nullptr;
        ASSERT_TRUE(
            PlayUntil(6000, [&] { return (reward = Find<CRewardWindow>("rewardScreen")) != nullptr; }))
            << c.name << ": no reward screen after the solve";
        EXPECT_EQ(std::string(reward->levelText.c_str()), c.name);
    }
    // The closing conversation is read through line by line, as a player
    // clicks; its end closes the level and the fade heads for the next one.
    ASSERT_TRUE(PlayUntil(8000,
                          [&] {
                              if (CConversationWindow* dialogue = Dialogue()) dialogue->conversationAdvance();
                              return !FadeTarget().empty();
                          }))
        << c.name << ": the level never closed";
    EXPECT_EQ(FadeTarget(), c.next);
}

// How many 32-pixel blocks of the frame show the detail of the scene's
// painting ("find/<scene>/split/Background.png"): in each of red, green and
// blue the frame there follows the painting, as a dimmed and softened
// copy's does (rooms laid out alike still differ in their colours).
int BlocksShowingThePainting(const std::vector<uint32_t>& frame, const std::string& scene) {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, channels = 0;
    if (!LoadPngImage(TString(("find/" + scene + "/split/Background.png").c_str()), pixels, width, height, channels))
        return -1;
    constexpr int kBlock = 32, kStep = 2, kScreenW = 1024, kScreenH = 768;
    int showing = 0;
    for (int by = 0; by + kBlock <= std::min(kScreenH, height); by += kBlock)
        for (int bx = 0; bx + kBlock <= std::min(kScreenW, width); bx += kBlock) {
            bool follows = true;
            for (int shift : {16, 8, 0}) {
                // The painting's bytes are blue, green, red, alpha.
                const int byte = 2 - shift / 8;
                double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
                for (int y = by; y < by + kBlock; y += kStep)
                    for (int x = bx; x < bx + kBlock; x += kStep) {
                        const double a = (frame[size_t(y) * kScreenW + size_t(x)] >> shift) & 0xFF,
                                     b = pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(byte)];
                        n += 1, sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
                    }
                const double va = saa - sa * sa / n, vb = sbb - sb * sb / n, cov = sab - sa * sb / n;
                // A flat patch of painting has no detail to follow.
                follows = follows && vb >= n * 9 && va >= n && cov / std::sqrt(va * vb) > 0.7;
            }
            showing += follows;
        }
    ReleasePngPixels(pixels);
    return showing;
}

// Every puzzle is played in front of the scene it follows: round its board
// the screen shows that scene's painting, dimmed, and no other scene's.
TEST_P(MiniGameLevelTest, TheBoardLiesOverThePaintingOfTheSceneItIsPlayedFrom) {
    const MiniGameCase& c = GetParam();
    const LevelChain chain;
    const std::string own = chain.SceneBefore(c.name);
    ASSERT_FALSE(own.empty()) << c.name << ": no scene leads to it";
    ASSERT_NE(OpenLevel(c.name), nullptr);
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    std::map<std::string, int> showing;
    int others = 0;
    for (const std::string& scene : chain.scenes) {
        showing[scene] = BlocksShowingThePainting(frame, scene);
        ASSERT_GE(showing[scene], 0) << scene << ": no painting";
        if (scene != own) others = std::max(others, showing[scene]);
    }
    std::string counts;
    for (const auto& [scene, n] : showing)
        counts += " " + scene + " " + std::to_string(n);
    EXPECT_GE(showing[own], 60) << c.name << " over " << own << "'s painting? blocks:" << counts;
    EXPECT_GT(showing[own], 2 * others) << c.name << " over " << own << "'s painting? blocks:" << counts;
}

// The board has no tile for its last cell: once solved, that cell still
// shows the picture's own square there, not a dark hole.
TEST_F(MiniGameLevelTest, TheSolvedSlidingSquaresShowTheWholePicture) {
    auto* game = KindCast<hxCSliderSquare>(OpenLevel("slider"));
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->board, nullptr);
    TestPointer pointer(*this);
    ASSERT_EQ(minigamesolve::SolveSlider(*game, pointer), "");
    ASSERT_TRUE(game->IsSolved());
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());

    CMatchThreeBoard& board = *game->board;
    const int columns = board.ColumnsGet(), rows = board.RowsGet();
    ASSERT_EQ(board.TileAtCell(columns - 1, rows - 1), nullptr);
    const double share = PictureShare(frame, *game, columns - 1, rows - 1,
                                      board.CellCentre(uint16_t(columns - 1), uint16_t(rows - 1)));
    ASSERT_GE(share, 0.0) << "no picture to compare with";
    EXPECT_GT(share, 0.9) << "of the pixels of the last square";
}

// A scramble that ends with the empty cell back at its home, bottom right:
// that cell shows none of the picture, and a click on the square beside it
// slides the square in, leaving its own cell as bare.
TEST_F(MiniGameLevelTest, TheEmptyCellAtItsHomeShowsNoPictureAndTakesTheSquareBesideIt) {
    auto* game = KindCast<hxCSliderSquare>(OpenLevel("slider"));
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->board, nullptr);
    CMatchThreeBoard& board = *game->board;
    const int last = board.ColumnsGet() - 1, bottom = board.RowsGet() - 1;
    // The board's own scramble, run on until the empty cell lies at home
    // with the squares still out of place.
    for (int step = 0; step < 10000 && (board.TileAtCell(last, bottom) != nullptr || board.AllTilesHome());
         ++step)
        board.ScrambleStep();
    ASSERT_EQ(board.TileAtCell(last, bottom), nullptr);
    ASSERT_FALSE(board.AllTilesHome());
    Play(16);
    ASSERT_FALSE(game->SolvedGet());

    const hxV3d home = board.CellCentre(uint16_t(last), uint16_t(bottom));
    const std::vector<uint32_t> frame = DrawFrame();
    ASSERT_FALSE(frame.empty());
    const double share = PictureShare(frame, *game, last, bottom, home);
    ASSERT_GE(share, 0.0) << "no picture to compare with";
    EXPECT_LT(share, 0.1) << "the empty cell shows its square";

    hxCPickableObject* beside = board.TileAtCell(last - 1, bottom);
    ASSERT_NE(beside, nullptr);
    const hxV3d from = board.CellCentre(uint16_t(last - 1), uint16_t(bottom));
    TestPointer pointer(*this);
    pointer.Click(hxPoint(int32_t(from.x), int32_t(from.y)));
    pointer.Wait(400);
    EXPECT_EQ(board.TileAtCell(last, bottom), beside);
    EXPECT_EQ(board.TileAtCell(last - 1, bottom), nullptr);
    EXPECT_EQ(game->slidingTile, nullptr);
    EXPECT_NEAR(beside->posGet().x, home.x, 0.5f);
    const std::vector<uint32_t> after = DrawFrame();
    ASSERT_FALSE(after.empty());
    EXPECT_LT(PictureShare(after, *game, last - 1, bottom, from), 0.1) << "the cell it left shows its square";
    EXPECT_GE(PictureShare(after, *game, last - 1, bottom, from), 0.0);
}

// The spot-the-difference screen's hint button reaches the game once its
// wait has run: a difference is marked.
TEST_F(MiniGameLevelTest, TheDifferencesHintButtonMarksADifference) {
    auto* game = KindCast<hxCSpotTheDifference>(OpenLevel("spotdiff"));
    ASSERT_NE(game, nullptr);
    TWindow* button = level->FindChild("hintButton", kAnyDepth);
    ASSERT_NE(button, nullptr);
    const TRect r = button->GetRect();
    ASSERT_GT(r.right - r.left, 0);
    TestPointer pointer(*this);
    // Once a second, as a waiting player would try it.
    for (int second = 0; second < 120 && !game->hintShowing; ++second) {
        Play(1000);
        pointer.Click(hxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Play(16);
    }
    EXPECT_TRUE(game->hintShowing);
    EXPECT_EQ(game->foundDifferences, 0);
}

// The spot-the-difference counter is seen on the board and counts the finds;
// a click on no difference shows the red cross where it fell.
TEST_F(MiniGameLevelTest, TheDifferencesCounterIsSeenAndAMissShowsTheCross) {
    auto* game = KindCast<hxCSpotTheDifference>(OpenLevel("spotdiff"));
    ASSERT_NE(game, nullptr);
    auto* counter = KindCast<TText>(level->FindChild("remainingDiffs", kAnyDepth));
    ASSERT_NE(counter, nullptr);
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    const auto reads = [&](int found) {
        return std::string(strings->stringGet("differences").c_str()) + " " + std::to_string(found) + " " +
               strings->stringGet("of").c_str() + " " + std::to_string(game->DifferenceCount());
    };
    EXPECT_EQ(std::string(counter->GetLabel().c_str()), reads(0));
    // Its gold letters are drawn on the board.
    const TRect r = counter->GetScreenRect();
    const std::vector<uint32_t> shown = DrawFrame();
    const TString label = counter->GetLabel();
    counter->SetLabel("");
    const std::vector<uint32_t> hidden = DrawFrame();
    counter->SetLabel(label);
    ASSERT_FALSE(shown.empty() || hidden.empty());
    const auto gold = [&](const std::vector<uint32_t>& frame) {
        return Count(frame, r, [](uint32_t p) {
            return Channel(p, 16) > 170 && Channel(p, 8) > 120 && Channel(p, 0) < 160;
        });
    };
    EXPECT_GT(gold(shown) - gold(hidden), 300) << "shown " << gold(shown) << ", hidden " << gold(hidden);

    TestPointer pointer(*this);
    hxCPickableObject* first = game->objects->objectFindByName("PCK-diff1a");
    hxPoint at;
    ASSERT_TRUE(first != nullptr && minigamesolve::PointOn(*game, first, at));
    pointer.Click(at);
    EXPECT_EQ(std::string(counter->GetLabel().c_str()), reads(1));

    // A miss: a point of the picture where no difference lies.
    hxPoint miss(-1, -1);
    for (int y = 200; y < 520 && miss.x < 0; y += 10)
        for (int x = 80; x < 460 && miss.x < 0; x += 10)
            if (game->FindObjectAt(hxPoint(x, y)) == nullptr &&
                game->FindObjectAt(hxPoint(x + 40, y + 40)) == nullptr &&
                game->FindObjectAt(hxPoint(x - 40, y - 40)) == nullptr)
                miss = hxPoint(x, y);
    ASSERT_GE(miss.x, 0);
    const auto red = [&](const std::vector<uint32_t>& frame) {
        return Count(frame, TRect{miss.x - 40, miss.y - 40, miss.x + 40, miss.y + 40}, [](uint32_t p) {
            return Channel(p, 16) > 150 && Channel(p, 8) < 90 && Channel(p, 0) < 90;
        });
    };
    const int before = red(DrawFrame());
    pointer.Press(miss);
    pointer.Release(miss);
    Play(16);
    const int after = red(DrawFrame());
    EXPECT_GT(after - before, 150) << "before " << before << ", after " << after;
    EXPECT_EQ(game->foundDifferences, 1);
}

// A puzzle has no panel: its own Menu plaque opens the scene's menu, Escape
// presses it, and Escape on the menu goes back to the puzzle.
TEST_P(MiniGameLevelTest, EscapeOpensTheScenesMenuAndGoesBack) {
    const MiniGameCase& c = GetParam();
    manager->SetButtons(TButton::GetUiButtons()); // buttons take keys, as the platform sets them up
    ASSERT_NE(OpenLevel(c.name), nullptr);
    TWindow* button = level->FindChild("menuButton", kAnyDepth);
    ASSERT_NE(button, nullptr) << c.name;
    const TRect r = button->GetScreenRect();
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kScreenW && r.bottom <= kScreenH) << c.name;
    Play(500);
    // Escape as the platform delivers it: a key and its character.
    const auto escape = [this] {
        manager->HandleEvent(uitest::Event(kEventKeyDown, 0, 0, kKeyEscape));
        manager->HandleEvent(uitest::Event(kEventChar, 0, 0, kKeyEscape));
        Play(100);
    };
    escape();
    TWindow* menu = manager->GetTopModal();
    ASSERT_NE(menu, level) << c.name << ": Escape opened no menu";
    EXPECT_NE(menu->FindChild("toMenu", kAnyDepth), nullptr) << c.name;
    escape();
    EXPECT_EQ(manager->GetTopModal(), level) << c.name;
}

// The scene's menu pauses the level: a minute with it open darkens the
// level and moves neither the play time, nor the hint recharge, nor the
// delayed button's wait.
TEST_F(MiniGameLevelTest, TheGameMenuHoldsTheLevelsClockWhileItIsOpen) {
    ASSERT_NE(OpenLevel("matchthree"), nullptr);
    Play(5000);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    auto* button = KindCast<CDelayedButton>(level->FindChild("continue", kAnyDepth));
    ASSERT_NE(button, nullptr);
    const uint32_t elapsed = timer->elapsed;
    const uint32_t hintStart = timer->hintTimer->start;
    const float remaining = button->RemainingFraction();
    ASSERT_GT(elapsed, 4000u);
    ASSERT_GT(remaining, 0.0f);
    const auto brightness = [](const std::vector<uint32_t>& frame) {
        // The foot of the board, below the menu's panel.
        return Count(frame, TRect(300, 590, 724, 640),
                     [](uint32_t p) { return Channel(p, 16) + Channel(p, 8) + Channel(p, 0) > 120; });
    };
    const int bright = brightness(DrawFrame());
    ASSERT_GT(bright, 400);

    auto* menu = new TModalWindow();
    menu->SetName("sceneMenu");
    manager->PushModal(menu);
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/gamemenu.lua"));
    EXPECT_LT(brightness(DrawFrame()), bright / 4) << "no pause overlay";
    for (int second = 0; second < 60; ++second)
        Step(1000);
    // "Resume" closes the menu.
    manager->DoPopModal(menu->GetDebugId());
    Step();
    ASSERT_EQ(manager->GetTopModal(), level);

    Play(16);
    EXPECT_LT(timer->elapsed - elapsed, 1000u);
    EXPECT_GE(timer->hintTimer->start - hintStart, 60000u);
    EXPECT_NEAR(button->RemainingFraction(), remaining, 0.02f);
    EXPECT_GT(brightness(DrawFrame()), bright * 3 / 4) << "the overlay stayed";
}

// The way on's bar fills in a strip of its own below the plaque, and the
// plaque stays veiled, taking no click, until a click on it goes on.
TEST_F(MiniGameLevelTest, TheWayOnsBarLiesBelowItsPlaqueWhichStaysDimUntilItGoesOn) {
    InstallImageWindows(); // buttons show their pictures, as in the game
    ASSERT_NE(OpenLevel("matchthree"), nullptr);
    auto* button = KindCast<CDelayedButton>(level->FindChild("continue", kAnyDepth));
    ASSERT_NE(button, nullptr);
    TWindow* plaque = button->FindChild("image0", kAnyDepth); // the picture of the button's normal state
    ASSERT_NE(plaque, nullptr);
    const TRect p = plaque->GetScreenRect();
    ASSERT_GT(p.right - p.left, 100);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    timer->stopped = true; // the test sets the play time itself
    const auto at = [&](uint32_t elapsed) {
        timer->elapsed = elapsed;
        return DrawFrame();
    };
    const std::vector<uint32_t> empty = at(0), half = at(button->delay / 2);
    ASSERT_FALSE(empty.empty() || half.empty());
    // The bar: what changes as it fills.
    int barPixels = 0, barTop = kScreenH, barBottom = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            if (At(empty, x, y) != At(half, x, y)) {
                ++barPixels;
                barTop = std::min(barTop, y);
                barBottom = std::max(barBottom, y + 1);
            }
    EXPECT_GT(barPixels, 300);
    EXPECT_GE(barTop, p.bottom) << "the bar's rows " << barTop << ".." << barBottom << " cross the plaque's "
                                << p.top << ".." << p.bottom;
    EXPECT_LE(barBottom, kScreenH);

    // Dim while waiting, lit once ready.
    const auto light = [&](const std::vector<uint32_t>& frame) {
        double sum = 0.0;
        for (int y = p.top; y < p.bottom; ++y)
            for (int x = p.left; x < p.right; ++x)
                sum += Channel(At(frame, x, y), 16) + Channel(At(frame, x, y), 8) + Channel(At(frame, x, y), 0);
        return sum / double((p.bottom - p.top) * (p.right - p.left));
    };
    const double waiting = light(at(button->delay - 1)), ready = light(at(button->delay));
    EXPECT_LT(waiting, ready * 0.7) << "waiting " << waiting << ", ready " << ready;

    // A click on the waiting plaque goes nowhere; once ready, the strip with
    // the bar takes no click either, the plaque does.
    TestPointer pointer(*this);
    const hxPoint onPlaque((p.left + p.right) / 2, (p.top + p.bottom) / 2);
    const hxPoint onBar((p.left + p.right) / 2, (barTop + barBottom) / 2);
    const auto wentOn = [&] {
        Play(16);
        return Dialogue() != nullptr || !FadeTarget().empty();
    };
    timer->elapsed = button->delay - 1;
    pointer.Click(onPlaque);
    EXPECT_FALSE(wentOn()) << "a click went through the waiting button";
    timer->elapsed = button->delay;
    pointer.Click(onBar);
    EXPECT_FALSE(wentOn()) << "the bar's strip took a click";
    pointer.Click(onPlaque);
    EXPECT_TRUE(wentOn()) << "the ready button took no click";
}

// The scene's menu panel is as tall as its title and plaques need: its foot
// lies a little below the last plaque.
TEST_F(MiniGameLevelTest, TheScenesMenuPanelEndsALittleBelowItsLastPlaque) {
    InstallImageWindows(); // buttons show their pictures, as in the game
    ASSERT_NE(OpenLevel("matchthree"), nullptr);
    auto* menu = new TModalWindow();
    menu->SetName("sceneMenu");
    manager->PushModal(menu);
    ASSERT_TRUE(manager->RunScriptFile(menu, "scripts/gamemenu.lua"));
    TWindow* panel = menu->FindChild("panel", kAnyDepth);
    ASSERT_NE(panel, nullptr);
    int lastBottom = 0;
    for (const char* name : {"resume", "menuOptions", "toMenu"}) {
        TWindow* button = menu->FindChild(name, kAnyDepth);
        ASSERT_NE(button, nullptr) << name;
        lastBottom = std::max<int>(lastBottom, button->GetScreenRect().bottom);
    }
    // The panel's drawn rows: what it covers when shown.
    const std::vector<uint32_t> shown = DrawFrame();
    panel->SetFlags(panel->GetFlags() & ~kWindowVisible);
    const std::vector<uint32_t> hidden = DrawFrame();
    ASSERT_FALSE(shown.empty() || hidden.empty());
    int top = kScreenH, bottom = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            if (At(shown, x, y) != At(hidden, x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    ASSERT_LT(top, bottom);
    EXPECT_GE(bottom - lastBottom, 20) << "the last plaque stands on the panel's rim";
    EXPECT_LE(bottom - lastBottom, 60) << "an empty stretch below the plaques: panel rows " << top << ".."
                                       << bottom << ", last plaque ends at " << lastBottom;
}

INSTANTIATE_TEST_SUITE_P(Levels, MiniGameLevelTest, ::testing::ValuesIn(kMiniGames),
                         [](const ::testing::TestParamInfo<MiniGameCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
