/*
 * Tests the memory game, in which keys are dragged onto their locks in number order, using scenes
 * of plain boxes. The fixture writes the scene and, where wanted, an unlock animation for a key
 * before the game opens, as both are loaded from files. A dragged key shows the highlight near a
 * lock and tries its fit on release; nextKey holds the number expected next and returns to 1 after
 * a wrong try. The last fit stores the next level at once, but the puzzle counts as solved when
 * the final animation stops.
 */
#include "game/minigames/memorygame.h"
#include "game/scene/otherobjects.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/game/minigames/recthitsprites.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;
using NotingMemory = minigametest::StoreNoting<hxCMemoryGame>;

// A key's number and then .png or .xml are added to this stem, so key 2 plays fx/unlock/door2.
constexpr char kAnimation[] = "fx/unlock/door";

// Holds the scene layout and the point helpers that depend on it: KeyAt and LockAt must change
// together with the positions in WriteKeys.
class MemoryGameTest : public minigametest::MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        // The derived class is registered under the name the scene uses, so the game under test
        // notes in stored each level name it saves.
        RegisterWindowClass<NotingMemory>(*manager, "MemoryGame");
    }

    // Keys "PCK-key<n>" 30 px wide along y = 500 (key n centred on
    // (n * 100 + 15, 515)), their locks "REQ-lock<n>" along y = 100 (lock n
    // centred on (n * 100 + 515, 115)), and the highlight; extra layers on
    // top.
    void WriteKeys(int count, const std::vector<mkscene::Layer>& extra = {}, bool withLocks = true) {
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30), Box("PCK-hilight", 0, 0, 30, 30, 90)};
        for (int n = 1; n <= count; ++n) {
            if (withLocks)
                scene.layers.push_back(Box("REQ-lock" + std::to_string(n), n * 100 + 500, 100, 30, 30));
            scene.layers.push_back(Box("PCK-key" + std::to_string(n), n * 100, 500, 30, 30));
        }
        scene.layers.insert(scene.layers.end(), extra.begin(), extra.end());
        WriteScene(scene);
    }

    // The unlock animation of key n: four 8 x 8 frames, 100 ms each.
    void WriteAnimation(int n) {
        // The xml names its picture by this path relative to the assets folder, while WritePng
        // below needs the full path.
        const std::string image = std::string(kAnimation) + std::to_string(n) + ".png";
        // The xml goes first: it makes the folder.
        AddScript(std::string(kAnimation) + std::to_string(n) + ".xml", "");
        std::string error;
        // Four bytes for each pixel of a strip 32 px wide, which holds the four 8 px frames side
        // by side.
        const std::vector<uint8_t> pixels(32 * 8 * 4, 200);
        ASSERT_TRUE(mkscene::WritePng(pixels, 32, 8,
                                      (vfstest::FileLayerTest::root / "assets" / image).string(), error))
            << error;
        std::string xml = "<?xml version=\"1.0\"?>\n<sequence name=\"x\">\n<img name=\"" + image +
                          "\" w=\"32\" h=\"8\"/>\n<framelist>\n";
        // The frames start at x = 0, 8, 16 and 24, and the registration point (4, 4) is the middle
        // of each.
        for (int i = 0; i < 4; ++i)
            xml += "<frame x=\"" + std::to_string(i * 8) +
                   "\" y=\"0\" w=\"8\" h=\"8\" regx=\"4\" regy=\"4\"/>\n";
        xml += "</framelist>\n<timeline name=\"main\" frametime=\"100\"><keyframe frame=\"1\"/><keyframe "
               "frame=\"2\"/><keyframe frame=\"3\"/><keyframe frame=\"4\"/></timeline></sequence>\n";
        // Replaces the empty text written under the same name at the start.
        AddScript(std::string(kAnimation) + std::to_string(n) + ".xml", xml);
    }

    // The level goes on to kNextLevel.
    NotingMemory* Open() {
        NotingMemory* game = OpenGame<NotingMemory>("MemoryGame", std::string("unlockAnim = '") + kAnimation +
                                                                      "', " + minigametest::kNextLevelKey);
        EXPECT_NE(game, nullptr);
        if (game == nullptr) return nullptr;
        Begin();
        minigametest::UseRectHits(*game);
        return game;
    }

    hxCPickableObject* Object(hxCMemoryGame* game, const std::string& name) {
        hxCPickableObject* object = game->objects->objectFindByName(hxStr(name.c_str()));
        // A missing object fails the test but is still returned as null, so a misspelt name shows
        // up here with its text.
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    static hxPoint KeyAt(int n) { return hxPoint(n * 100 + 15, 515); }
    static hxPoint LockAt(int n) { return hxPoint(n * 100 + 515, 115); }
    // Cuts the position down to whole pixels, so that it can be compared with a point made by Pt.
    static Point At(hxCPickableObject* object) {
        const hxV3d at = object->posGet();
        return Point(int32_t(at.x), int32_t(at.y));
    }
    static Point Pt(const hxPoint& p) { return Point(p.x, p.y); }
    // Visibility is part of being home: a key fitted with an animation is hidden, and sending it
    // back has to show it again.
    static bool Home(hxCPickableObject* key) {
        return key->posGet().x == key->homePos.x && key->posGet().y == key->homePos.y &&
               key->sprite->visibleGet();
    }

    // Takes up what lies at from, drags it to to and lets go there.
    void Drag(hxCMemoryGame* game, const hxPoint& from, const hxPoint& to) {
        game->mouseDownHandle(from);
        // Dragging key 1 to its lock goes from (115, 515) by way of (365, 315) to (615, 115).
        game->mouseMoveHandle(hxPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        // The key must reach the target before the release. If it has not followed the pointer,
        // the release finds nothing there and the key stays held.
        game->mouseMoveHandle(to);
        game->mouseUpHandle(to);
    }
};

// Follows the whole course of a won game: three fits in order, the last animation, the solved
// state and then one reward screen after a delay.
TEST_F(MemoryGameTest, KeysFittedInOrderSolveOnceTheLastAnimationStops) {
    WriteKeys(3);
    for (int n = 1; n <= 3; ++n)
        WriteAnimation(n);
    NotingMemory* game = Open();
    ASSERT_NE(game, nullptr);
    hxCPickableObject* highlight = Object(game, "PCK-hilight");
    EXPECT_EQ(game->highlight, highlight);
    EXPECT_FALSE(highlight->sprite->visibleGet());
    for (int n = 1; n <= 3; ++n)
        EXPECT_FALSE(Object(game, "REQ-lock" + std::to_string(n))->sprite->visibleGet()) << n;

    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        hxCPickableObject* key = Object(game, "PCK-key" + std::to_string(n));
        hxCPickableObject* lock = Object(game, "REQ-lock" + std::to_string(n));
        EXPECT_FALSE(game->mouseDownHandle(KeyAt(n))) << "a pick is also a miss for the scene";
        EXPECT_EQ(game->heldKey, key);
        // The pointer stops 20 px right of and 10 px above the lock's centre. That is near enough
        // to fit, yet far enough off to show that the highlight and the key go to the lock and not
        // to the pointer.
        game->mouseMoveHandle(hxPoint(LockAt(n).x + 20, LockAt(n).y - 10));
        EXPECT_TRUE(highlight->sprite->visibleGet());
        EXPECT_EQ(At(highlight), Pt(LockAt(n)));
        EXPECT_TRUE(game->mouseUpHandle(hxPoint(LockAt(n).x + 20, LockAt(n).y - 10)));
        EXPECT_EQ(game->heldKey, nullptr);
        EXPECT_FALSE(highlight->sprite->visibleGet());
        EXPECT_EQ(At(key), At(lock)) << "snapped onto its lock";
        EXPECT_FALSE(key->sprite->visibleGet()) << "behind its animation";
        EXPECT_EQ(game->nextKey, n + 1);
        // The last key solves the puzzle: it is stored as it fits, not once
        // its animation has played.
        EXPECT_EQ(game->stored,
                  n == 3 ? std::vector<std::string>{minigametest::kNextLevel} : std::vector<std::string>());
        Step(16);
        // Holds after the third key as well, because its animation is still playing one frame
        // later.
        EXPECT_FALSE(game->SolvedGet());
    }
    // Set by the fit that completes the puzzle; the next test finds it empty after a single fit.
    ASSERT_TRUE(game->finalAnimation);
    EXPECT_TRUE(game->finalAnimation->animatingGet());
    const uint32_t fitted = uint32_t(platform.now);
    while (!game->SolvedGet() && uint32_t(platform.now) - fitted < 2000)
        Step(16);
    ASSERT_TRUE(game->SolvedGet());
    // The fourth and last frame begins 300 ms after the first, so the animation cannot have
    // stopped earlier.
    EXPECT_GE(uint32_t(platform.now) - fitted, 300u) << "not before the animation stopped";
    EXPECT_FALSE(game->finalAnimation->animatingGet());
    const uint32_t solvedAt = game->solvedTime;
    while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
        Step(16);
    // The reward waits for more than 2000 ms. In steps of 16 ms, 125 steps make exactly 2000,
    // which is not enough, and step 126 makes 2016, the upper bound below.
    EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
    EXPECT_LE(uint32_t(platform.now) - solvedAt, 2016u);
    // Another half second must not open a second reward screen.
    Step(500);
    EXPECT_EQ(RewardScreens(), 1);
    // The keys stay on their locks.
    EXPECT_EQ(At(Object(game, "PCK-key2")), Pt(LockAt(2)));
    // The level may be stored more than once by now, but no other name may be among the entries.
    for (const std::string& level : game->stored)
        EXPECT_EQ(level, minigametest::kNextLevel);
}

