/*
 * Ties a sound to its streaming data and to a clock of playing time, and turns start, pause,
 * volume and kill requests into calls on that data. The data shares the clock, so it is read and
 * changed here under the data's mutex. Service runs one refill, while IsDonePlaying tells the
 * caller when the instance can go. The kWarnOnDeadSound setting decides whether the sound is held
 * through mOwner or watched through mWeakOwner. LinkData has to run after a shared pointer owns
 * the instance, since weak_from_this is empty before that.
 */
#include "engine/sound/soundinstance.h"

#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "engine/sound/sound.h"
#include "engine/sound/sounddatasource.h"
#include "engine/sound/soundinstancedata.h"
#include "engine/sound/soundmanager.h"

namespace ZB50 {

namespace {

constexpr const char* kWarnOnDeadSound = "warnondeadsound";
constexpr const char* kAssertOnDroppedSound = "assert_on_dropped_sound";

} // namespace

TSoundInstance::TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop)
    : mLooping(loop), mClock(CreateClock()) {
    if (GetSettingBool(kWarnOnDeadSound)) {
        mWeakOwner = sound;
        if (sound) mOwnerName = sound->GetFileName();
    } else {
        mOwner = sound;
    }
    mData = std::make_unique<TSoundInstanceData>(mClock, sound ? sound->GetSource() : nullptr, sound, loop);
    // Copied so that GetGroup can still answer after a watched sound is gone.
    if (sound) mGroup = sound->GetGroup();
}

TSoundInstance::~TSoundInstance() {
    // Stops playback before anything it reads goes.
    mData.reset();
}

void TSoundInstance::LinkData() {
    mData->LinkInstance(weak_from_this());
}

void TSoundInstance::Play(float fadeIn) {
    TSoundManager* manager = TSoundManager::GetInstance();
    SetPaused(manager && manager->IsPaused());
    // Under a paused manager the data is left unstarted; a later SetPaused(false) marks it as
    // playing and the next refill starts the buffer.
    if (!mPaused.load()) mData->Play(true, fadeIn);
    TMutexLock lock(mData->GetMutex());
    mClock->Reset();
    // A paused instance has not started playing, so its time stands still.
    if (!mPaused.load()) mClock->Resume();
}

void TSoundInstance::Kill(float fadeOut) {
    mKilled.store(true);
    mData->Stop(fadeOut);
}

void TSoundInstance::SetVolume(float volume) {
    mData->SetVolume(volume);
}

void TSoundInstance::SetPaused(bool paused) {
    // A kill is final: resuming is ignored, and pausing cuts a running fade-out short, because the
    // data's SetPaused would drop that fade and the stop that comes with it.
    if (mKilled.load()) {
        if (paused) Kill(0.0f);
        return;
    }
    if (paused == mPaused.load()) return;
    mPaused.store(paused);
    mData->SetPaused(paused, 0.0f);
    TMutexLock lock(mData->GetMutex());
    if (paused)
        mClock->Pause();
    else
        mClock->Resume();
}

int32_t TSoundInstance::GetGroup() {
    std::shared_ptr<TSound> sound = mOwner ? mOwner : mWeakOwner.lock();
    return sound ? sound->GetGroup() : mGroup;
}

// A sound in group 0 that does not loop is exempt from the dead-sound check and simply plays out.
bool TSoundInstance::IsDonePlaying() {
    // The held reference counts too: only a sound that nobody holds is dead.
    if ((GetGroup() != 0 || mLooping) && GetSettingBool(kWarnOnDeadSound) && !mOwner &&
        mWeakOwner.expired()) {
        LogLine(TString::Format("TSoundInstance[%p:%s]::IsDonePlaying() notices no owner - calls Kill.",
                                static_cast<void*>(this), mOwnerName.c_str()));
        // Read for the debugger's sake; it changes nothing here.
        (void)GetSettingBool(kAssertOnDroppedSound);
        Kill(0.0f);
        return true;
    }
    return mData->IsDone();
}

bool TSoundInstance::IsDone() {
    return mData->IsDone();
}

bool TSoundInstance::Service() {
    return mData->RefillStreamBuffer();
}

void TSoundInstance::SetCallBack(TSoundCallBack* callback) {
    TSoundManager* manager = TSoundManager::GetInstance();
    // The manager's mutex comes first, as on the sound thread; the reverse order could deadlock.
    // QueueCallback locks it again below, so it has to be recursive.
    if (manager) manager->GetMutex().Lock();
    {
        TMutexLock lock(mData->GetMutex());
        std::shared_ptr<TSoundInstance> self = weak_from_this().lock();
        // With the queue used up, no later source drop will queue this callback, so it is queued
        // here, due when the clock reaches the sound's length.
        if (callback && self && manager && mData->IsExhausted()) {
            std::shared_ptr<TSound> sound = GetSound();
            const uint32_t due = sound ? SecondsToMs(sound->GetLength()) : 0u;
            manager->QueueCallback(TSoundCallbackRecord{self, callback, due});
        }
        mData->SetCallBack(callback);
    }
    if (manager) manager->GetMutex().Unlock();
}

TSoundCallBack* TSoundInstance::GetCallBack() {
    TMutexLock lock(mData->GetMutex());
    return mData->GetCallBack();
}

std::shared_ptr<TSound> TSoundInstance::GetSound() {
    if (std::shared_ptr<TSound> sound = mWeakOwner.lock()) return sound;
    return mOwner;
}

int32_t TSoundInstance::GetTime() {
    TMutexLock lock(mData->GetMutex());
    return mClock->GetTime();
}

bool TSoundInstance::IsClockPaused() {
    TMutexLock lock(mData->GetMutex());
    return mClock->IsPaused();
}

void SetSoundInstanceOwner(const std::shared_ptr<TSoundInstance>& instance,
                           const std::shared_ptr<TSound>& sound) {
    if (GetSettingBool(kWarnOnDeadSound)) {
        instance->mWeakOwner = sound;
        instance->mOwner.reset();
    } else {
        instance->mOwner = sound;
    }
}

} // namespace ZB50
