/*
 * Plays the card-matching game on rows of cards and checks picking, judging, retiring and the end
 * of the level. Turning up the partner of the first pick starts a judging time of 1500 ms, after
 * which both cards are found; a mismatch stays up until another click. With no cards left the
 * base's success sequence runs and brings the reward screen. Most tests hand clicks on through
 * Click, which leaves out the pixel test, while the double-click test goes through the window
 * manager.
 */
#include "game/minigames/pairsgame.h"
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
using NotingPairs = minigametest::StoreNoting<hxCPairsGame>;

class PairsGameTest : public minigametest::MiniGameTest {
protected:
    // Registers the noting subclass under the name that Open puts in its Lua, so stores go to its
    // list and not to the player's store.
    void SetUp() override {
        MiniGameTest::SetUp();
        RegisterWindowClass<NotingPairs>(*manager, "PairsWindow");
    }

    // Cards 40 px wide, 100 px apart from (120, 120), in the order given,
    // over a background; the level goes on to kNextLevel.
    NotingPairs* Open(const std::vector<std::string>& cards) {
        mkscene::Scene scene;
        scene.layers = {Box("Background", 0, 0, 64, 48, 30)};
        for (size_t n = 0; n < cards.size(); ++n)
            scene.layers.push_back(
                Box("PCK-img-" + cards[n], 100 + 100 * int(n), 100, 40, 40, uint8_t(40 * n)));
        WriteScene(scene);
        NotingPairs* game = OpenGame<NotingPairs>("PairsWindow", minigametest::kNextLevelKey);
        EXPECT_NE(game, nullptr);
        if (game != nullptr) Begin();
        return game;
    }
    static hxCPickableObject* Card(hxCPairsGame* game, const std::string& name) {
        hxCPickableObject* card = game->objects->objectFindByName(("PCK-img-" + name).c_str());
        EXPECT_NE(card, nullptr) << name;
        return card;
    }
    // A click on the card. The recording device draws no pixels, so the
    // alpha part of the scene's click test cannot pass here: the card must
    // pass the rest of it (attached, not found, under the point) and is
    // then handed on as the click does.
    static bool Click(hxCPairsGame* game, hxCPickableObject* card) {
        // posGet gives the card's centre, so the point lies inside it. A found card fails hitTest,
        // and the result is then false without CardClick being reached.
        const hxV3d at = card->posGet();
        if (!card->hitTest(hxPoint(int32_t(at.x), int32_t(at.y)), -1)) return false;
        return game->CardClick(card);
    }
    // A click where no card lies.
    static bool ClickNowhere(hxCPairsGame* game) { return game->mouseDownHandle(hxPoint(900, 700)); }
};

TEST_F(PairsGameTest, EveryPairInEitherOrderRetiredByTimeOrByAClickSolvesThePuzzle) {
    // Either card may be picked first, and a matched pair is retired either by its 1500 ms or by
    // an earlier click; the four rows cover each combination.
    struct Case {
        bool bFirst;
        bool retireByClick;
    } const cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bFirst ? "b then a" : "a then b") +
                     (c.retireByClick ? ", by a click" : ""));
        test::LogCapture log;
        NotingPairs* game = Open({"cat_a", "dog_b", "cat_b", "dog_a"});
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(log.Count("ERROR:"), 0) << log.Text();
        const std::vector<std::string> next = {minigametest::kNextLevel};
        size_t effects = 0;
        for (const char* animal : {"cat", "dog"}) {
            SCOPED_TRACE(animal);
            hxCPickableObject* a = Card(game, std::string(animal) + "_a");
            hxCPickableObject* b = Card(game, std::string(animal) + "_b");
            hxCPickableObject* first = c.bFirst ? b : a;
            hxCPickableObject* second = c.bFirst ? a : b;
            ASSERT_TRUE(Click(game, first));
            EXPECT_EQ(game->firstPick, first);
            EXPECT_FALSE(first->found);
            ASSERT_TRUE(Click(game, second));
            EXPECT_EQ(game->secondPick, second);
            EXPECT_TRUE(game->judging);
            // Two effects per pair. The cat's are 1500 ms old when the dog pair is turned up,
            // under the two seconds an effect lives, so the count goes 2, then 4.
            EXPECT_EQ(game->liveEffects.size(), effects += 2);
            // The last pair solves the puzzle: it is stored as it is turned
            // up, not once judged.
            EXPECT_EQ(game->stored, std::string(animal) == "dog" ? next : std::vector<std::string>());
            Step(1499);
            EXPECT_FALSE(first->found || second->found);
            EXPECT_FALSE(game->SolvedGet()) << "a judged pair is not solved yet";
            if (c.retireByClick) {
                // The next click retires the pair at once; the judging time
                // then runs out without effect.
                EXPECT_FALSE(ClickNowhere(game));
                // The click is reported as not handled, yet it retires the pair; judging itself
                // goes on until the time is up.
                EXPECT_TRUE(first->found && second->found);
                EXPECT_EQ(game->secondPick, nullptr);
                Step(1);
                EXPECT_FALSE(game->judging);
            } else {
                Step(1);
                EXPECT_FALSE(game->judging);
                EXPECT_TRUE(first->found && second->found);
                EXPECT_EQ(game->firstPick, nullptr);
                EXPECT_EQ(game->secondPick, nullptr);
            }
            // A found card no longer takes a click, even at its own position.
            EXPECT_FALSE(first->hitTest(hxPoint(int32_t(first->posGet().x), int32_t(first->posGet().y)), -1));
        }
        Step(16);
        ASSERT_TRUE(game->SolvedGet());
        // Counts from the game's own stamp. The reward must come on the first 16 ms frame past
        // 2000 ms, so between 2001 and 2016 whatever the frame offset.
        const uint32_t solvedAt = game->solvedTime;
        while (RewardScreens() == 0 && uint32_t(platform.now) - solvedAt < 3000)
            Step(16);
        EXPECT_GT(uint32_t(platform.now) - solvedAt, 2000u);
        EXPECT_LE(uint32_t(platform.now) - solvedAt, 2016u);
        Step(500);
        EXPECT_EQ(RewardScreens(), 1);
        for (const std::string& level : game->stored)
            EXPECT_EQ(level, minigametest::kNextLevel);
        CloseGame();
    }
}