// The third key is dropped on its own lock, so the order alone makes the try wrong. Key 1, already
// fitted and hidden behind its animation, has to return and be seen again.
TEST_F(MemoryGameTest, AKeyOutOfOrderSendsEveryKeyHomeAndTheCountStartsAgain) {
    WriteKeys(3);
    for (int n = 1; n <= 3; ++n)
        WriteAnimation(n);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    Drag(game, KeyAt(1), LockAt(1));
    // Unless the first key really fitted, the return to 1 below would prove nothing.
    ASSERT_EQ(game->nextKey, 2);
    ASSERT_FALSE(Home(Object(game, "PCK-key1")));
    // Key 3 on its own lock, out of turn.
    Drag(game, KeyAt(3), LockAt(3));
    EXPECT_EQ(game->nextKey, 1);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(Home(Object(game, "PCK-key" + std::to_string(n)))) << n;
    std::shared_ptr<hxIAnimatedSprite> first = game->finalAnimation;
    EXPECT_FALSE(first) << "no fit completed the puzzle";
    // The game goes on from key 1.
    Drag(game, KeyAt(1), LockAt(1));
    EXPECT_EQ(game->nextKey, 2);
    EXPECT_FALSE(Object(game, "PCK-key1")->sprite->visibleGet());
}

// Picking up a key and letting it go where it lies is not a try, whether it is fitted or at home.
// A wrong try needs a release near a lock, and a release near none sends back the dragged key
// alone.
TEST_F(MemoryGameTest, DoubleClicksOnKeysKeepTheFittedOnes) {
    // Without animations the fitted keys stay in sight, and clickable.
    WriteKeys(3);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    hxCPickableObject* key1 = Object(game, "PCK-key1");
    hxCPickableObject* key2 = Object(game, "PCK-key2");
    PlayerDrag(KeyAt(1), LockAt(1));
    ASSERT_EQ(game->nextKey, 2);
    ASSERT_EQ(At(key1), Pt(LockAt(1)));
    // A double click on the fitted key, and one on the next key at home:
    // no try, nothing goes back.
    PlayerDoubleClick(LockAt(1));
    PlayerDoubleClick(KeyAt(2));
    EXPECT_EQ(game->nextKey, 2);
    EXPECT_EQ(At(key1), Pt(LockAt(1)));
    EXPECT_TRUE(Home(key2));
    // The double clicks have left no key on the pointer, so the next drag starts afresh.
    EXPECT_EQ(game->heldKey, nullptr);
    // A key let go near no lock goes home alone.
    PlayerDrag(KeyAt(2), hxPoint(300, 300));
    EXPECT_TRUE(Home(key2));
    EXPECT_EQ(game->nextKey, 2);
    PlayerDrag(KeyAt(2), LockAt(2));
    EXPECT_EQ(game->nextKey, 3);
    // A wrong try, on another key's lock, still sends every key back.
    PlayerDrag(KeyAt(3), LockAt(1));
    EXPECT_EQ(game->nextKey, 1);
    EXPECT_TRUE(Home(key1) && Home(key2));
}

