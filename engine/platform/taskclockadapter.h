#pragma once

// The platform's task clock: a pausable TClock as the window system's task
// clock. Modal windows get one each; the clock behind it can be handed to
// whatever else must run on the same time (animated sprites, effect tasks).

#include "engine/platform/clock.h"
#include "engine/ui/uiservices.h"

#include <memory>

namespace ZB50 {

class TTaskClockAdapter final : public TTaskClock {
public:
    explicit TTaskClockAdapter(std::shared_ptr<TClock> clock) : mClock(std::move(clock)) {}
    int32_t GetTime() override { return mClock->GetTime(); }
    bool Pause() override { return mClock->Pause(); }
    void Resume() override { mClock->Resume(); }

    const std::shared_ptr<TClock>& GetClock() const { return mClock; }
    // The TClock behind a task clock; empty when it is no adapter (or none).
    static std::shared_ptr<TClock> ClockOf(const TTaskClock* clock) {
        const auto* adapter = dynamic_cast<const TTaskClockAdapter*>(clock);
        return adapter != nullptr ? adapter->GetClock() : nullptr;
    }

private:
    std::shared_ptr<TClock> mClock;
};

} // namespace ZB50
