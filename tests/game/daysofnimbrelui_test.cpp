/*
 * Tests the HUD panel that counts collected items, shows the score and slides up when something is
 * picked up. A layout gives each slot its target; the first frame sets the panel up from the
 * player's stored counts and score, OnItemCollected changes them, and closing the window stores
 * them and updates the high score table. The slide is timed by the CTimer window, not by the
 * platform clock, so the tests set its elapsed time directly. Closing before the first frame
 * stores nothing, and several tests depend on that.
 */
#include "engine/ui/text.h"
#include "game/daysofnimbrelui.h"
#include "game/hiscorewindow.h"
#include "game/scene/pickableobject.h"
#include "game/timer.h"
#include "helix/hxidrawspec.h"
#include "helix/hxisprite.h"
#include "tests/game/hudlayout.h"
#include "tests/game/screenfixture.h"
#include "tests/support/imagefixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ZB50;

// The player whose counts and score the tests read and who appears as "Ann" in the high score
// table. The table itself is read with -1 in place of a player.
constexpr int32_t kAnn = 0;
// The panel's resting position. The slide's expected heights are worked out from it, so changing
// it means changing them too.
constexpr int kBackgroundY = 700;

// A level modal with the HUD laid out by a test "gui2/gui2.lua": the panel
// background at (100, 700), slots with images and counters, and the score.
class HudTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        RegisterWindowClass<CDaysOfNimbrelUI>(*manager, "daysOfNimbrelUI");
        for (const auto& [name, content] : gametest::HudAssets(kBackgroundY))
            AddScript(name, content);
    }

    // The HUD with the style's slot targets, set up by a first frame.
    CDaysOfNimbrelUI* Open(const std::string& targets = "item1 = 3, item2 = 2, item3 = 1") {
        // The level is pushed once and kept, so a test can close the HUD and open another in the
        // same level, as a new scene would.
        if (level == nullptr) {
            level = new TModalWindow();
            level->SetName("level");
            manager->PushModal(level);
        }
        AddScript("scripts/hud.lua",
                  "MakeDialog { daysOfNimbrelUI { name = 'daysOfNimbrelUI', " + targets + " } }");
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/hud.lua"));
        CDaysOfNimbrelUI* hud = Hud();
        EXPECT_NE(hud, nullptr);
        return hud;
    }
    CDaysOfNimbrelUI* Hud() {
        return KindCast<CDaysOfNimbrelUI>(root->FindChild("daysOfNimbrelUI", kAnyDepth));
    }
    // The frame after SafeDestroyWindow lets the destruction finish, so the stored values can be
    // read straight after this call and the pointer must no longer be used.
    void Close(CDaysOfNimbrelUI* hud) {
        manager->SafeDestroyWindow(hud);
        Frame(0);
    }
    CTimer* StartTimer() {
        EXPECT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/timer.lua')"));
        CTimer* timer = Timer();
        // Lines the timer up with the present clock, so time from before it was made does not
        // enter its elapsed time.
        if (timer != nullptr) timer->lastTick = static_cast<uint32_t>(platform.now);
        return timer;
    }
    std::string TextOf(const char* name) {
        auto* text = KindCast<TText>(root->FindChild(name, kAnyDepth));
        return text != nullptr ? text->GetLabel().c_str() : "<none>";
    }
    int BackgroundY() { return root->FindChild("gui2Bg", kAnyDepth)->GetRect().top; }
    int ImageY(const char* name) { return root->FindChild(name, kAnyDepth)->GetRect().top; }
    // The item carries just a name, from which the HUD takes the slot and the count. It lives on
    // the stack, so it is gone when this returns.
    void Collect(CDaysOfNimbrelUI* hud, const char* name) {
        hxCPickableObject item(name, nullptr, 0);
        hud->OnItemCollected(&item, hxV3d(500, 400, 1));
    }
    int RowsOf(const char* name) {
        int rows = 0;
        for (int row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            rows +=
                std::string(prefs->stringGet(hxStr::Format("hiScoreName%d", row), "", -1).c_str()) == name;
        return rows;
    }
    // Gives the score of the first row with that name, so with two rows for one player it says
    // nothing about the second. No row gives -1.
    int ScoreOf(const char* name) {
        for (int row = 1; row <= hxCHiScoreWindow::kRows; ++row)
            if (std::string(prefs->stringGet(hxStr::Format("hiScoreName%d", row), "", -1).c_str()) == name)
                return prefs->intGet(hxStr::Format("hiScore%d", row), 0, -1);
        return -1;
    }

    TModalWindow* level = nullptr;
};

