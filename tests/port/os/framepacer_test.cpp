#include "port/os/framepacer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace port::os {
namespace {

// How a display answers a swap.
struct Display {
    int reportedHz = 60; // 0: reports none
    bool intervalTaken = true;
    double holdsToHz = 0;   // > 0: the swap returns at the display's next blank at this rate
    double copySeconds = 0; // the swap's own work before it returns (or waits)
};

// A loop of frames on a hand-stepped clock: each frame works, swaps and asks the pacer.
class PacedLoop {
public:
    PacedLoop(Display display, double workSeconds) : display_(display), work_(workSeconds) {}

    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            now_ += work_;
            now_ += display_.copySeconds;
            if (display_.holdsToHz > 0)
                now_ = (std::floor(now_ * display_.holdsToHz + 1e-9) + 1) / display_.holdsToHz;
            returns.push_back(now_);
            sleeps.push_back(pacer.AfterSwap(display_.reportedHz, display_.intervalTaken));
        }
    }
    // Frames a second between the first and the last swap's return.
    double FramesPerSecond() const { return (returns.size() - 1) / (returns.back() - returns.front()); }
    unsigned Slept() const {
        unsigned total = 0;
        for (unsigned ms : sleeps)
            total += ms;
        return total;
    }

    Display display_;
    double work_;
    double now_ = 100.0;
    std::vector<double> returns;
    std::vector<unsigned> sleeps;
    FramePacer pacer{[this] { return now_; }, [this](unsigned ms) { now_ += ms / 1000.0; }};
};

constexpr int kFrames = 1200;

// Whether the frames are paced comes from the time between swap returns,
// not from how long one swap took: a slow copy that returns early is paced
// like a fast one, and a swap the display held is never followed by a sleep,
// whether the display reports its rate or not.
TEST(FramePacerTest, PacesFramesTheDisplayDoesNotHold) {
    struct Case {
        const char* what;
        Display display;
        double work;
        double expectedFps; // 0: not checked
        bool sleeps;
    };
    const Case cases[] = {
        {"4 ms swaps returning 4 ms apart on 60 Hz", {60, true, 0, 0.004}, 0.0, 60, true},
        {"quick swaps returning at once on 60 Hz", {60, true, 0, 0.0002}, 0.001, 60, true},
        {"4 ms swaps on a display reporting no rate", {0, true, 0, 0.004}, 0.0, kAssumedRefreshHz, true},
        {"swaps held one 144 Hz period", {144, true, 144, 0.0002}, 0.001, 144, false},
        {"swaps held by 144 Hz reporting no rate", {0, true, 144, 0.0002}, 0.001, 144, false},
        {"swaps held by 60.4 Hz reported as 60", {60, true, 60.4, 0.0002}, 0.001, 60.4, false},
        {"frames slower than the display", {60, true, 0, 0.004}, 0.030, 0, false},
        {"frames a little slower than the display, interval refused",
         {60, false, 0, 0.0002},
         0.018,
         0,
         false},
        {"interval refused, quick swaps", {60, false, 0, 0.0002}, 0.001, 60, true},
        {"interval refused, slow swaps", {144, false, 0, 0.005}, 0.0, 144, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacedLoop loop(c.display, c.work);
        loop.Run(kFrames);
        if (c.expectedFps > 0) {
            EXPECT_NEAR(loop.FramesPerSecond(), c.expectedFps, c.expectedFps * 0.01);
        }
        if (c.sleeps) {
            EXPECT_GT(loop.Slept(), 0u);
            // No sleep is longer than two periods, however the schedule ran.
            const int hz = c.display.reportedHz > 0 ? c.display.reportedHz : kAssumedRefreshHz;
            EXPECT_LE(*std::max_element(loop.sleeps.begin(), loop.sleeps.end()), unsigned(2000 / hz));
        } else {
            EXPECT_EQ(loop.Slept(), 0u);
            EXPECT_EQ(loop.pacer.DisplaySetsRate(), c.display.intervalTaken);
        }
    }
}

// A display that returns its first swaps at once (a window not yet mapped)
// and then holds them: the pacer notices within its look-again time and
// sleeps no more, so it never falls out of step with the display's blanks.
TEST(FramePacerTest, ADisplayThatStartsHoldingItsSwapsIsNoticed) {
    PacedLoop loop({60, true, 0, 0.0002}, 0.001);
    loop.Run(30);
    EXPECT_GT(loop.Slept(), 0u);
    EXPECT_FALSE(loop.pacer.DisplaySetsRate());

    loop.display_.holdsToHz = 60;
    const int lookAgain = static_cast<int>(kRecheckSeconds * 60) + 2;
    loop.Run(lookAgain);
    EXPECT_TRUE(loop.pacer.DisplaySetsRate());
    const std::size_t noticed = loop.sleeps.size();
    loop.Run(kFrames);
    EXPECT_TRUE(std::all_of(loop.sleeps.begin() + long(noticed), loop.sleeps.end(),
                            [](unsigned ms) { return ms == 0; }));
}

// Its look-again frames while it paces keep the schedule's step: over a long
// run the rate is the display's, not a frame more.
TEST(FramePacerTest, LookingAgainKeepsTheRate) {
    PacedLoop loop({60, true, 0, 0.004}, 0.0);
    loop.Run(10 * kFrames);
    const int unslept = static_cast<int>(std::count(loop.sleeps.begin(), loop.sleeps.end(), 0u));
    EXPECT_GE(unslept, 10 * kFrames / static_cast<int>(kRecheckSeconds * 60) - 1);
    EXPECT_NEAR(loop.FramesPerSecond(), 60.0, 0.05);
    EXPECT_FALSE(loop.pacer.DisplaySetsRate());
}

// A restart forgets the swaps seen: the next frame starts a new schedule and sleeps nothing.
TEST(FramePacerTest, RestartStartsANewSchedule) {
    PacedLoop loop({60, true, 0, 0.004}, 0.0);
    loop.Run(10);
    ASSERT_GT(loop.sleeps.back(), 0u);
    loop.pacer.Restart();
    loop.now_ += 5.0; // a long pause, a new clock
    loop.Run(2);
    EXPECT_EQ(loop.sleeps[10], 0u);
    EXPECT_GT(loop.sleeps[11], 0u);
}

} // namespace
} // namespace port::os
