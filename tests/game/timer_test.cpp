#include "engine/graphics/image.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/hints.h"
#include "game/timer.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxiimage.h"
#include "helix/hxisprite.h"
#include "tests/game/scene/levelfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace ZB50;

// The timer as a level screen loads it: below the screen, stopped, with its
// pause stamped at the load.
class TimerTest : public scenetest::LevelTest {
protected:
    CTimer* LoadTimer() {
        EXPECT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/timer.lua')"));
        CTimer* timer = Timer();
        if (timer == nullptr) return nullptr;
        const uint32_t now = static_cast<uint32_t>(platform.now);
        timer->lastTick = now;
        timer->elapsed = 0;
        timer->pauseStart = now;
        timer->stopped = true;
        return timer;
    }

    // The overlays the timer's parent holds.
    int Overlays() {
        int count = 0;
        for (TWindow* child : root->GetChildren())
            if (KindCast<TImage>(child) != nullptr) ++count;
        return count;
    }
};

TEST_F(TimerTest, TimeBeforeTheStartAndPausesAreNotCounted) {
    for (uint32_t loadAt : {0u, 1000u, 0xfffff000u}) { // test clocks start at 0; the clock may wrap
        platform.now = loadAt;
        CTimer* timer = LoadTimer();
        ASSERT_NE(timer, nullptr);
        timer->hintTimer->start = loadAt;

        // Ten seconds in the opening dialogue count nothing.
        platform.now = loadAt + 10000;
        EXPECT_TRUE(timer->timerHandle());
        EXPECT_EQ(timer->elapsed, 0u) << loadAt;
        timer->stopped = false;
        timer->timerHandle();
        EXPECT_EQ(timer->elapsed, 0u) << loadAt;
        EXPECT_EQ(timer->hintTimer->start, loadAt + 10000) << loadAt;

        platform.now = loadAt + 13000;
        timer->timerHandle();
        EXPECT_EQ(timer->elapsed, 3000u) << loadAt;

        // A pause of five seconds moves the hint stamp along and adds nothing.
        timer->pauseStart = static_cast<uint32_t>(platform.now);
        platform.now = loadAt + 18000;
        timer->timerHandle();
        EXPECT_EQ(timer->elapsed, 3000u) << loadAt;
        EXPECT_EQ(timer->hintTimer->start, loadAt + 15000) << loadAt;
        EXPECT_FALSE(timer->pauseStart.IsSet());

        platform.now = loadAt + 18500;
        timer->timerHandle();
        EXPECT_EQ(timer->elapsed, 3500u) << loadAt;

        root->RemoveChild(timer);
        delete timer;
    }
}

TEST_F(TimerTest, OneOverlayPerPauseRemovedByTheNextCount) {
    CTimer* timer = LoadTimer();
    ASSERT_NE(timer, nullptr);
    timer->ShowPauseOverlay();
    timer->ShowPauseOverlay();
    EXPECT_EQ(Overlays(), 1);
    ASSERT_TRUE(timer->pauseOverlay);
    TImage* image = KindCast<TImage>(timer->pauseOverlay->engineWindowGet());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 1024);
    EXPECT_EQ(image->GetHeight(), 768);
    // Watched by ownership, not by address: a new overlay may take the
    // freed one's memory.
    std::weak_ptr<hxIImage> first = timer->pauseOverlay;

    // A stopped timer still takes the overlay away at its next count.
    ASSERT_TRUE(timer->stopped);
    timer->timerHandle();
    EXPECT_FALSE(timer->pauseOverlay);
    EXPECT_EQ(Overlays(), 0);
    Frame();
    EXPECT_TRUE(first.expired());

    // The next pause shows a new overlay of its own in the parent.
    timer->ShowPauseOverlay();
    EXPECT_EQ(Overlays(), 1);
    ASSERT_TRUE(timer->pauseOverlay);
    TWindow* second = timer->pauseOverlay->engineWindowGet();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetParent(), root);
    EXPECT_TRUE(second->GetFlags() & kWindowVisible);
}

TEST_F(TimerTest, AnOverlayNeedsAParent) {
    CTimer timer;
    timer.ShowPauseOverlay();
    EXPECT_FALSE(timer.pauseOverlay);
}

TEST_F(TimerTest, HintBonusRechargesFullyAndSendsTheTrail) {
    RegisterWindowClass<CHints>(*manager, "Hints");
    AddScript("scripts/hints.lua", "MakeDialog { Hints { name = 'Hints' }, "
                                   "Button { name = 'hintButton', x = 900, y = 700, w = 60, h = 40 } }");
    ASSERT_TRUE(manager->DoLuaString(root, "ReadFile('scripts/hints.lua')"));
    auto* hints = Find<CHints>("Hints");
    ASSERT_NE(hints, nullptr);
    ASSERT_TRUE(hints->bonusTrail);
    CEphemeralMovingSprite& trail = *hints->bonusTrail;

    // Without a timer nothing happens.
    CTimer::RestartHintTimer(hints, hxV3d(10.7f, 20.2f, 0.0f));
    EXPECT_FALSE(trail.IsRunning());

    CTimer* timer = LoadTimer();
    ASSERT_NE(timer, nullptr);
    timer->hintTimer->defaultInterval = 20000;
    timer->hintTimer->interval = 45000;
    timer->hintTimer->start = 123;
    platform.now = 777;
    CTimer::RestartHintTimer(hints, hxV3d(10.7f, 20.2f, 0.0f));
    EXPECT_EQ(timer->hintTimer->interval, 20000);
    EXPECT_EQ(timer->hintTimer->start, 123u);
    EXPECT_TRUE(trail.IsRunning());
    EXPECT_EQ(trail.lastUpdateTime, 777u);
    EXPECT_FLOAT_EQ(trail.target.x, 1000.0f);
    EXPECT_FLOAT_EQ(trail.target.y, 740.0f);
    EXPECT_FLOAT_EQ(hints->effectLayer->posGet().x, 10.0f);
    EXPECT_FLOAT_EQ(hints->effectLayer->posGet().y, 20.0f);

    // A window that is no hint window has no trail to send; the wait still
    // goes back.
    timer->hintTimer->interval = 45000;
    CTimer::RestartHintTimer(timer, hxV3d(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(timer->hintTimer->interval, 20000);
}

} // namespace
