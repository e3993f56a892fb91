#pragma once

// Millisecond time sources, the local calendar time and the pausable clock.
// The sources can be replaced, so tests step time by hand and the platform
// installs its engine timer (the system milliseconds less the time a portal
// host held the game).

#include "engine/platform/classid.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

namespace ZB50 {

using TMillisecondSource = std::function<uint32_t()>;

// The system's millisecond timer (monotonic, wrapping at 2^32). An empty
// source restores the real one.
void SetMillisecondSource(TMillisecondSource source);
uint32_t GetSystemMilliseconds();

// Engine time, which clocks read; by default the system milliseconds. An
// empty source restores that default.
void SetEngineTimerSource(TMillisecondSource source);
uint32_t GetEngineTimer();

// The local calendar time (what dates in files and reports show). An empty
// source restores the system's, so tests step minutes and days by hand.
using TLocalTimeSource = std::function<std::tm()>;
void SetLocalTimeSource(TLocalTimeSource source);
std::tm GetLocalTime();

// A clock of game milliseconds that can be paused. Created paused and not
// started; the first Resume starts it at 0.
class TClock : public std::enable_shared_from_this<TClock> {
public:
    TClock() = default;
    virtual const char* GetClassName() const { return "TClock"; }
    virtual bool IsKindOf(TClassId id) const { return id == GetClassId(); }
    virtual bool InheritsFrom(TClassId id) const { return IsKindOf(id); }
    virtual ~TClock() = default;
    virtual void Resume();
    // True (and nothing changes) when the clock was already paused.
    virtual bool Pause();
    // Back to 0 and paused; the clock stays marked started.
    virtual void Reset();
    virtual int32_t GetTime() const;
    virtual void SetTime(int32_t ms);

    static TClassId GetClassId();
    bool IsPaused() const { return mPaused; }

private:
    int32_t RunningTime() const;

    bool mPaused = true;
    bool mStarted = false;
    int32_t mStartMark = 0;
    int32_t mBase = 0;
    int32_t mFrozen = 0;
    int32_t mPausedTotal = 0;
};

std::shared_ptr<TClock> CreateClock();

} // namespace ZB50