TEST(HudNamesTest, ItemNamesGiveTheSlotAndTheCount) {
    struct Case {
        const char* name;
        int32_t index, count;
    };
    // The slot index is the item number less one, so BNS-item3-2 means index 2 and count 2. A name
    // without a readable item number gives -1, and BNS-item2, which has no count part, gives 2 for
    // the count as well.
    const Case cases[] = {
        {"BNS-item1-1", 0, 1},  {"BNS-item3-2", 2, 2}, {"BNSL-item12-5", 11, 5},
        {"BNS-itemx-1", -1, 1}, {"BNS", -1, 0},        {"BNS-item2", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CDaysOfNimbrelUI::ParseItemIndex(c.name), c.index);
        EXPECT_EQ(CDaysOfNimbrelUI::ParseItemCount(c.name), c.count);
    }
}

TEST_F(HudTest, SlotsEndAtTheFirstZeroTarget) {
    // The missing item3 counts as a target of 0 and ends the list, so item4 gets no slot despite
    // its target of 5.
    CDaysOfNimbrelUI* hud = Open("item1 = 3, item2 = 2, item4 = 5");
    ASSERT_EQ(hud->slots.size(), 2u);
    EXPECT_STREQ(hud->slots[1].name.c_str(), "item2");
    EXPECT_EQ(hud->slots[1].target, 2);
}

TEST_F(HudTest, PickUpsCountScoreAndMoveAFinishedSlotsImageDown) {
    CDaysOfNimbrelUI* hud = Open();
    Step();
    ASSERT_FALSE(hud->setupPending);
    // Taken after setup and before a pick-up. The images of item1 and item3 start at the same
    // height, so one value serves both.
    const int y = ImageY("img-item3");
    struct Case {
        const char* name;
        std::vector<int32_t> counts;
        int32_t score;
        int item1Drop, item3Drop;
    };
    // The cases build on each other. A single item3 is worth 100 and a single item2 50, while a
    // name with count 2 adds to the slot but not to the score. The image drops 100 pixels when the
    // count equals the target, as item3 does at 1; item1 goes from 2 to 4 and never equals 3.
    const Case cases[] = {
        {"BNS-item3-1", {0, 0, 1}, 100, 0, 100}, // reaches its target of 1
        {"BNS-item2-1", {0, 1, 1}, 150, 0, 100},
        {"BNS-item1-2", {2, 1, 1}, 150, 0, 100}, // counts 2, scores nothing
        {"BNS-item1-2", {4, 1, 1}, 150, 0, 100}, // past 3 without equalling it
        {"BNS-item9-1", {4, 1, 1}, 150, 0, 100}, // no such slot
    };
    ZB50::test::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collect(hud, c.name);
        std::vector<int32_t> counts;
        for (const auto& slot : hud->slots)
            counts.push_back(slot.count);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(hud->score, c.score);
        EXPECT_EQ(TextOf("score"), std::to_string(c.score));
        EXPECT_EQ(TextOf("txt-item1"), std::to_string(c.counts[0]));
        EXPECT_EQ(ImageY("img-item3"), y + c.item3Drop);
        EXPECT_EQ(ImageY("img-item1"), y + c.item1Drop);
    }
    // The unknown slot leaves the counts and score alone and shows only as a warning.
    EXPECT_NE(log.Text().find("Warning: collectable \"BNS-item9-1\""), std::string::npos);
}