TEST_F(PairsGameTest, AMismatchStaysUpUntilTheNextClickWhichTurnsItDown) {
    hxCPairsGame* game = Open({"cat_a", "cat_b", "dog_a", "dog_b"});
    ASSERT_NE(game, nullptr);
    hxCPickableObject* cat = Card(game, "cat_a");
    hxCPickableObject* dog = Card(game, "dog_a");
    ASSERT_TRUE(Click(game, cat));
    ASSERT_TRUE(Click(game, dog));
    EXPECT_FALSE(game->judging);
    EXPECT_TRUE(game->liveEffects.empty());
    Step(5000);
    EXPECT_EQ(game->firstPick, cat);
    EXPECT_EQ(game->secondPick, dog);

    // The next click turns both down and picks its card as a new first.
    hxCPickableObject* otherCat = Card(game, "cat_b");
    ASSERT_TRUE(Click(game, otherCat));
    EXPECT_FALSE(cat->found || dog->found);
    EXPECT_EQ(game->firstPick, otherCat);
    EXPECT_EQ(game->secondPick, nullptr);

    // A click on no card turns the single card down and is not handled.
    EXPECT_FALSE(ClickNowhere(game));
    EXPECT_EQ(game->firstPick, nullptr);

    // A card already face up clicked again changes nothing.
    ASSERT_TRUE(Click(game, cat));
    ASSERT_TRUE(Click(game, cat));
    EXPECT_EQ(game->firstPick, cat);
    EXPECT_EQ(game->secondPick, nullptr);
    ASSERT_TRUE(Click(game, dog));
    // A repeat click on the second card leaves the mismatch up too; it takes the click on a third
    // card below to clear it.
    ASSERT_TRUE(Click(game, dog));
    EXPECT_EQ(game->firstPick, cat);
    EXPECT_EQ(game->secondPick, dog);
    ASSERT_TRUE(Click(game, otherCat));
    EXPECT_FALSE(cat->found || dog->found);
    EXPECT_EQ(game->firstPick, otherCat);

    // A rebuilt scene has new cards: the picks are forgotten.
    game->RebuildScene();
    // The card pointers taken above belong to the scene before the rebuild and must not be used
    // from here on.
    EXPECT_EQ(game->firstPick, nullptr);
    Step(16);
    EXPECT_FALSE(game->SolvedGet());
}

