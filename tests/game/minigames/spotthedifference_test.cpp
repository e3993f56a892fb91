/*
 * Clicks through pairs of layers that stand for differences between two pictures and checks what
 * the game counts, marks and shows. The scene is written first, then a level window opens with the
 * game, its counter text, the hint window and the hint button side by side, because the game works
 * with them while it runs. Clicks are sent straight to the game once the opening is over and the
 * sprites answer by their rectangles. The cursor manager's miss count and the hint timer are state
 * shared with the game, so the tests read both to tell a find, a miss and a hint apart.
 */
#include "engine/graphics/sprite.h"
#include "engine/ui/text.h"
#include "game/minigames/spotthedifference.h"
#include "game/scene/cursormanager.h"
#include "game/scene/hints.h"
#include "game/scene/hinttimer.h"
#include "game/timer.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxifxsprite.h"
#include "helix/hxisprite.h"
#include "tests/game/minigames/minigamefixture.h"
#include "tests/game/minigames/recthitsprites.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;
using minigametest::Box;

// An animation of two 8 x 8 frames, 100 ms each.
std::string AnimationXml(const std::string& image) {
    // The sizes must agree with the 16 x 8 picture that SetUp writes: the second frame begins at x
    // = 8. The registration point (4, 4) is the middle of a frame.
    return "<?xml version=\"1.0\"?>\n<sequence name=\"x\">\n<img name=\"" + image +
           "\" w=\"16\" h=\"8\"/>\n<framelist>\n<frame x=\"0\" y=\"0\" w=\"8\" h=\"8\" regx=\"4\" "
           "regy=\"4\"/>\n"
           "<frame x=\"8\" y=\"0\" w=\"8\" h=\"8\" regx=\"4\" regy=\"4\"/>\n</framelist>\n<timeline "
           "name=\"main\" "
           "frametime=\"100\"><keyframe frame=\"1\"/><keyframe frame=\"2\"/></timeline></sequence>\n";
}

class SpotTheDifferenceTest : public minigametest::MiniGameTest {
protected:
    void SetUp() override {
        MiniGameTest::SetUp();
        RegisterWindowClass<hxCSpotTheDifference>(*manager, "SpotTheDiff");
        RegisterWindowClass<CHints>(*manager, "Hints");
        // The cross and the circle each need a sequence script and the picture it names, both in
        // place before the game opens.
        for (const char* name : {"diff/cross", "diff/circle"}) {
            AddScript(std::string(name) + ".xml", AnimationXml(std::string(name) + ".png"));
            std::string error;
            // 16 * 8 pixels of four bytes, each byte 200. The picture is written to disk under the
            // assets folder, while the script goes in through AddScript.
            ASSERT_TRUE(mkscene::WritePng(
                std::vector<uint8_t>(16 * 8 * 4, 200), 16, 8,
                (vfstest::FileLayerTest::root / "assets" / (std::string(name) + ".png")).string(), error))
                << error;
        }
        // An Update that does nothing is enough, as the tests look at the place of the hint
        // effects and not at their drawing.
        AddScript(hxCSpotTheDifference::kHintEffectScript, "function Update(s) end\n");
    }

