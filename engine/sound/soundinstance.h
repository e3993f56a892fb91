#pragma once

// One playing occurrence of a sound. Made by TSound::Play and registered with
// the sound manager, whose thread services it until it is done: killed, its
// data played out, or (with "warnondeadsound") its sound dropped by
// everyone else. Always held by a shared pointer.

#include "engine/platform/clock.h"
#include "engine/platform/tstring.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace ZB50 {

class TSound;
class TSoundCallBack;
class TSoundInstanceData;

class TSoundInstance : public std::enable_shared_from_this<TSoundInstance> {
public:
    TSoundInstance(const std::shared_ptr<TSound>& sound, bool loop);
    virtual ~TSoundInstance();
    TSoundInstance(const TSoundInstance&) = delete;
    TSoundInstance& operator=(const TSoundInstance&) = delete;

    // Gives the streaming data a weak link to this instance.
    void LinkData();
    // Starts (paused while the sound manager is), with its clock from 0.
    void Play(float fadeIn);
    // Stops for good, at once or after a fade-out of fadeOut seconds.
    void Kill(float fadeOut);
    // 0 to 1.
    void SetVolume(float volume);
    void SetPaused(bool paused);
    int32_t GetGroup();
    bool IsLooping() const { return mLooping; }
    bool IsPaused() const { return mPaused.load(); }
    bool IsKilled() const { return mKilled.load(); }
    // True once playback has ended; also ends (and logs) an instance of a
    // sound nobody holds any more, see "warnondeadsound".
    bool IsDonePlaying();
    // Playback has ended, without the dead-sound check.
    bool IsDone();
    // One service step of the sound thread.
    bool Service();
    void SetCallBack(TSoundCallBack* callback);
    TSoundCallBack* GetCallBack();
    // The sound: through the weak link while it lives, else the held one.
    std::shared_ptr<TSound> GetSound();
    // Milliseconds of playing time.
    int32_t GetTime();
    bool IsClockPaused();
    TSoundInstanceData& GetData() { return *mData; }

private:
    friend void SetSoundInstanceOwner(const std::shared_ptr<TSoundInstance>& instance,
                                      const std::shared_ptr<TSound>& sound);

    std::atomic<bool> mPaused{false};
    std::atomic<bool> mKilled{false};
    bool mLooping;
    int32_t mGroup = 0;
    std::shared_ptr<TClock> mClock;
    std::weak_ptr<TSound> mWeakOwner;
    TString mOwnerName;
    std::shared_ptr<TSound> mOwner;
    std::unique_ptr<TSoundInstanceData> mData;
};

// With "warnondeadsound" the instance only watches its sound; otherwise it
// keeps the sound alive.
void SetSoundInstanceOwner(const std::shared_ptr<TSoundInstance>& instance,
                           const std::shared_ptr<TSound>& sound);

} // namespace ZB50
