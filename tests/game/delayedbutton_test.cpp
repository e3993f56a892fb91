#include "engine/ui/button.h"
#include "engine/ui/windowstyle.h"
#include "game/delayedbutton.h"
#include "game/timer.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;
using uitest::Event;

class DelayedButtonTest : public uitest::UiFixture {
protected:
    DelayedButtonTest() { manager.SetButtons(TButton::GetUiButtons()); }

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
    CTimer* AddTimer() {
        auto* timer = new CTimer();
        timer->SetName("Timer");
        root->AddChild(timer, false);
        return timer;
    }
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

    timer->elapsed = 34999;
    EXPECT_EQ(Click(), 0);
    timer->elapsed = 35000;
    EXPECT_FALSE(button->IsWaiting());
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 0.0f);
    EXPECT_EQ(Click(), 1);
    timer->elapsed = 90000;
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 0.0f);
}

TEST_F(DelayedButtonTest, WithoutATimerTheButtonIsUsableAtOnceAndTheBarEmpty) {
    CDelayedButton* button = AddButton();
    EXPECT_FALSE(button->IsWaiting());
    EXPECT_FLOAT_EQ(button->RemainingFraction(), 1.0f);
    EXPECT_EQ(Click(), 1);
}

} // namespace