    // Difference n: "PCK-d<n>a" at (n * 60, 200) in the left picture and
    // "PCK-d<n>b" 500 px to its right, 30 px squares; extra layers on top.
    void WritePairs(int count, const std::vector<mkscene::Layer>& extra = {}) {
        // Pair 2 lies at x = 120 and x = 620. Up to eight pairs keep apart, since the eighth left
        // square ends at 510 and the first right one starts at 560.
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30)};
        for (int n = 1; n <= count; ++n) {
            scene.layers.push_back(Box("PCK-d" + std::to_string(n) + "a", n * 60, 200, 30, 30));
            scene.layers.push_back(Box("PCK-d" + std::to_string(n) + "b", n * 60 + 500, 200, 30, 30, 120));
        }
        // Added last, so the extra layers lie above the pairs.
        scene.layers.insert(scene.layers.end(), extra.begin(), extra.end());
        WriteScene(scene);
    }

    // The game beside its counter text, the hint window and its button.
    hxCSpotTheDifference* Open() {
        level = new TModalWindow();
        level->SetName("level");
        manager->PushModal(level);
        // The counter is laid out first: the game fills it in at its second init.
        AddScript("scripts/spot.lua", "MakeDialog { Text { name = 'remainingDiffs', w = 300, h = 30 }, "
                                      "SpotTheDiff { name = 'game', w = 1024, h = 768, levelName = 'lvl' }, "
                                      "Hints { name = 'Hints' }, "
                                      "Button { name = 'hintButton', x = 900, y = 700, w = 60, h = 40 } }");
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/spot.lua"));
        auto* game = KindCast<hxCSpotTheDifference>(level->FindChild("game", kAnyDepth));
        EXPECT_NE(game, nullptr);
        // The failure is already recorded, and the null tells the caller to stop before using the
        // game.
        if (game == nullptr) return nullptr;
        // The opening has to end before clicks count. The sprites are swapped after it because the
        // swap reaches just those the scene holds at that moment.
        Begin();
        minigametest::UseRectHits(*game);
        return game;
    }

    hxCPickableObject* Layer(hxCSpotTheDifference* game, const std::string& name) {
        // A missing layer is recorded as a failure but still returned as null, so ask for names
        // the scene has.
        hxCPickableObject* object = game->objects->objectFindByName(hxStr(name.c_str()));
        EXPECT_NE(object, nullptr) << name;
        return object;
    }
    // The middle of a 30 px square: for n = 2 these are (135, 215) on the left and (635, 215) on
    // the right.
    static hxPoint LeftAt(int n) { return hxPoint(n * 60 + 15, 215); }
    static hxPoint RightAt(int n) { return hxPoint(n * 60 + 515, 215); }

    std::string Counter() {
        auto* text = KindCast<TText>(level->FindChild("remainingDiffs", kAnyDepth));
        // The substitute text makes a missing counter show up as a readable mismatch.
        return text != nullptr ? text->GetLabel().c_str() : "(no text)";
    }
    static size_t Circles(hxCSpotTheDifference* game) {
        // A circle is a child of the carrier's engine sprite, so the number of children is the
        // number of circles drawn.
        return game->marksCarrier->engineSpriteGet()->GetChildren().GetSize();
    }
    void Hint(hxCSpotTheDifference* game) {
        // Hands the message straight to the game, which leaves out the hint button and whatever
        // state it is in.
        game->messageHandle(std::make_shared<hxCMessageQF>(hxStr(hxCSpotTheDifference::kShowHintMessage)));
    }
};

TEST_F(SpotTheDifferenceTest, EveryDifferenceFoundThroughEitherLayerSolvesTheGame) {
    WritePairs(7);
    hxCSpotTheDifference* game = Open();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(Counter(), "differences 0 of 7");
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        // Odd differences are clicked on the left and even ones on the right, so both halves of a
        // pair are shown to count.
        const bool left = n % 2 == 1;
        EXPECT_FALSE(game->SolvedGet());
        EXPECT_TRUE(game->mouseDownHandle(left ? LeftAt(n) : RightAt(n)));
        EXPECT_TRUE(Layer(game, "PCK-d" + std::to_string(n) + "a")->found);
        EXPECT_TRUE(Layer(game, "PCK-d" + std::to_string(n) + "b")->found);
        EXPECT_EQ(Counter(), "differences " + std::to_string(n) + " of 7");
        // One find marks both layers, which makes two circles: after three finds there are six.
        EXPECT_EQ(Circles(game), size_t(2 * n));
        // A found layer is never found again, nor is a click on it a miss.
        const int32_t misses = game->cursor->missCount;
        // Clicks the other half of the pair just found. The click is still taken, though neither
        // the find count nor the miss count moves.
        EXPECT_TRUE(game->mouseDownHandle(left ? RightAt(n) : LeftAt(n)));
        EXPECT_EQ(game->cursor->missCount, misses);
        EXPECT_EQ(game->foundDifferences, n);
        // Past the miss decay, so the warning never comes up.
        Step(1000);
        Step(16);
    }
    ASSERT_TRUE(game->SolvedGet());
    const uint32_t solvedAt = game->solvedTime;
    while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
        Step(16);
    EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
    // The window is one tick wide: the screen comes on the first 16 ms tick after 2000 ms.
    EXPECT_LE(uint32_t(platform.now) - solvedAt, 2016u);
    Step(500);
    EXPECT_EQ(RewardScreens(), 1);
}

