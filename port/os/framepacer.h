#pragma once
// Frame pacing under vertical sync. A display that honours the swap interval
// holds each swap until its blank, so swaps return one refresh period apart
// (or a multiple of it) and the display sets the rate. One that does not (a
// virtual display, a driver that accepts the interval and ignores it) returns
// from each swap as soon as the picture is copied, however long that copy
// takes, and the loop would draw as fast as it can: the pacer then sleeps out
// the rest of the refresh period itself.
//
// Which of the two it is comes from the time between successive swap
// returns with no sleep of the pacer's own between them: close to the
// display's period or longer, the display (or the frame's own work) set the
// rate and nothing is slept; clearly shorter, the frames are paced. While it
// paces, every few seconds one frame goes unslept so that a display that
// starts holding its swaps (a window just mapped, a mode just changed) is
// noticed; the schedule keeps its step, so the rate does not change. A
// driver that refused the swap interval is always paced.
//
// Clock and sleep are injected: tests step them by hand.

#include <functional>

namespace port::os {

inline constexpr int kAssumedRefreshHz = 60; // for a display that reports no refresh rate
// A display that reports no rate may still run faster than the one assumed:
// intervals this short or longer are taken as its own.
inline constexpr int kFastestUnreportedHz = 165;
// How much shorter than the reported period an interval may be and still be
// the display's (reported rates are rounded: 59.94 Hz reads 60).
inline constexpr double kPeriodTolerance = 0.1;
// While pacing, one frame in this many seconds goes unslept to look again.
inline constexpr double kRecheckSeconds = 2.0;

class FramePacer {
public:
    using Clock = std::function<double()>;            // seconds
    using Sleeper = std::function<void(unsigned ms)>; // blocks the loop

    FramePacer(Clock clock, Sleeper sleeper);

    // Right after a swap returned. refreshHz is the rate the display reports
    // (0: none); swapIntervalTaken whether the driver accepted the swap
    // interval. Sleeps when the frame must wait; answers the milliseconds slept.
    unsigned AfterSwap(int refreshHz, bool swapIntervalTaken);
    // Forgets every swap so far and starts a new schedule: a new clock, a new
    // display mode, vertical sync or pacing switched.
    void Restart();
    // False once an interval showed that the frames must be paced.
    bool DisplaySetsRate() const { return !pace_; }

private:
    Clock clock_;
    Sleeper sleeper_;
    double lastReturn_ = -1.0; // when the previous swap returned; < 0: none yet
    bool sleptSinceReturn_ = false;
    bool pace_ = true;          // no interval seen yet: paced, which sleeps nothing on a first frame
    double nextFrameAt_ = -1.0; // when the paced loop may go on to its next frame
    double allowedAhead_ = 1.0; // the longest wait the schedule may ask for, in periods
    int framesSinceRecheck_ = 0;
};

} // namespace port::os
