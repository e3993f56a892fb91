#pragma once

// A task with timing: it fires when its next fire time comes on its clock
// (or on the engine time without one), at a fixed rate or counted from the
// last run, optionally making up missed firings. TWindowAnim is the timer of
// one window.

#include "engine/ui/task.h"
#include "engine/ui/uiservices.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TWindow;

// SetTimer modes.
constexpr int kTimerEveryPass = 0; // period 0: due on every pass
constexpr int kTimerFromNow = 1;   // next firing one period after the run
constexpr int kTimerFixedRate = 2; // next firing one period after the last one
constexpr int kTimerCatchUp = 3;   // fixed rate, missed firings made up in one run

// The next fire time of a stopped task.
constexpr int32_t kTaskStopped = -1;
// Later than this, a task restarts its timing instead of firing a burst.
constexpr int32_t kMaxLatenessMs = 1000;

class TAnimTask : public TTask {
public:
    // Due at once. Without a clock the engine time is used.
    explicit TAnimTask(std::shared_ptr<TTaskClock> clock = nullptr);

    bool IsReady(int phase) override;
    bool Run() override;
    // One firing; false ends the task.
    virtual bool OnTick() = 0;

    int32_t GetTime() const;
    void SetTimer(int32_t period, int mode);
    // Moves the task to another clock, keeping how late or early it is.
    void Start(std::shared_ptr<TTaskClock> clock);
    // Now less the next fire time; -1 while stopped.
    int32_t GetElapsed() const;
    void SetDrawPhase(bool ready) { mDrawReady = ready; }
    void Stop();

    int32_t GetNextFireTime() const { return mNextFire; }
    // The clock the task runs on; empty on the engine time.
    const std::shared_ptr<TTaskClock>& GetClock() const { return mClock; }
    int32_t GetPeriod() const { return mPeriod; }

private:
    bool mDrawReady = false;
    int32_t mNextFire = 0;
    int32_t mPeriod = 0;
    bool mFromNow = false;
    bool mCatchUp = false;
    std::shared_ptr<TTaskClock> mClock;
};

class TWindowAnim : public TAnimTask {
public:
    TWindowAnim(TWindow* window, std::shared_ptr<TTaskClock> clock);
    ~TWindowAnim() override;

    // The window's OnTimer; false (ending the task) once the window is gone.
    bool OnTick() override;

    TWindow* GetWindow() const { return mWindow; }
    // Cut the link when the window kills its timer or is deleted.
    void DetachWindow() { mWindow = nullptr; }

private:
    TWindow* mWindow;
};

} // namespace ZB50