TEST_F(SpotTheDifferenceTest, ADoubleClickedDifferenceCountsOnceAndIsNoMiss) {
    WritePairs(2);
    hxCSpotTheDifference* game = Open();
    ASSERT_NE(game, nullptr);
    // The second press lands on a layer the first has just found. It must neither count again nor
    // raise the cross, whichever side is clicked.
    PlayerDoubleClick(LeftAt(1));
    PlayerDoubleClick(RightAt(2));
    EXPECT_EQ(game->foundDifferences, 2);
    EXPECT_EQ(game->cursor->missCount, 0);
    EXPECT_FALSE(game->cross->animatingGet());
    EXPECT_EQ(Counter(), "differences 2 of 2");
}

TEST_F(SpotTheDifferenceTest, MissesShowTheCrossAndTooManyRaiseTheCrazyClickWarning) {
    WritePairs(2);
    hxCSpotTheDifference* game = Open();
    ASSERT_NE(game, nullptr);
    hxCCursorManager& cursor = *game->cursor;
    ASSERT_EQ(cursor.kind, hxCCursorManager::kKindDefault);
    EXPECT_FALSE(game->cross->animatingGet());
    // One miss beyond the threshold is needed to raise the warning. Each click is one pixel
    // further right, so the cross can be seen to follow it, and y = 600 is far below the squares,
    // which end at 230.
    for (int miss = 1; miss <= cursor.threshold + 1; ++miss) {
        EXPECT_FALSE(game->mouseDownHandle(hxPoint(700 + miss, 600)));
        EXPECT_EQ(cursor.missCount, miss);
        EXPECT_TRUE(game->cross->animatingGet());
        EXPECT_EQ(int32_t(game->cross->posGet().x), 700 + miss);
        Step(16);
    }
    EXPECT_EQ(cursor.kind, hxCCursorManager::kKindCrazy);
    // While the warning is up a difference is not found, and counts as a miss.
    const int32_t misses = cursor.missCount;
    // The point lies on an unfound difference, yet the click is refused.
    EXPECT_FALSE(game->mouseDownHandle(LeftAt(1)));
    EXPECT_FALSE(Layer(game, "PCK-d1a")->found);
    EXPECT_EQ(cursor.missCount, misses + 1);
    // The pace drops: the warning goes and clicks find again.
    for (int n = 0; n < 20 && cursor.kind == hxCCursorManager::kKindCrazy; ++n)
        Step(1000);
    // The loop above gives the pace up to 20 seconds to drop. If the warning were still up, this
    // check would fail instead of the test waiting on.
    EXPECT_EQ(cursor.kind, hxCCursorManager::kKindDefault);
    EXPECT_TRUE(game->mouseDownHandle(LeftAt(1)));
    EXPECT_TRUE(Layer(game, "PCK-d1b")->found);
}

