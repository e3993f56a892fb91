/*
 * Follows a reward window from its creation by the layout, through its two delays, to the
 * hand-over to the dialogue window. StartLevelComplete arms the delays and takes the continuation;
 * timerHandle then compares the platform clock with them and returns false once it has handed
 * over. The tests move that clock by hand and read the order of events from a log that the
 * continuation writes when it runs and when it is destroyed. The random effects and sound are
 * checked by replaying the same seed.
 */
#include "engine/platform/random.h"
#include "game/gamestrings.h"
#include "game/rewardwindow.h"
#include "tests/game/fakestringtable.h"
#include "tests/game/recordingcontinue.h"
#include "tests/game/scene/levelfixture.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

using gametest::RecordingContinue;

// A reward window that notes its effects and sound instead of playing them.
class RecordingReward : public CRewardWindow {
    ZB_WINDOW_CLASS(RecordingReward, CRewardWindow)

public:
    void AddEffect(const TString& script) override {
        // Noted before the base class runs, so the list keeps the order of the calls while the
        // real work still happens.
        effects.push_back(script.c_str());
        CRewardWindow::AddEffect(script);
    }
    std::vector<std::string> effects;
    std::string sound;

protected:
    // The base is not called, so no sound plays; a later call would overwrite the name.
    void PlaySound(const TString& file) override { sound = file.c_str(); }
};

// Registers the recording class under its name so that the layout script can create it like a
// built-in window.
class RewardTest : public scenetest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        RegisterWindowClass<RecordingReward>(*manager, "RecordingReward");
        AddScript("scripts/reward.lua", "MakeDialog { RecordingReward { name = 'rewardScreen' } }");
    }
    // Each call runs the layout again and looks the window up by name. Tests that call it in a
    // loop remove and delete the old window first, so the lookup cannot return it.
    RecordingReward* Make() {
        EXPECT_TRUE(manager->RunScriptFile(root, "scripts/reward.lua"));
        return Find<RecordingReward>("rewardScreen");
    }

    // The continuations hold a reference to this log and write to it from their destructors too.
    std::vector<std::string> runs;
};

TEST_F(RewardTest, ShowsAfter750AndHandsOverAt4750AlsoAcrossAClockWrap) {
    // The second start lies 1024 ms before the 32-bit clock wraps. The reward still shows before
    // the wrap, but the hand-over at 4750 falls at clock value 3726, so elapsed time must be taken
    // by unsigned subtraction.
    for (uint32_t start : {0u, 0xfffffc00u}) {
        platform.now = static_cast<int32_t>(start);
        RecordingReward* reward = Make();
        ASSERT_NE(reward, nullptr);
        EXPECT_EQ(reward->showDelay, 0u); // made by the layout: not started
        reward->StartLevelComplete("cave", new RecordingContinue(runs));
        EXPECT_EQ(reward->showDelay, 750u);
        // Counted from the moment of showing: 750 plus 4000 gives the hand-over at 4750.
        EXPECT_EQ(reward->dialogueDelay, 4000u);

        platform.now = static_cast<int32_t>(start + 749);
        EXPECT_TRUE(reward->timerHandle());
        EXPECT_NE(reward->showDelay, 0u) << start; // nothing drawn yet
        platform.now = static_cast<int32_t>(start + 750);
        EXPECT_TRUE(reward->timerHandle());
        // A delay of zero marks the reward as shown.
        EXPECT_EQ(reward->showDelay, 0u) << start;
        platform.now = static_cast<int32_t>(start + 4749);
        EXPECT_TRUE(reward->timerHandle());
        EXPECT_EQ(Dialogue(), nullptr);

        platform.now = static_cast<int32_t>(start + 4750);
        EXPECT_FALSE(reward->timerHandle());
        ASSERT_NE(Dialogue(), nullptr) << start;
        EXPECT_STREQ(Dialogue()->conversationName.c_str(), "cave");
        // Ownership has passed to the dialogue, so only one window will destroy the continuation.
        EXPECT_EQ(reward->continuation, nullptr);
        EXPECT_NE(Dialogue()->continuation, nullptr);
        // Hidden, not destroyed.
        EXPECT_EQ(Find<RecordingReward>("rewardScreen"), reward);
        EXPECT_FALSE(reward->GetFlags() & hxCRewardWindow::kVisibleFlag);

        EndConversation();
        // The continuation runs first and is destroyed after, once each.
        EXPECT_EQ(runs, (std::vector<std::string>{"end", "~end"}));
        runs.clear();
        // Both windows are taken out of the tree before deletion, leaving the next round to start
        // without them.
        reward->GetParent()->RemoveChild(reward);
        delete reward;
        CConversationWindow* dialogue = Dialogue();
        dialogue->GetParent()->RemoveChild(dialogue);
        delete dialogue;
    }
}

