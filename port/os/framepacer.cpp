#include "port/os/framepacer.h"

#include <utility>

namespace port::os {
namespace {

bool HeldByDisplay(double interval, int refreshHz) {
    if (refreshHz > 0) return interval >= (1.0 - kPeriodTolerance) / refreshHz;
    return interval >= 1.0 / kFastestUnreportedHz;
}

} // namespace

FramePacer::FramePacer(Clock clock, Sleeper sleeper)
    : clock_(std::move(clock)), sleeper_(std::move(sleeper)) {}

void FramePacer::Restart() {
    lastReturn_ = -1.0;
    sleptSinceReturn_ = false;
    pace_ = true;
    nextFrameAt_ = -1.0;
    allowedAhead_ = 1.0;
    framesSinceRecheck_ = 0;
}

unsigned FramePacer::AfterSwap(int refreshHz, bool swapIntervalTaken) {
    const double now = clock_();
    const int hz = refreshHz > 0 ? refreshHz : kAssumedRefreshHz;
    const double period = 1.0 / hz;
    if (!swapIntervalTaken)
        pace_ = true;
    else if (lastReturn_ >= 0.0 && !sleptSinceReturn_)
        pace_ = !HeldByDisplay(now - lastReturn_, refreshHz);
    lastReturn_ = now;
    sleptSinceReturn_ = false;
    if (!pace_) {
        nextFrameAt_ = -1.0;
        framesSinceRecheck_ = 0;
        return 0;
    }

    // The first frame, one that ran late by more than a period, or a clock
    // that moved back starts the schedule again.
    if (nextFrameAt_ < 0.0 || now > nextFrameAt_ + period || nextFrameAt_ - now > allowedAhead_ * period)
        nextFrameAt_ = now;
    const double wait = nextFrameAt_ - now;
    nextFrameAt_ += period;
    allowedAhead_ = 1.0;
    if (swapIntervalTaken && ++framesSinceRecheck_ >= static_cast<int>(kRecheckSeconds * hz)) {
        // Unslept, so the next interval is measured. The next frame sleeps
        // this one's wait as well, up to two periods, and the rate holds.
        framesSinceRecheck_ = 0;
        allowedAhead_ = 2.0;
        return 0;
    }
    // A frame a little late (behind the schedule by less than a period) goes on at once.
    if (wait < 0.001) return 0;
    const auto ms = static_cast<unsigned>(wait * 1000.0);
    sleeper_(ms);
    sleptSinceReturn_ = true;
    return ms;
}

} // namespace port::os