TEST_F(SpotTheDifferenceTest, AHintMarksTheFirstUnfoundDifferenceForFourSeconds) {
    WritePairs(3);
    hxCSpotTheDifference* game = Open();
    ASSERT_NE(game, nullptr);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    CHints* hints = Find<CHints>("Hints");
    ASSERT_NE(hints, nullptr);
    // With the first difference found, the hint has to pass over it and take the second.
    ASSERT_TRUE(game->mouseDownHandle(LeftAt(1)));
    // From zero, the wait is counted up from its default, which gives the sum below a known start.
    timer->hintTimer->interval = 0;
    const int32_t step = timer->hintTimer->step;
    const int32_t start = timer->hintTimer->defaultInterval;

    Hint(game);
    EXPECT_TRUE(game->hintShowing);
    // Each half of the pair gets its own effect, at x = 135 and x = 635.
    EXPECT_EQ(int32_t(game->firstHintEffect->posGet().x), LeftAt(2).x);
    EXPECT_EQ(int32_t(game->secondHintEffect->posGet().x), RightAt(2).x);
    // The wait grows by one step for the game and one for the hint window.
    EXPECT_EQ(timer->hintTimer->interval, start + 2 * step);
    // The hint window has begun to recharge.
    EXPECT_FALSE(hints->ready);

    const uint32_t shownAt = game->hintStart;
    // Finding the difference does not end the hint early.
    ASSERT_TRUE(game->mouseDownHandle(RightAt(2)));
    // Steps only while the next 16 ms still fall short of the limit, so the hint must be showing
    // after each. With a limit of 4000 ms the loop would stop at 3984.
    while (uint32_t(platform.now) - shownAt + 16 < hxCSpotTheDifference::kHintShowMs) {
        Step(16);
        ASSERT_TRUE(game->hintShowing) << platform.now - shownAt;
    }
    // The step takes exactly what is left, so the hint has to end on the limit itself.
    Step(hxCSpotTheDifference::kHintShowMs - (uint32_t(platform.now) - shownAt));
    EXPECT_FALSE(game->hintShowing);

    // Nothing left to hint: no recharge.
    ASSERT_TRUE(game->mouseDownHandle(LeftAt(3)));
    // Set by hand, so that finding it still true afterwards proves the refused hint started no
    // recharge.
    hints->ready = true;
    Hint(game);
    EXPECT_FALSE(game->hintShowing);
    EXPECT_TRUE(hints->ready);
}

TEST_F(SpotTheDifferenceTest, ALayerWithoutItsPartnerOrNameIsADifferenceOnItsOwn) {
    // "d2a" has no "d2b"; the two unnamed layers pair with nothing.
    WritePairs(
        1, {Box("PCK-d2a", 200, 400, 30, 30), Box("PCK-", 300, 400, 30, 30), Box("PCK-", 400, 400, 30, 30)});
    hxCSpotTheDifference* game = Open();
    ASSERT_NE(game, nullptr);
    // One full pair, "d2a" and the two layers without a name make four.
    EXPECT_EQ(Counter(), "differences 0 of 4");
    // Corner plus half of 30 px, as for the pairs: 200 + 15 and 400 + 15.
    const hxPoint lone[] = {hxPoint(215, 415), hxPoint(315, 415), hxPoint(415, 415)};
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(game->mouseDownHandle(lone[n]));
        EXPECT_EQ(game->foundDifferences, n + 1);
        EXPECT_EQ(Counter(), "differences " + std::to_string(n + 1) + " of 4");
        EXPECT_EQ(Circles(game), size_t(n + 1)) << "one circle for a lone layer";
    }
    Step(16);
    // Three of four are found, so the pair is still open.
    EXPECT_FALSE(game->SolvedGet());
    EXPECT_TRUE(game->mouseDownHandle(RightAt(1)));
    // Three circles for the lone layers and two for the pair.
    EXPECT_EQ(Circles(game), 5u);
    Step(16);
    EXPECT_TRUE(game->SolvedGet());
}

TEST_F(SpotTheDifferenceTest, PartnerNamesExchangeTheLastCharacter) {
    // A final 'a' turns into 'b', and the other endings listed turn into 'a'. The relation need
    // not run both ways: "d1c" leads to "d1a", whose own partner is "d1b". An empty name has no
    // last character and stays empty.
    struct Case {
        const char* name;
        const char* partner;
    } const cases[] = {{"d1a", "d1b"}, {"d1b", "d1a"}, {"d1c", "d1a"}, {"a", "b"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(hxCSpotTheDifference::PartnerName(c.name).c_str(), c.partner) << c.name;
}

TEST_F(SpotTheDifferenceTest, LeavingTheWindowBringsBackTheSystemPointer) {
    WritePairs(1);
    hxCSpotTheDifference* game = Open();
    ASSERT_NE(game, nullptr);
    // A pointer other than the default is set first, since the reset could not be seen otherwise.
    // Both the kind and the direction have to go back.
    game->cursor->cursorSet(hxCCursorManager::kKindNavigation, hxCCursorManager::kDirectionSouth);
    EXPECT_TRUE(game->mouseLeaveHandle());
    EXPECT_EQ(game->cursor->kind, hxCCursorManager::kKindDefault);
    EXPECT_EQ(game->cursor->direction, hxCCursorManager::kDirectionNone);
}

} // namespace