TEST_F(HudTest, APickUpSlidesThePanelOverFiveSecondsOfTheTimerAndBlinksItsSlot) {
    CTimer* timer = StartTimer();
    ASSERT_NE(timer, nullptr);
    timer->elapsed = 20000;
    CDaysOfNimbrelUI* hud = Open();
    Step();
    EXPECT_EQ(BackgroundY(), kBackgroundY);
    Collect(hud, "BNS-item2-1");
    EXPECT_TRUE(hud->collecting);
    // The slide remembers the timer's value at its start; the positions below follow from the
    // difference.
    EXPECT_EQ(hud->slideStart, 20000u);
    const auto& slot = hud->slots[1];
    ASSERT_TRUE(slot.sprite);
    EXPECT_EQ(hud->inFlight.sprite, slot.sprite);

    struct Case {
        uint32_t t;
        int y;
        float alpha;
    };
    // The blink is a 75 ms saw-tooth from 1 to 0 until 3 s, then steady.
    const Case cases[] = {{0, 700, 1.0f},    {250, 350, 0.667f}, {500, 0, 0.333f},
                          {2030, 0, 0.933f}, {2999, 0, 0.0133f}, {3000, 0, 1.0f},
                          {4500, 0, 1.0f},   {4750, 350, 1.0f},  {4999, 698, 1.0f}};
    // The panel rises from 700 to 0 in the first 500 ms and sinks in the last 500, so 250 and 4750
    // both give 350, and 4999 gives 698 after cutting the fraction. The blink is 1 minus the rest
    // of t by 75 over 75: at 250 the rest is 25, giving 0.667, and at 2030 it is 5, giving 0.933.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        timer->elapsed = 20000 + c.t;
        // postDrawHandle draws, so it is called between BeginDraw and EndDraw as in a real frame.
        ASSERT_TRUE(graphics.Engine()->BeginDraw());
        hud->postDrawHandle();
        graphics.Engine()->EndDraw(0);
        EXPECT_EQ(BackgroundY(), c.y);
        EXPECT_NEAR(slot.sprite->drawSpecGet()->colourGet().a, c.alpha, 0.01f);
    }
    // Exactly five seconds is already past the end, and a slideStart of 0 stands for no slide.
    timer->elapsed = 25000;
    hud->UpdateSlide();
    EXPECT_FALSE(hud->collecting);
    EXPECT_EQ(hud->slideStart, 0u);
}

TEST_F(HudTest, WithoutTheTimerAPickUpStillCountsAndScores) {
    CDaysOfNimbrelUI* hud = Open();
    Step();
    Collect(hud, "BNS-item3-1");
    EXPECT_EQ(hud->slots[2].count, 1);
    EXPECT_EQ(hud->score, 100);
    // With no timer to measure it, the slide is not started at all, which leaves the panel at
    // rest.
    EXPECT_FALSE(hud->collecting);
    EXPECT_EQ(hud->slideStart, 0u);
    Step();
    EXPECT_EQ(BackgroundY(), kBackgroundY);
}

// The hit on the panel itself needs the pixels of a real device; here the
// gates before it.
TEST_F(HudTest, HoveringStartsNoSlideBeforeTheLevelBeginsOrOffThePanel) {
    CTimer* timer = StartTimer();
    ASSERT_NE(timer, nullptr);
    timer->elapsed = 9000;
    CDaysOfNimbrelUI* hud = Open();
    Step();
    // This point lies on the panel's area, so what holds the slide back is that active is not yet
    // set. The second point is tried with active set but lies off the panel.
    EXPECT_FALSE(hud->mouseMoveHandle(hxPoint(200, kBackgroundY + 30)));
    EXPECT_FALSE(hud->hovering);
    hud->active = true;
    hud->mouseMoveHandle(hxPoint(600, 100));
    EXPECT_FALSE(hud->hovering);
    EXPECT_EQ(hud->slideStart, 0u);

    // A pick-up during a hovering slide starts it again.
    hud->hovering = true;
    hud->slideStart = 9000;
    timer->elapsed = 9400;
    Collect(hud, "BNS-item1-1");
    // The start moves from 9000 to 9400, so the pick-up gets its full five seconds instead of what
    // the hover had left.
    EXPECT_EQ(hud->slideStart, 9400u);
    EXPECT_TRUE(hud->collecting);
}

