#pragma once

// The global FX task: a timed task in the platform's task list that steps
// every started FX sprite by fixed 12 ms steps, at most four per tick, once
// the sprite has been drawn since its start; time left over is dropped. It
// holds its sprites weakly, takes a finished sprite out of its parent, and
// ends (its list deletes it) when no sprite is left. Main thread only.

#include "engine/ui/animtask.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class TFxSprite;

// The FX step and the task's period.
inline constexpr int32_t kFxStepMs = 12;
inline constexpr uint32_t kFxMaxStepsPerTick = 4;
inline constexpr int32_t kFxTaskPeriodMs = 15;

class TFxSpriteAnimTask : public ZB50::TAnimTask {
public:
    TFxSpriteAnimTask();
    // Clears the global task when it is this one.
    ~TFxSpriteAnimTask() override;

    bool OnTick() override;

    // Adds the sprite (once); safe during a tick, which then leaves it for the next.
    void Add(const std::shared_ptr<TFxSprite>& sprite);
    bool Contains(const TFxSprite* sprite) const;
    std::size_t GetSize() const { return mSprites.size(); }
    // Runs the task on that clock (empty: the engine time) from now on.
    void StartOn(std::shared_ptr<ZB50::TTaskClock> clock);

    // Framework wrappers watch the task through this token.
    std::weak_ptr<const void> GetAliveToken() const { return mAlive; }

private:
    std::set<std::weak_ptr<TFxSprite>, std::owner_less<std::weak_ptr<TFxSprite>>> mSprites;
    // The sprites of the tick being run, kept to reuse its room.
    std::vector<std::weak_ptr<TFxSprite>> mWalk;
    int32_t mLastTick = 0;
    std::shared_ptr<const void> mAlive;
};

// The global FX task, made and added to the platform's task list on first
// use; null (after a log line) when there is no task list to run it.
TFxSpriteAnimTask* hxFxTaskGet();
// The global FX task when one exists, without making it.
TFxSpriteAnimTask* hxFxTaskFind();