// The offsets are tested for each axis by itself: (-39, 39) fits although it is about 55 px away
// in a straight line, while 40 on a single axis is already too far.
TEST_F(MemoryGameTest, NearnessIsStrictlyUnderFortyPixelsOnEachAxis) {
    struct Case {
        int dx, dy;
        bool fits;
    } const cases[] = {{39, 0, true}, {-39, 39, true}, {40, 0, false}, {0, -40, false}, {0, 39, true}};
    WriteKeys(1);
    WriteAnimation(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // A fit changes the count and the key's place, so each offset gets a newly opened game.
        hxCMemoryGame* game = Open();
        ASSERT_NE(game, nullptr);
        hxCPickableObject* key = Object(game, "PCK-key1");
        const hxPoint to(LockAt(1).x + c.dx, LockAt(1).y + c.dy);
        game->mouseDownHandle(KeyAt(1));
        game->mouseMoveHandle(to);
        // The highlight and the fit share one limit: where no highlight shows, the release does
        // not fit.
        EXPECT_EQ(game->highlight->sprite->visibleGet(), c.fits);
        game->mouseUpHandle(to);
        // With a single key the count still moves on to 2 after the last fit.
        EXPECT_EQ(game->nextKey, c.fits ? 2 : 1);
        EXPECT_EQ(Home(key), !c.fits);
        CloseGame();
    }
}

