#pragma once

// An animation played against a clock. TAnimationInstance keeps the elapsed
// time (pausable, settable); T2dAnimationInstance walks the key frames of a
// TKeyFramedAnimation: it picks the texture frame to show, waits out key-frame
// times, follows jumps, switches timelines (also into other animation files)
// and runs Lua key frames in the user-interface Lua state, where each
// instance owns an entry of "gAnimData". Instances advance when their sprite
// draws them, on the main thread only.

#include "engine/graphics/keyframedanimation.h"
#include "engine/platform/asset.h"
#include "engine/platform/clock.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class TAnimation;

// Milliseconds of catch-up one update may run; time beyond it is dropped.
constexpr int32_t kAnimationCatchUpMs = 200;
// Timeline switches one update may follow before it leaves the rest for the
// next update (switches that lead back and forth take no time).
constexpr int32_t kMaxTimelineSwitchesPerUpdate = 16;
// Value of an unset number field of a Lua key frame's "thisAnim".
constexpr int32_t kLuaFieldUnset = -100;

class TAnimationInstance : public std::enable_shared_from_this<TAnimationInstance> {
public:
    // An empty clock makes a running clock of the instance's own.
    TAnimationInstance(const std::shared_ptr<TAnimation>& animation, const std::shared_ptr<TClock>& clock);
    virtual ~TAnimationInstance() = default;
    TAnimationInstance(const TAnimationInstance&) = delete;
    TAnimationInstance& operator=(const TAnimationInstance&) = delete;

    // The base keeps the start from lying after the clock's time.
    virtual void Update();
    // Elapsed seconds clamped to the animation's duration; 0 before the start.
    virtual float GetTime() const;
    virtual void SetAnimation(const std::shared_ptr<TAnimation>& animation);
    virtual void SetClock(const std::shared_ptr<TClock>& clock);
    virtual void SetPaused(bool paused);
    // Seconds since the start; frozen while paused.
    virtual float GetElapsed() const;
    // Negative values count as 0.
    virtual void SetElapsed(float seconds);
    // Releases the animation; the instance is not used afterwards.
    virtual void Stop();

    bool IsPaused() const { return paused; }
    const std::shared_ptr<TAnimation>& GetAnimation() const { return animation; }
    const std::shared_ptr<TClock>& GetClock() const { return clock; }

protected:
    int32_t ClockTime() const { return clock ? clock->GetTime() : 0; }
    int32_t ElapsedMs() const;

    std::shared_ptr<TAnimation> animation;
    int32_t startTime = 0;
    int32_t pauseTime = 0;
    // Kept apart from pauseTime, which may legitimately be 0 on a clock that
    // has just started.
    bool paused = false;
    std::shared_ptr<TClock> clock;
};

class T2dAnimationInstance : public TAnimationInstance {
public:
    T2dAnimationInstance(const std::shared_ptr<TAnimation>& animation, const std::shared_ptr<TClock>& clock);
    ~T2dAnimationInstance() override;

    static std::shared_ptr<T2dAnimationInstance> Create(const std::shared_ptr<TAnimation>& animation,
                                                        const std::shared_ptr<TClock>& clock);

    void Update() override;
    void SetAnimation(const std::shared_ptr<TAnimation>& animation) override;
    // Keeps the elapsed time; the timeline restarts at key frame 0.
    void SetClock(const std::shared_ptr<TClock>& clock) override;
    // Resuming past a pause key frame runs the key frames after it.
    void SetPaused(bool paused) override;
    // Restarts the timeline at key frame 0 with that elapsed time.
    void SetElapsed(float seconds) override;

    // -1 before the first update, else the texture frame to show.
    int32_t GetCurrentFrame() const { return index == -1 ? -1 : textureFrame; }
    void SetTextureFrame(int32_t frame) { textureFrame = frame; }
    // The texture of another file that a timeline switch moved to; taken once.
    TAssetPtr TakePendingTexture();
    int32_t KeyFrameCount() const;
    bool IsRunning() const { return running; }
    int32_t GetKeyFrameIndex() const { return index; }
    const std::shared_ptr<TKeyFramedAnimation>& GetKeyFramed() const { return keyFramed; }
    // The instance's key in "gAnimData".
    const TString& GetLuaKey() const { return luaKey; }

    // Internal steps, public for the sprite and for tests.
    const T2dKeyFrame& CurrentKeyFrame() const;
    bool CheckEnd();
    // Milliseconds to wait before the next command; 0 runs the next at once.
    int32_t RunCommand();
    bool SwitchToTimeline(const TString& name);
    void EnsureLuaData();

private:
    int32_t RunLuaKeyFrame(const T2dKeyFrame& keyFrame);
    // Runs commands until one answers a wait, at most one more than there are
    // key frames: a run that long has gone round a circle of commands that
    // take no time, which then holds the timeline for a millisecond.
    int32_t RunCommands();
    TString TimelineName() const;

    std::shared_ptr<TKeyFramedAnimation> keyFramed;
    int32_t lastElapsedMs = 0;
    int32_t timeBalance = 0;
    int32_t index = -1;
    int32_t textureFrame = -1;
    int32_t defaultTime = kKeyFrameTimeDefault;
    bool pending = false;
    int32_t resumeIndex = 0;
    bool running = true;
    bool luaRegistered = false;
    bool switched = false;
    TAssetPtr pendingTexture;
    TString luaKey;
    bool loopReported = false;
};

// The animation as a key-framed timeline (itself or what it stands for).
std::shared_ptr<TKeyFramedAnimation> AsKeyFramedAnimation(const std::shared_ptr<TAnimation>& animation);

} // namespace ZB50
