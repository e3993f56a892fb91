/*
 * Supplies time in layers: the engine timer falls back to the system milliseconds, and those to
 * the port's monotonic timer. TClock does not tick; it stores marks and works its time out from
 * the engine timer when asked. One mutex guards the three replaceable sources, while a clock's own
 * fields lie outside it.
 */
#include "engine/platform/clock.h"

#include "port/os/localtime.h"
#include "port/os/monotonic.h"

#include <mutex>
#include <utility>

namespace ZB50 {

namespace {

std::mutex gSourceMutex;
TMillisecondSource gMillisecondSource;
TMillisecondSource gEngineTimerSource;
TLocalTimeSource gLocalTimeSource;

uint32_t Read(const TMillisecondSource& source, uint32_t (*fallback)()) {
    TMillisecondSource copy;
    {
        std::lock_guard lock(gSourceMutex);
        // The source is copied under the lock and called after its release, so a source may itself
        // call GetSystemMilliseconds without locking the mutex twice.
        copy = source;
    }
    return copy ? copy() : fallback();
}

// Timer values wrap at 2^32: differences are taken modulo 2^32 and read as
// signed, so a clock runs on across the wrap.
int32_t Wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}

} // namespace

void SetMillisecondSource(TMillisecondSource source) {
    std::lock_guard lock(gSourceMutex);
    gMillisecondSource = std::move(source);
}

uint32_t GetSystemMilliseconds() {
    return Read(gMillisecondSource, &port::MonotonicMilliseconds);
}

void SetEngineTimerSource(TMillisecondSource source) {
    std::lock_guard lock(gSourceMutex);
    gEngineTimerSource = std::move(source);
}

uint32_t GetEngineTimer() {
    return Read(gEngineTimerSource, &GetSystemMilliseconds);
}

void SetLocalTimeSource(TLocalTimeSource source) {
    std::lock_guard lock(gSourceMutex);
    gLocalTimeSource = std::move(source);
}

std::tm GetLocalTime() {
    TLocalTimeSource copy;
    {
        std::lock_guard lock(gSourceMutex);
        copy = gLocalTimeSource;
    }
    if (copy) return copy();
    std::tm parts{};
    port::LocalTimeParts(std::time(nullptr), parts);
    return parts;
}

TClassId TClock::GetClassId() {
    return MakeClassId(&TClock::GetClassId);
}

int32_t TClock::RunningTime() const {
    uint32_t now = GetEngineTimer();
    // With base 0, start mark 1000, paused total 300 and the timer at 1800, the clock shows 500.
    return Wrap(uint32_t(mBase) + now - uint32_t(mPausedTotal) - uint32_t(mStartMark));
}

int32_t TClock::GetTime() const {
    return mPaused ? mFrozen : RunningTime();
}

void TClock::SetTime(int32_t ms) {
    mStartMark = Wrap(GetEngineTimer());
    mBase = ms;
    // A paused clock shows the new time at once, and Resume measures the pause from it.
    mFrozen = ms;
    mPausedTotal = 0;
}

bool TClock::Pause() {
    if (mPaused) return true;
    mFrozen = RunningTime();
    mPaused = true;
    return false;
}

void TClock::Resume() {
    if (!mPaused) return;
    mPaused = false;
    if (mStarted) {
        // RunningTime still uses the old total here, so its excess over mFrozen is the length of
        // the pause. Frozen at 500 and now running at 800, the clock adds 300 and goes on from
        // 500.
        mPausedTotal = Wrap(uint32_t(mPausedTotal) + uint32_t(RunningTime()) - uint32_t(mFrozen));
    } else {
        mStarted = true;
        // A time set before the first Resume is replaced by 0.
        SetTime(0);
    }
}

void TClock::Reset() {
    SetTime(0);
    mPaused = true;
}

std::shared_ptr<TClock> CreateClock() {
    return std::make_shared<TClock>();
}

} // namespace ZB50