TEST_F(RewardTest, TheFrameworkWindowHandsOverAfter250AndItsIdMakesNothing) {
    EXPECT_EQ(hxCRewardWindow::Create(), nullptr);
    hxCRewardWindow base;
    EXPECT_EQ(base.ShowDelayGet(), 0u);
    EXPECT_EQ(base.DialogueDelayGet(), 250u);
    RecordingReward* reward = Make();
    ASSERT_NE(reward, nullptr);
    EXPECT_TRUE(reward->IsKindOf(hxCRewardWindow::GetClassId()));
    EXPECT_TRUE(reward->IsKindOf(CRewardWindow::GetClassId()));
}

TEST_F(RewardTest, TheContinuationIsOwnedUntilTheHandOver) {
    RecordingReward* reward = Make();
    ASSERT_NE(reward, nullptr);
    reward->StartLevelComplete("cave", new RecordingContinue(runs, "first"));
    reward->StartLevelComplete("cave", new RecordingContinue(runs, "second"));
    // Starting again destroys the earlier continuation without running it; a run would have logged
    // the plain name first.
    EXPECT_EQ(runs, (std::vector<std::string>{"~first"}));
    reward->GetParent()->RemoveChild(reward);
    delete reward;
    // Deleting the window before the hand-over destroys the continuation it still holds, again
    // without a run.
    EXPECT_EQ(runs, (std::vector<std::string>{"~first", "~second"}));
}

TEST_F(RewardTest, WithoutADialogueWindowTheLevelStillEnds) {
    // This layout creates no dialogue window, so the hand-over finds nobody to take the
    // continuation.
    AddScript("scripts/dialogue.lua", "MakeDialog { Window { name = 'nothing' } }");
    RecordingReward* reward = Make();
    ASSERT_NE(reward, nullptr);
    // The level window is gone before the hand-over: the root screen is the context.
    auto* level = new TWindow();
    root->AddChild(level, false);
    // The level is passed as context and deleted before the delays end, so the reward must not use
    // that pointer later.
    reward->StartLevelComplete("cave", new RecordingContinue(runs), level);
    root->RemoveChild(level);
    delete level;
    uitest::LogCapture log;
    platform.now += 750;
    EXPECT_TRUE(reward->timerHandle());
    platform.now += 4000;
    EXPECT_FALSE(reward->timerHandle());
    EXPECT_TRUE(log.Contains("ERROR:"));
    // Besides logging the error, the reward runs and destroys the continuation itself; otherwise
    // the level would never end.
    EXPECT_EQ(runs, (std::vector<std::string>{"end", "~end"}));
}

TEST_F(RewardTest, TheThreeDrawsAreIndependent) {
    bool sparkleDiffersFromPair = false;
    bool pairDiffersFromSound = false;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // Repeats the window's draws in their order: sparkle, pair, sound. The sparkle is an index
        // from 0 to 2, the others are file numbers from 1 to 3.
        EngineRandom().Seed(seed);
        const uint32_t sparkle = EngineRandom().Next() % 3;
        const uint32_t pair = EngineRandom().Next() % 3 + 1;
        const uint32_t sound = EngineRandom().Next() % 3 + 1;
        const char* colours[] = {"red", "green", "blue"};

        EngineRandom().Seed(seed);
        RecordingReward* reward = Make();
        ASSERT_NE(reward, nullptr);
        // Creation by the layout is enough to choose the effects; StartLevelComplete is not called
        // here.
        ASSERT_EQ(reward->effects.size(), 3u);
        EXPECT_EQ(reward->effects[0], std::string("fx/welldone/") + colours[sparkle] + "sparkles.lua");
        EXPECT_EQ(reward->effects[1], "fx/welldone/congrats" + std::to_string(pair) + ".lua");
        EXPECT_EQ(reward->effects[2], "fx/welldone/congrats" + std::to_string(pair) + "b.lua");
        EXPECT_EQ(reward->sound, "audio/sfx/congratulations" + std::to_string(sound) + ".ogg");
        // Adding one puts the sparkle on the same 1 to 3 scale as the pair. If one draw served for
        // both, they would agree for every seed and the flag would stay false.
        sparkleDiffersFromPair |= sparkle + 1 != pair;
        pairDiffersFromSound |= pair != sound;
        reward->GetParent()->RemoveChild(reward);
        delete reward;
    }
    EXPECT_TRUE(sparkleDiffersFromPair);
    EXPECT_TRUE(pairDiffersFromSound);
}

} // namespace
