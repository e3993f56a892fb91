/*
 * Keeps a next fire time for each task and fires it once its clock reaches that time. IsReady
 * makes the comparison; Run moves the time on and calls OnTick, whose false result ends the task.
 * SetTimer, Start and Stop rewrite the same field. TWindowAnim forwards its ticks to a window and
 * tells that window to forget it on destruction.
 */
#include "engine/ui/animtask.h"

#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"

namespace ZB50 {

namespace {

// Signed distance of two times on a 32-bit clock that may wrap.
int32_t TimeDiff(int32_t later, int32_t earlier) {
    // Unsigned subtraction wraps where signed would overflow: 0x80000004 less 0x7FFFFFFA gives 10.
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

int32_t TimeAdd(int32_t time, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(delta));
}

int32_t EngineTime() {
    TWindowManager* manager = TWindowManager::GetInstance();
    TUiPlatform* platform = manager != nullptr ? manager->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetTimer() : 0;
}

} // namespace

TAnimTask::TAnimTask(std::shared_ptr<TTaskClock> clock) : mClock(std::move(clock)) {
    mNextFire = GetTime();
}

int32_t TAnimTask::GetTime() const {
    return mClock ? mClock->GetTime() : EngineTime();
}

bool TAnimTask::IsReady(int phase) {
    if (phase == kPhaseDraw) return mDrawReady;
    return mNextFire != kTaskStopped && TimeDiff(GetTime(), mNextFire) >= 0;
}

void TAnimTask::SetTimer(int32_t period, int mode) {
    mPeriod = period;
    mFromNow = false;
    mCatchUp = false;
    if (mode == kTimerEveryPass)
        mPeriod = 0;
    else if (mode == kTimerFromNow)
        mFromNow = true;
    else if (mode == kTimerCatchUp)
        mCatchUp = true;
    if (mFromNow || mNextFire == kTaskStopped)
        mNextFire = TimeAdd(GetTime(), mPeriod);
    else
        mNextFire = TimeAdd(mNextFire, mPeriod);
}

bool TAnimTask::Run() {
    int32_t now = GetTime();
    if (TimeDiff(now, mNextFire) > kMaxLatenessMs) mNextFire = now;
    bool keep;
    do {
        // The time moves on before OnTick, so a Stop made inside the tick is not overwritten.
        // Catching up with period 100, fire time 1000 and now 1250 ticks three times and leaves
        // 1300.
        mNextFire = TimeAdd(mFromNow ? now : mNextFire, mPeriod);
        keep = OnTick();
        // Without a positive period the fire time never passes now: catching
        // up would loop for ever.
    } while (keep && mCatchUp && mPeriod > 0 &&
             static_cast<uint32_t>(mNextFire) < static_cast<uint32_t>(now));
    return keep;
}

int32_t TAnimTask::GetElapsed() const {
    if (mNextFire == kTaskStopped) return -1;
    return TimeDiff(GetTime(), mNextFire);
}

void TAnimTask::Start(std::shared_ptr<TTaskClock> clock) {
    int32_t elapsed = GetElapsed();
    // Read from the fire time, because an elapsed value of -1 can also mean one unit early.
    bool stopped = mNextFire == kTaskStopped;
    mClock = std::move(clock);
    // Now less elapsed: 200 early on the old clock becomes now plus 200 on the new one.
    if (!stopped) mNextFire = TimeDiff(GetTime(), elapsed);
}

void TAnimTask::Stop() {
    mNextFire = kTaskStopped;
    mDrawReady = false;
}

TWindowAnim::TWindowAnim(TWindow* window, std::shared_ptr<TTaskClock> clock)
    : TAnimTask(std::move(clock)), mWindow(window) {}

TWindowAnim::~TWindowAnim() {
    if (mWindow != nullptr) mWindow->ForgetTimerTask(this);
}

bool TWindowAnim::OnTick() {
    return mWindow != nullptr && mWindow->OnTimer();
}

} // namespace ZB50
