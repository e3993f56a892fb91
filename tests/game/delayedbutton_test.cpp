/*
 * Checks a push button that swallows clicks until the level's play time reaches a delay, and the
 * bar that shows how far the wait has come. One fixture builds the button by hand from a style map
 * and counts the presses that reach the script. The other runs a Lua screen, so the delay comes
 * from the stored casual mode and the bar from a real picture. No real time is waited for: the
 * tests write the timer's elapsed value themselves.
 */
#include "engine/ui/button.h"
#include "engine/ui/windowstyle.h"
#include "game/delayedbutton.h"
#include "game/timer.h"
#include "helix/hxidrawspec.h"
#include "helix/hxisprite.h"
#include "tests/game/hudlayout.h"
#include "tests/game/screenfixture.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using uitest::Event;

class DelayedButtonTest : public uitest::UiFixture {
protected:
    DelayedButtonTest() { manager.SetButtons(TButton::GetUiButtons()); }

    // The button joins the root before its two setup steps, which share one style. It covers 100
    // to 200 across and 100 to 140 down, so the point used by Click() lies inside it. The "anim"
    // name matches no texture, which leaves the button without a bar.
    CDelayedButton* AddButton() {
        auto* button = new CDelayedButton();
        root->AddChild(button, true);
        auto keys = std::make_shared<TStyleMap>();
        keys->Set("name", TStyleValue::String("skip"));
        keys->Set("type", TStyleValue::Number(kButtonPush));
        keys->Set("x", TStyleValue::Number(100));
        keys->Set("y", TStyleValue::Number(100));
        keys->Set("w", TStyleValue::Number(100));
        keys->Set("h", TStyleValue::Number(40));
        keys->Set("anim", TStyleValue::String("gui/no-such-bar"));
        TWindowStyle style(keys);
        button->Init(&style);
        button->PostChildrenInit(&style);
        return button;
    }
    // The timer is added after the button's setup, so the button has to find it when asked for its
    // state, not in Init().
    CTimer* AddTimer() {
        auto* timer = new CTimer();
        timer->SetName("Timer");
        root->AddChild(timer, false);
        return timer;
    }
    // A press travels through the message queue, so the queue is dispatched before counting. The
    // two lists are parallel by index, and both are cleared so that the next call starts from
    // nothing.
    int Click() {
        manager.HandleEvent(Event(kEventLeftDown, 110, 110));
        manager.HandleEvent(Event(kEventLeftUp, 110, 110));
        manager.DispatchQueuedMessages();
        int n = 0;
        for (std::size_t i = 0; i < script.messages.size(); ++i)
            if (script.messages[i] == "skip" && script.types[i] == kButtonPress) ++n;
        script.messages.clear();
        script.types.clear();
        return n;
    }
};

TEST(DelayedButtonDelayTest, CasualModeWaitsHalfAsLong) {
    // Exactly 1 halves the delay; 2 and -1 count as not casual, so a test for non-zero would be
    // wrong.
    struct Case {
        int32_t casualMode;
        uint32_t delay;
    } const cases[] = {{1, 35000}, {0, 70000}, {2, 70000}, {-1, 70000}};
    for (const Case& c : cases)
        EXPECT_EQ(CDelayedButton::DelayFor(c.casualMode), c.delay) << c.casualMode;
    // No settings object: not casual.
    CDelayedButton button;
    EXPECT_EQ(button.delay, 70000u);
}

TEST_F(DelayedButtonTest, ClicksAreSwallowedUntilThePlayTimeReachesTheDelay) {
    CDelayedButton* button = AddButton();
    EXPECT_FALSE(button->progressSprite); // no "anim" texture: no bar
    button->delay = CDelayedButton::DelayFor(1);
    CTimer* timer = AddTimer();

    timer->elapsed = 17500;
    EXPECT_TRUE(button->IsWaiting());
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 0.5f);
    EXPECT_EQ(Click(), 0);
    button->postDrawHandle(); // no bar to draw

    // One short of the delay still swallows the click and the delay itself lets it through: the
    // wait holds while elapsed < delay.
    timer->elapsed = 34999;
    EXPECT_EQ(Click(), 0);
    timer->elapsed = 35000;
    EXPECT_FALSE(button->IsWaiting());
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 0.0f);
    EXPECT_EQ(Click(), 1);
    // Without a lower limit this would give 1 - 90000 / 35000, about -1.57.
    timer->elapsed = 90000;
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 0.0f);
}

