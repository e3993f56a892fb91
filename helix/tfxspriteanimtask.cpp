/*
 * Steps the started FX sprites from one timed task that is made on demand and ends when it has
 * nothing left to advance. The platform's task list owns the task, while gFxTask only points at
 * it. The destructor clears that pointer, so the next hxFxTaskGet makes a new task. Each tick
 * drops the sprites that are gone or finished, then steps those that have been drawn.
 */
#include "helix/tfxspriteanimtask.h"

#include "engine/platform/log.h"
#include "engine/ui/task.h"
#include "engine/ui/uiservices.h"
#include "engine/ui/windowmanager.h"
#include "helix/tfxsprite.h"

#include <algorithm>
#include <new>

using namespace ZB50;

namespace {

TFxSpriteAnimTask* gFxTask = nullptr;

TTaskList* PlatformTaskList() {
    TWindowManager* manager = TWindowManager::GetInstance();
    TUiPlatform* platform = manager != nullptr ? manager->GetPlatform() : nullptr;
    return platform != nullptr ? platform->GetTaskList() : nullptr;
}

} // namespace

TFxSpriteAnimTask::TFxSpriteAnimTask() : mLastTick(GetTime()), mAlive(std::make_shared<char>(0)) {}

TFxSpriteAnimTask::~TFxSpriteAnimTask() {
    if (gFxTask == this) gFxTask = nullptr;
}

void TFxSpriteAnimTask::Add(const std::shared_ptr<TFxSprite>& sprite) {
    if (sprite) mSprites.insert(sprite);
}

bool TFxSpriteAnimTask::Contains(const TFxSprite* sprite) const {
    // The set is ordered by ownership, not by address, so a raw pointer has to be searched for one
    // entry at a time.
    for (const std::weak_ptr<TFxSprite>& entry : mSprites)
        if (std::shared_ptr<TFxSprite> held = entry.lock(); held && held.get() == sprite) return true;
    return false;
}

void TFxSpriteAnimTask::StartOn(std::shared_ptr<TTaskClock> clock) {
    Start(std::move(clock));
    // Times of two clocks do not compare: the steps count from the switch.
    mLastTick = GetTime();
}

bool TFxSpriteAnimTask::OnTick() {
    const int32_t now = GetTime();
    // The unsigned difference stays right when the time wraps. A gap of 15 ms gives 15 / 12 = 1
    // step, and one of 100 ms gives 8, cut to 4.
    const uint32_t steps = std::min((static_cast<uint32_t>(now) - static_cast<uint32_t>(mLastTick)) /
                                        static_cast<uint32_t>(kFxStepMs),
                                    kFxMaxStepsPerTick);

    // A script may start new sprites while it runs: the walk goes over the
    // sprites the tick began with.
    mWalk.assign(mSprites.begin(), mSprites.end());
    for (const std::weak_ptr<TFxSprite>& entry : mWalk) {
        std::shared_ptr<TFxSprite> sprite = entry.lock();
        // Expired entries can still be erased, because owner order outlives the sprite. The local
        // shared pointer keeps a finished sprite alive while its parent lets go of it.
        if (!sprite || sprite->GetSystem().IsDone()) {
            mSprites.erase(entry);
            if (sprite && sprite->GetParent() != nullptr) sprite->GetParent()->RemoveChild(sprite.get());
            continue;
        }
        if (!sprite->IsDrawn()) continue;
        for (uint32_t i = 0; i < steps; ++i)
            sprite->Step(kFxStepMs);
    }
    mWalk.clear();

    mLastTick = now;
    // Sprites added by scripts during the walk count here and keep the task running.
    return !mSprites.empty();
}

TFxSpriteAnimTask* hxFxTaskFind() {
    return gFxTask;
}

TFxSpriteAnimTask* hxFxTaskGet() {
    if (gFxTask != nullptr) return gFxTask;
    TTaskList* list = PlatformTaskList();
    if (list == nullptr) {
        LogLine("Warning: FX sprites are not advanced: there is no platform task list");
        return nullptr;
    }
    auto* task = new (std::nothrow) TFxSpriteAnimTask();
    if (task == nullptr) return nullptr;
    gFxTask = task;
    list->Add(task);
    task->SetTimer(kFxTaskPeriodMs, kTimerFromNow);
    return task;
}
