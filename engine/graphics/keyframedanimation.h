#pragma once

// 2D key-frame timelines of an animated texture. The animation readers fill a
// TKeyFramedAnimation, resolve its jumps and hand it to the texture; players
// read the key frames and never change them.

#include "engine/platform/asset.h"
#include "engine/platform/qflist.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

// Key-frame times.
constexpr int32_t kKeyFrameTimeDefault = -2; // the timeline's frame time applies
constexpr int32_t kKeyFrameTimePause = -1;

// Key-frame kinds.
constexpr int32_t kKeyFrameShow = 0;
constexpr int32_t kKeyFrameJumpTo = 1;
constexpr int32_t kKeyFrameSwitchTimeline = 2;
constexpr int32_t kKeyFrameLua = 3;
constexpr int32_t kKeyFrameTimeOnly = 4;
constexpr int32_t kKeyFrameComment = 5;

struct T2dKeyFrame {
    int32_t time = kKeyFrameTimeDefault;
    int32_t frame = 0; // 0-based texture frame
    int32_t type = kKeyFrameShow;
    TString name;
    // Jump target ("index;name" once resolved), timeline, Lua text or comment.
    TString argument;
};

using TKeyFrameList = TQfVectorList<T2dKeyFrame>;

class TAnimation : public TAsset {
public:
    explicit TAnimation(const TString& name) : mName(name) {}

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TAnimation"; }
    bool IsKindOf(TClassId id) const override;

    // The animation this one stands for; none here.
    virtual std::shared_ptr<TAnimation> GetTarget() const { return {}; }
    // Length in seconds.
    virtual float GetDuration() const = 0;

    const TString& GetName() const { return mName; }

private:
    TString mName;
};

class T2dAnimation : public TAnimation {
public:
    using TAnimation::TAnimation;

    static TClassId GetClassId();
    const char* GetClassName() const override { return "T2dAnimation"; }
    bool IsKindOf(TClassId id) const override;

    virtual TKeyFrameList& GetKeyFrames() = 0;
    // Position of the first key frame of exactly that name, else -1.
    virtual int32_t FindKeyFrame(const TString& name) const = 0;
    virtual int32_t GetDefaultFrameTime() const = 0;
    virtual void SetDefaultFrameTime(int32_t ms) = 0;
    // The animated texture holding the timeline; empty once it is gone.
    virtual TAssetPtr GetOwner() const = 0;
};

class TKeyFramedAnimation : public T2dAnimation {
public:
    TKeyFramedAnimation(const TString& name, int32_t defaultFrameTime)
        : T2dAnimation(name), mDefaultFrameTime(defaultFrameTime) {}

    static TClassId GetClassId();
    const char* GetClassName() const override { return "TKeyFramedAnimation"; }
    bool IsKindOf(TClassId id) const override;

    float GetDuration() const override { return mDuration; }
    TKeyFrameList& GetKeyFrames() override { return mKeyFrames; }
    int32_t FindKeyFrame(const TString& name) const override;
    int32_t GetDefaultFrameTime() const override { return mDefaultFrameTime; }
    void SetDefaultFrameTime(int32_t ms) override;
    TAssetPtr GetOwner() const override { return mOwner.lock(); }
    // A weak link: the timeline never keeps its texture alive.
    void SetTexture(const std::weak_ptr<TAsset>& owner) { mOwner = owner; }

    void AppendKeyFrame(const T2dKeyFrame& keyFrame) { mKeyFrames.PushBack(keyFrame); }
    int32_t GetKeyFrameCount() const { return static_cast<int32_t>(mKeyFrames.GetSize()); }
    // The key frame at a position; null outside the list.
    const T2dKeyFrame* GetKeyFrame(int32_t index) const;

    // Milliseconds of a time value: a pause takes 0, the default time the
    // given default (or the timeline's own when that is the default too).
    int32_t ResolveFrameTime(int32_t time, int32_t defaultTime) const;
    // Time a key frame holds the timeline; commands take none.
    int32_t KeyFrameTime(const T2dKeyFrame& keyFrame, int32_t defaultTime) const;
    // Named jump targets become "index;name"; then the duration is summed.
    void ResolveJumps();

private:
    void ComputeDuration();

    TKeyFrameList mKeyFrames;
    float mDuration = 0.0f;
    int32_t mDefaultFrameTime;
    std::weak_ptr<TAsset> mOwner;
};

using TKeyFramedAnimationPtr = std::shared_ptr<TKeyFramedAnimation>;

} // namespace ZB50
