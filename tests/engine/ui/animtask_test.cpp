/*
 * Checks when a timed task comes due, how far it catches up when late, and when a list deletes it.
 * Time is platform.now, which the tests set by hand; a task built with a null clock reads it
 * through the fixture's window manager. Ticker counts its ticks and asks to go on until its limit,
 * so the count shows how often one Run fired.
 */
#include "engine/ui/animtask.h"
#include "tests/support/uitestkit.h"

namespace ZB50::uitest {
namespace {

struct Ticker : TAnimTask {
    explicit Ticker(std::shared_ptr<TTaskClock> clock) : TAnimTask(std::move(clock)) {}
    bool OnTick() override {
        ++ticks;
        return ticks < limit;
    }
    int ticks = 0;
    int limit = 1000;
};

class AnimTaskTest : public testing::Test {
protected:
    AnimTaskTest() { manager.SetPlatform(&platform); }
    FakePlatform platform;
    TWindowManager manager;
};

TEST_F(AnimTaskTest, LateTasksFireByTheTimingTable) {
    struct Case {
        const char* what;
        int mode;
        int32_t late;
        int ticks;
        int32_t nextFromOld; // next fire time less the old one
    };
    // The task is due at 10100. At 350 ms late, now is 10450: catch-up fires for 10100, 10200,
    // 10300 and 10400 and is next due at 10500, 400 past the old time. From now gives 10450 + 100,
    // which is 450 past. At 1500 ms late both modes tick once and count from now: 1500 + 100 =
    // 1600.
    const Case cases[] = {
        {"350 ms late with catch-up", kTimerCatchUp, 350, 4, 400},
        {"350 ms late at a fixed rate", kTimerFixedRate, 350, 1, 100},
        {"350 ms late from now", kTimerFromNow, 350, 1, 450},
        {"1500 ms late with catch-up", kTimerCatchUp, 1500, 1, 1600},
        {"1500 ms late at a fixed rate", kTimerFixedRate, 1500, 1, 1600},
        {"on time", kTimerFixedRate, 0, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.now = 10000;
        Ticker t(nullptr);
        t.SetTimer(100, c.mode);
        int32_t old = t.GetNextFireTime();
        ASSERT_EQ(old, 10100);
        platform.now = old + c.late;
        ASSERT_TRUE(t.IsReady(kPhaseUpdate));
        EXPECT_TRUE(t.Run());
        EXPECT_EQ(t.ticks, c.ticks);
        EXPECT_EQ(t.GetNextFireTime() - old, c.nextFromOld);
    }
}

TEST_F(AnimTaskTest, NonPositivePeriodNeverCatchesUpInALoop) {
    // Adding a period of 0 or less would never bring the fire time past now, so being 900 ms late
    // must yield a single tick.
    for (int32_t period : {0, -50}) {
        platform.now = 0;
        Ticker t(nullptr);
        t.SetTimer(period, kTimerCatchUp);
        platform.now = 900;
        t.Run();
        EXPECT_EQ(t.ticks, 1) << period;
    }
}

TEST_F(AnimTaskTest, ReadinessStopAndDrawPhase) {
    platform.now = 0;
    Ticker t(nullptr);
    EXPECT_TRUE(t.IsReady(kPhaseUpdate)); // due at once
    EXPECT_FALSE(t.IsReady(kPhaseDraw));
    t.SetDrawPhase(true);
    EXPECT_TRUE(t.IsReady(kPhaseDraw));
    t.SetTimer(100, kTimerFixedRate);
    EXPECT_FALSE(t.IsReady(kPhaseUpdate));
    platform.now = 100;
    EXPECT_TRUE(t.IsReady(kPhaseUpdate));
    EXPECT_EQ(t.GetElapsed(), 0);
    t.Stop();
    EXPECT_FALSE(t.IsReady(kPhaseUpdate));
    EXPECT_FALSE(t.IsReady(kPhaseDraw));
    EXPECT_EQ(t.GetElapsed(), -1);
    // A stopped task restarts one period from now.
    t.SetTimer(100, kTimerFixedRate);
    EXPECT_EQ(t.GetNextFireTime(), 200);
    // Every-pass mode has period 0: due on every pass.
    t.SetTimer(500, kTimerEveryPass);
    EXPECT_EQ(t.GetPeriod(), 0);
}

TEST_F(AnimTaskTest, StartMovesToAnotherClockKeepingTheLateness) {
    platform.now = 1000;
    auto clock = std::make_shared<FakeClock>(&platform.now);
    clock->Resume(); // reads 0 now
    Ticker t(nullptr);
    t.SetTimer(100, kTimerFixedRate); // due at engine time 1100
    // The task is now 1130 - 1100 = 30 ms late. The clock reads 130, so Start must set the fire
    // time to 130 - 30 = 100.
    platform.now = 1130;
    t.Start(clock);
    EXPECT_EQ(t.GetElapsed(), 30);
    EXPECT_EQ(t.GetNextFireTime(), 100);
    clock->Pause();
    platform.now = 5000;
    EXPECT_EQ(t.GetElapsed(), 30);
}

TEST_F(AnimTaskTest, TaskListDeletesAFinishedTask) {
    TTaskList list;
    auto* t = new Ticker(nullptr);
    // The second tick returns false, as 2 < 2 fails, and the list then deletes the task; t must
    // not be used after that.
    t->limit = 2;
    list.Add(t);
    list.Run(kPhaseUpdate);
    list.Run(kPhaseUpdate);
    EXPECT_EQ(list.GetSize(), 0u);
}

} // namespace
} // namespace ZB50::uitest