// In "key12b3" the digits end at the b, which gives 12, and leading zeros are dropped. 2147483647
// is the largest 32-bit signed value, so one more gives 0. The count starts at 1, so a key
// numbered 0 is never the next one.
TEST_F(MemoryGameTest, KeyNumbersAreTheFirstDigitRunAndZeroWhenThereIsNoneOrItIsTooLong) {
    struct Case {
        const char* name;
        int32_t number;
    } const cases[] = {
        {"key1", 1},
        {"key12b3", 12},
        {"key", 0},
        {"old key 007", 7},
        {"key2147483647", 2147483647},
        {"key2147483648", 0},
        {"key99999999999999999999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hxCMemoryGame::ParseKeyNumber(c.name), c.number) << c.name;
}

TEST_F(MemoryGameTest, AKeyWithoutDigitsNeverFitsAndAKeyWithoutALockStaysWhereDropped) {
    // A key belongs to the lock with the same text after the prefix and "key" or "lock". So keyx
    // at (115, 315) has lockx at (815, 315), while nothing belongs to keyz.
    WriteKeys(1, {Box("REQ-lockx", 800, 300, 30, 30), Box("PCK-keyx", 100, 300, 30, 30),
                  Box("PCK-keyz", 200, 300, 30, 30)});
    WriteAnimation(1);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    hxCPickableObject* nameless = Object(game, "PCK-keyx");
    hxCPickableObject* lockless = Object(game, "PCK-keyz");
    Drag(game, KeyAt(1), LockAt(1));
    // Key 1 is fitted first, so that the reset caused by the key without a number can be seen.
    ASSERT_EQ(game->nextKey, 2);

    // Number 0 on its own lock: every key goes home.
    Drag(game, hxPoint(115, 315), hxPoint(815, 315));
    EXPECT_EQ(game->nextKey, 1);
    EXPECT_TRUE(Home(nameless));
    EXPECT_TRUE(Home(Object(game, "PCK-key1")));

    // No "lockz": dropped anywhere, nothing happens.
    Drag(game, hxPoint(215, 315), hxPoint(400, 400));
    EXPECT_EQ(At(lockless), Pt(hxPoint(400, 400)));
    EXPECT_EQ(game->heldKey, nullptr);
    EXPECT_EQ(game->nextKey, 1);
    // The key is taken up from where the last drop left it. Another key's lock does not count as a
    // try for it, so it stays there in sight.
    Drag(game, hxPoint(400, 400), LockAt(1));
    EXPECT_EQ(At(lockless), Pt(LockAt(1)));
    EXPECT_TRUE(lockless->sprite->visibleGet());
}

// A key follows the pointer on moves, not on the press or the release. Letting go at a point the
// key has not reached is not handled, and the key stays held until a later release over it.
TEST_F(MemoryGameTest, AReleaseOverNothingKeepsTheKeyOnThePointer) {
    WriteKeys(1);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    game->mouseDownHandle(KeyAt(1));
    // The key has not followed the pointer here yet.
    EXPECT_FALSE(game->mouseUpHandle(hxPoint(400, 400)));
    EXPECT_EQ(game->heldKey, Object(game, "PCK-key1"));
    game->mouseMoveHandle(hxPoint(300, 300));
    EXPECT_EQ(At(game->heldKey), Pt(hxPoint(300, 300)));
    EXPECT_FALSE(game->highlight->sprite->visibleGet());
}

// The highlight does not tell whether a lock is the right one: key 1 near lock 2 lights it up as
// well. It goes out as soon as no lock is near.
TEST_F(MemoryGameTest, TheHighlightMarksAnyLockNearTheDraggedKey) {
    WriteKeys(2);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    game->mouseDownHandle(KeyAt(1));
    game->mouseMoveHandle(LockAt(2));
    EXPECT_TRUE(game->highlight->sprite->visibleGet());
    EXPECT_EQ(At(game->highlight), Pt(LockAt(2)));
    game->mouseMoveHandle(hxPoint(300, 300));
    EXPECT_FALSE(game->highlight->sprite->visibleGet());
}

// Key 1 has no animation file here and key 2 has one, so both outcomes of a fit appear in one
// game. The missing file changes what is seen, not the count.
TEST_F(MemoryGameTest, AMissingAnimationLeavesTheFittedKeyInSightAndTheCountGoesOn) {
    WriteKeys(2);
    WriteAnimation(2);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    hxCPickableObject* one = Object(game, "PCK-key1");
    Drag(game, KeyAt(1), LockAt(1));
    EXPECT_EQ(game->nextKey, 2);
    EXPECT_EQ(At(one), Pt(LockAt(1)));
    EXPECT_TRUE(one->sprite->visibleGet());
    EXPECT_TRUE(game->noFitYet);
    Drag(game, KeyAt(2), LockAt(2));
    EXPECT_FALSE(Object(game, "PCK-key2")->sprite->visibleGet());
    ASSERT_TRUE(game->finalAnimation);
    // Played at the lock: its centre less half the lock's width, plus half
    // the animation's.
    const int32_t half = game->finalAnimation->textureGet()->widthGet() / 2;
    // Lock 2 is centred on x = 715 and is 30 px wide, so its left edge is at 700 and the animation
    // is expected at 700 plus half its own width.
    EXPECT_EQ(int32_t(game->finalAnimation->posGet().x), LockAt(2).x - 15 + half);
}

TEST_F(MemoryGameTest, ALockWithoutAPictureCountsAsNoWidth) {
    WriteKeys(1);
    WriteAnimation(1);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    // Without a texture the lock has no width to halve, so the 15 px taken off in the test above
    // drop out and the animation stands at 615 plus half its width.
    Object(game, "REQ-lock1")->sprite->textureSet(nullptr);
    Drag(game, KeyAt(1), LockAt(1));
    ASSERT_TRUE(game->finalAnimation);
    const int32_t half = game->finalAnimation->textureGet()->widthGet() / 2;
    EXPECT_EQ(int32_t(game->finalAnimation->posGet().x), LockAt(1).x + half);
}

// The rebuild happens in the middle of a drag, with the key right over its lock. The drop that it
// forces is an ordinary release, so it counts as a fit before the objects are made anew.
TEST_F(MemoryGameTest, ARebuildDropsTheHeldKeyAndHidesTheNewTargets) {
    WriteKeys(1);
    WriteAnimation(1);
    hxCMemoryGame* game = Open();
    ASSERT_NE(game, nullptr);
    game->mouseDownHandle(KeyAt(1));
    game->mouseMoveHandle(LockAt(1));
    game->rebuildRequested = true;
    game->RebuildScene();
    EXPECT_FALSE(game->rebuildRequested);
    EXPECT_EQ(game->heldKey, nullptr);
    EXPECT_EQ(game->nextKey, 2) << "the held key was dropped on its lock";
    // Object looks the name up in the rebuilt scene, so this fails if the game still points to the
    // highlight of the old one.
    EXPECT_EQ(game->highlight, Object(game, "PCK-hilight"));
    EXPECT_FALSE(game->highlight->sprite->visibleGet());
    // The mouse move had shown the highlight before the rebuild, and the new targets have to start
    // out hidden like those of a first opening.
    EXPECT_FALSE(Object(game, "REQ-lock1")->sprite->visibleGet());
}

} // namespace