TEST_F(PairsGameTest, DoubleClickedCardsKeepTheirTurnAndTheirMatch) {
    // Card n lies centred on (120 + 100 n, 120).
    auto at = [](int n) { return hxPoint(120 + 100 * n, 120); };
    struct Case {
        const char* what;
        bool doubleFirst, doubleSecond, doubleWhileJudged;
    } const cases[] = {
        {"the first card double-clicked", true, false, false},
        {"the second card double-clicked", false, true, false},
        {"both double-clicked, then a judged card", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxCPairsGame* game = Open({"clock_a", "dog_a", "clock_b", "dog_b"});
        ASSERT_NE(game, nullptr);
        // Comes before the first click, since these clicks run through the scene's own click test,
        // whose alpha part cannot pass on the recording device.
        minigametest::UseRectHits(*game);
        hxCPickableObject* clockA = Card(game, "clock_a");
        hxCPickableObject* clockB = Card(game, "clock_b");
        // The second press lands 80 ms after the first on a card already face up, so it must not
        // count as picking the second card.
        c.doubleFirst ? PlayerDoubleClick(at(0)) : PlayerClick(at(0));
        EXPECT_EQ(game->firstPick, clockA);
        EXPECT_EQ(game->secondPick, nullptr);
        c.doubleSecond ? PlayerDoubleClick(at(2)) : PlayerClick(at(2));
        EXPECT_EQ(game->firstPick, clockA);
        EXPECT_EQ(game->secondPick, clockB);
        EXPECT_TRUE(game->judging);
        if (c.doubleWhileJudged) {
            // Unlike a click off the cards, which retires a judged pair at once, one on a card of
            // that pair leaves it judged.
            PlayerDoubleClick(at(0));
            EXPECT_EQ(game->secondPick, clockB);
        }
        Step(1500);
        EXPECT_TRUE(clockA->found && clockB->found);
        EXPECT_EQ(game->firstPick, nullptr);
        // A found card is not turned again, and a double click on the other
        // pair still matches it.
        PlayerDoubleClick(at(1));
        PlayerDoubleClick(at(3));
        Step(1500);
        EXPECT_TRUE(Card(game, "dog_a")->found && Card(game, "dog_b")->found);
        Step(16);
        EXPECT_TRUE(game->SolvedGet());
        CloseGame();
    }
}

TEST_F(PairsGameTest, PartnersDifferInALastAAndBAndANamelessCardHasNone) {
    // The match is read from the first card: cat c then cat a is a pair because the partner of cat
    // c is cat a, but cat a then cat c is not, since cat a looks for cat b. Case counts, and two
    // empty names do not match although they are equal.
    struct Case {
        const char* first;
        const char* second;
        bool pair;
    } const cases[] = {
        {"cat a", "cat b", true},  {"cat b", "cat a", true},  {"cat c", "cat a", true},
        {"cat a", "cat c", false}, {"cat b", "cat b", false}, {"Cat a", "cat b", false},
        {"", "", false},           {"", "a", false},          {"a", "b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.first + "' then '" + c.second + "'");
        hxCPairsGame* game = Open({"x", "y"});
        ASSERT_NE(game, nullptr);
        hxCPickableObject* x = Card(game, "x");
        hxCPickableObject* y = Card(game, "y");
        x->displayName = c.first;
        y->displayName = c.second;
        ASSERT_TRUE(Click(game, x));
        ASSERT_TRUE(Click(game, y));
        EXPECT_EQ(game->IsPair(), c.pair);
        EXPECT_EQ(game->judging, c.pair);
        Step(1500);
        EXPECT_EQ(x->found && y->found, c.pair);
        CloseGame();
    }
    // A last a becomes b and any other last character becomes a. The whole character is replaced,
    // even one of several bytes: chat ä gives chat a, while the ï in front of the last letter
    // stays. An empty name stays empty.
    struct Name {
        const char* text;
        const char* partner;
    } const names[] = {{"cat a", "cat b"}, {"cat b", "cat a"},   {"cat z", "cat a"}, {"b", "a"},
                       {"", ""},           {"chat ä", "chat a"}, {"ïa", "ïb"}};
    for (const Name& n : names)
        EXPECT_STREQ(hxCPairsGame::PartnerName(n.text).c_str(), n.partner) << n.text;
}

TEST_F(PairsGameTest, TheLastSingleCardCompletesTheLevelAtOnce) {
    NotingPairs* game = Open({"cat_a", "owl_c", "cat_b"});
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(Click(game, Card(game, "cat_a")));
    ASSERT_TRUE(Click(game, Card(game, "cat_b")));
    Step(1500);
    Step(16);
    // The pair is retired, but the owl card has no partner here and is not found, so the puzzle is
    // still open.
    EXPECT_FALSE(game->SolvedGet());
    EXPECT_EQ(RewardScreens(), 0);

    hxCPickableObject* owl = Card(game, "owl_c");
    EXPECT_TRUE(game->stored.empty()) << "a card is left";
    ASSERT_TRUE(Click(game, owl));
    // No judging and no success delay: the click on the only card left starts the completion
    // itself.
    EXPECT_TRUE(game->levelCompleting);
    EXPECT_EQ(game->stored, std::vector<std::string>{minigametest::kNextLevel});
    EXPECT_TRUE(owl->found) << "every face shows";
    Step(0);
    EXPECT_EQ(RewardScreens(), 1);
    // The success sequence still runs; it asks for no second reward screen.
    Step(16);
    EXPECT_TRUE(game->SolvedGet());
    // Past the 2000 ms after which a solve completes a level; levelCompleting is already set, so
    // that completion is passed over.
    Step(2100);
    Step(16);
    EXPECT_EQ(RewardScreens(), 1);
}

} // namespace