TEST_F(DelayedButtonTest, WithoutATimerTheButtonIsUsableAtOnceAndTheBarEmpty) {
    CDelayedButton* button = AddButton();
    EXPECT_FALSE(button->IsWaiting());
    // The fraction is full although the button already works, so it cannot stand in for
    // IsWaiting().
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 1.0f);
    EXPECT_EQ(Click(), 1);
}

// The button as a level lays it out, for the current player ("Ann") of the
// screen fixture's store, with a 100-pixel bar picture.
class DelayedButtonBarTest : public gametest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The class has to be known to the manager before the script names it.
        RegisterWindowClass<CDelayedButton>(*manager, "DelayedButton");
        AddScript("gui/bar.png", gametest::OpaquePng(kBarWidth, 8));
        AddScript(
            "scripts/button.lua",
            "MakeDialog { Timer { name = 'Timer' }, DelayedButton { name = 'continue', x = 427, y = 674,"
            " w = 170, h = 50, anim = 'gui/bar.png', animX = 512, animY = 730 } }");
    }
    CDelayedButton* Open() {
        level = new TModalWindow();
        level->SetName("level");
        manager->PushModal(level);
        EXPECT_TRUE(manager->RunScriptFile(level, "scripts/button.lua"));
        return Find<CDelayedButton>("continue");
    }
    static constexpr int kBarWidth = 100;
};

TEST_F(DelayedButtonBarTest, TheDelayComesFromThePlayersStoredCasualMode) {
    struct Case {
        const char* name;
        int32_t stored; // -100: none stored
        uint32_t delay;
    } const cases[] = {
        {"casual", 1, 35000}, {"expert", 0, 70000}, {"other", 2, 70000}, {"none", -100, 70000}};
    for (const Case& c : cases) {
        // An empty entry reads as none.
        if (c.stored == -100)
            prefs->stringSet("casualMode", "", 0, true);
        else
            prefs->intSet("casualMode", c.stored, 0, true);
        // The delay is settled by the time Open() returns, so the entry has to be written before
        // it.
        CDelayedButton* button = Open();
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->delay, c.delay) << c.name;
        // Takes this level down and runs a frame, so that the next Find() does not meet this
        // case's button.
        manager->DoPopModal(level->GetDebugId());
        Frame();
    }
}

// The bar grows to the right from a fixed left edge, 2 pixels left of the
// picture's half width before "animX", as the level's play time runs.
TEST_F(DelayedButtonBarTest, TheBarFillsFromItsLeftEdgeWithThePlayTime) {
    prefs->intSet("casualMode", 1, 0, true);
    CDelayedButton* button = Open();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->progressSprite);
    CTimer* timer = Timer();
    ASSERT_NE(timer, nullptr);
    timer->stopped = true; // the test sets the play time itself
    const hxRect source = button->progressSprite->drawSpecGet()->sourceRectGet();
    EXPECT_EQ(source.right - source.left, kBarWidth);
    EXPECT_EQ(source.bottom - source.top, 8);

    const int32_t left = 512 - kBarWidth / 2 - 2;
    // The width is the picture's width times elapsed / 35000: 8750 gives 100 * 0.25 = 25. Past the
    // delay it stays at 100.
    const struct {
        uint32_t elapsed;
        int32_t width;
    } cases[] = {{0, 0}, {8750, 25}, {17500, 50}, {35000, 100}, {90000, 100}};
    for (const auto& c : cases) {
        timer->elapsed = c.elapsed;
        Step();
        const hxRect drawn = button->progressSprite->rectGet();
        EXPECT_EQ(drawn.right - drawn.left, c.width) << c.elapsed;
        if (c.width > 0) {
            EXPECT_EQ(drawn.left, left) << c.elapsed;
        }
        EXPECT_EQ(button->progressSprite->posGet().y, 730.0f) << c.elapsed;
    }
}

} // namespace
