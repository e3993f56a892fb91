/*
 * Checks the pausable clock and the replaceable time sources beneath it. The fixture installs a
 * timer that returns a plain variable, so a test moves time by assigning to it and reads exact
 * values back. Time sources are shared by the whole process, so each test that replaces one has to
 * put the default back.
 */
#include "engine/platform/clock.h"

#include <gtest/gtest.h>

using namespace ZB50;

namespace {

class ClockTest : public ::testing::Test {
protected:
    // The lambda captures this and reads now at each call, so later assignments take effect at
    // once.
    ClockTest() {
        SetEngineTimerSource([this] { return now; });
    }
    // An empty function restores the default source. Without this the installed lambda would point
    // at a destroyed fixture.
    ~ClockTest() override { SetEngineTimerSource({}); }
    uint32_t now = 0;
};

} // namespace

// A new clock is paused at zero, so the 300 ms before Resume do not count. It then runs 500 ms,
// stands still from 1500 to 2000 and goes on to 600. Pause returns whether the clock was paused
// before the call.
TEST_F(ClockTest, ReadsZeroUntilResumedThenFreezesAndThaws) {
    now = 700;
    auto clock = CreateClock();
    EXPECT_TRUE(clock->IsPaused());
    now = 1000;
    EXPECT_EQ(clock->GetTime(), 0);
    clock->Resume();
    now = 1500;
    EXPECT_EQ(clock->GetTime(), 500);
    EXPECT_FALSE(clock->Pause());
    EXPECT_TRUE(clock->Pause()); // already paused: nothing changes
    now = 2000;
    EXPECT_EQ(clock->GetTime(), 500);
    clock->Resume();
    now = 2100;
    EXPECT_EQ(clock->GetTime(), 600);
    clock->Resume(); // running: nothing changes
    EXPECT_EQ(clock->GetTime(), 600);
}

// Reset on a running clock also pauses it, so the time from 400 to 900 is lost and only the 50 ms
// after Resume count.
TEST_F(ClockTest, ResetStopsAtZeroAndTheNextResumeContinuesFromThere) {
    auto clock = CreateClock();
    now = 100;
    clock->Resume();
    now = 400;
    clock->Reset();
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_EQ(clock->GetTime(), 0);
    now = 900;
    EXPECT_EQ(clock->GetTime(), 0);
    clock->Resume();
    now = 950;
    EXPECT_EQ(clock->GetTime(), 50);
}

// Elapsed time has to be an unsigned 32-bit difference: 0x100 - 0xFFFFFF00 wraps to 0x200, which
// is 512.
TEST_F(ClockTest, SetTimeKeepsThePausedStateAndTheTimerMayWrap) {
    auto clock = CreateClock();
    now = 0xFFFFFF00u;
    clock->Resume();
    clock->SetTime(5000);
    now = 0x00000100u; // 512 ms later, across the timer's wrap
    EXPECT_EQ(clock->GetTime(), 5512);
    clock->Pause();
    clock->SetTime(42);
    now = 0x00000900u;
    EXPECT_TRUE(clock->IsPaused());
    EXPECT_EQ(clock->GetTime(), 42);
}

TEST_F(ClockTest, IdentityAndSharedReferences) {
    auto clock = CreateClock();
    EXPECT_STREQ(clock->GetClassName(), "TClock");
    EXPECT_TRUE(clock->IsKindOf(TClock::GetClassId()));
    EXPECT_TRUE(clock->InheritsFrom(TClock::GetClassId()));
    EXPECT_FALSE(clock->IsKindOf(nullptr));
    std::shared_ptr<TClock> again = clock->shared_from_this();
    // The new pointer joins the existing ownership, so clock and again make two owners of one
    // object.
    EXPECT_EQ(again.use_count(), 2);
}

TEST(TimeSources, SystemMillisecondsCanBeReplacedAndRestored) {
    SetMillisecondSource([] { return 1234u; });
    EXPECT_EQ(GetSystemMilliseconds(), 1234u);
    EXPECT_EQ(GetEngineTimer(), 1234u); // the engine timer defaults to it
    SetEngineTimerSource([] { return 99u; });
    EXPECT_EQ(GetEngineTimer(), 99u);
    SetEngineTimerSource({});
    SetMillisecondSource({});
    uint32_t a = GetSystemMilliseconds();
    uint32_t b = GetSystemMilliseconds();
    // The difference is unsigned, so a step backwards would become a huge number and fail the
    // check.
    EXPECT_LE(b - a, 60000u); // monotonic: never goes back
}