TEST_F(HudTest, CountsAndScoreCarryOverAndEachGameKeepsOneHighScoreRow) {
    prefs->intSet("item1", 2, kAnn, true);
    prefs->intSet("score", 500, kAnn, true);
    // 500 would enter the table, but this scene did not raise it.
    CDaysOfNimbrelUI* hud = Open();
    Step();
    Close(hud);
    EXPECT_EQ(RowsOf("Ann"), 0);

    hud = Open();
    Step();
    EXPECT_EQ(hud->slots[0].count, 2);
    EXPECT_EQ(hud->slots[1].count, 0); // never written: -1
    EXPECT_EQ(TextOf("txt-item1"), "2");
    EXPECT_EQ(TextOf("score"), "500");
    Collect(hud, "BNS-item3-1");
    Close(hud);
    // The default of -9 cannot be mistaken for a stored 0 or for the -1 that marks an unwritten
    // value.
    EXPECT_EQ(prefs->intGet("item1", -9, kAnn), 2);
    EXPECT_EQ(prefs->intGet("item3", -9, kAnn), 1);
    EXPECT_EQ(prefs->intGet("score", -9, kAnn), 600);
    EXPECT_EQ(RowsOf("Ann"), 1);
    EXPECT_EQ(ScoreOf("Ann"), 600);

    // A scene in which nothing was collected enters nothing.
    hud = Open();
    Step();
    EXPECT_EQ(hud->score, 600);
    Close(hud);
    EXPECT_EQ(RowsOf("Ann"), 1);

    hud = Open();
    Step();
    Collect(hud, "BNS-item2-1");
    Close(hud);
    // The row entered at 600 was raised to 650 rather than a second one added.
    EXPECT_EQ(RowsOf("Ann"), 1);
    EXPECT_EQ(ScoreOf("Ann"), 650);

    // A new game starts from nothing; its score enters beside the first
    // game's, and its later scenes move its own row.
    hud = Open();
    // No Step() comes between opening and closing here, so closing does not write the old counts
    // back over the reset.
    hud->ResetSavedCounts();
    Close(hud);
    // Five item3 at 100 make 500 in the first scene, and three item1 at 50 add 150 in the second.
    // The new game thus also ends at 650, equal to the first.
    const std::pair<const char*, int> scenes[] = {{"BNS-item3-1", 5}, {"BNS-item1-1", 3}};
    for (const auto& [item, times] : scenes) {
        hud = Open();
        Step();
        for (int i = 0; i < times; ++i)
            Collect(hud, item);
        Close(hud);
    }
    EXPECT_EQ(prefs->intGet("score", -9, kAnn), 650);
    EXPECT_EQ(RowsOf("Ann"), 2); // the 500 of its first scene moved up
    // The two games tie, so their rows stand next to each other with the same name and score.
    for (int row : {8, 9}) {
        EXPECT_EQ(prefs->intGet(hxStr::Format("hiScore%d", row), 0, -1), 650) << row;
        EXPECT_STREQ(prefs->stringGet(hxStr::Format("hiScoreName%d", row), "", -1).c_str(), "Ann") << row;
    }
}

TEST_F(HudTest, AHudClosedBeforeItsFirstFrameLeavesTheStoredValues) {
    prefs->intSet("item1", 2, kAnn, true);
    prefs->intSet("score", 500, kAnn, true);
    // The HUD has not yet read the stored values, so saving its own would replace 2 and 500 with
    // counts that were never set up.
    Close(Open());
    EXPECT_EQ(prefs->intGet("item1", -9, kAnn), 2);
    EXPECT_EQ(prefs->intGet("score", -9, kAnn), 500);
    EXPECT_EQ(RowsOf("Ann"), 0);
}

TEST_F(HudTest, ResettingTheSavedCountsMarksThemAndTheScoreUnwritten) {
    prefs->intSet("item2", 2, kAnn, true);
    prefs->intSet("score", 350, kAnn, true);
    CDaysOfNimbrelUI* hud = Open();
    hud->ResetSavedCounts();
    // Reading with a default of 0 proves that -1 was really stored, also for item1 and item3,
    // which had no value before.
    EXPECT_EQ(prefs->intGet("item1", 0, kAnn), -1);
    EXPECT_EQ(prefs->intGet("item2", 0, kAnn), -1);
    EXPECT_EQ(prefs->intGet("item3", 0, kAnn), -1);
    EXPECT_EQ(prefs->intGet("score", 0, kAnn), -1);
}

} // namespace
