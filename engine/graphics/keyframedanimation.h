#pragma once

// A 2D timeline read from an animation file: key frames that show a texture
// frame for a time, wait, jump, switch to another timeline or run Lua. The
// readers append key frames, set the owner and call ResolveJumps once; the
// timeline is then shared read-only by every instance that plays it.

#include "engine/graphics/animation.h"
#include "engine/platform/qflist.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

// Special key-frame times.
constexpr int32_t kKeyFrameTimePause = -1;
constexpr int32_t kKeyFrameTimeDefault = -2;

// Key-frame kinds.
constexpr int32_t kKeyFrameShow = 0;
constexpr int32_t kKeyFrameJumpTo = 1;
constexpr int32_t kKeyFrameSwitchTimeline = 2;
constexpr int32_t kKeyFrameLua = 3;
constexpr int32_t kKeyFrameTimeOnly = 4;
constexpr int32_t kKeyFrameComment = 5;

struct T2dKeyFrame {
    // Milliseconds, or kKeyFrameTimePause / kKeyFrameTimeDefault.
    int32_t time = kKeyFrameTimeDefault;
    // 0-based texture frame of a show key frame.
    int32_t frame = 0;
    int32_t type = kKeyFrameShow;
    // The key frame's own label, which jumps may name.
    TString name;
    // Jump target ("<index>;<label>" once resolved), timeline name, Lua code
    // or comment text.
    TString argument;
};

using TKeyFrameList = TQfVectorList<T2dKeyFrame>;

class TKeyFramedAnimation : public T2dAnimation {
public:
    TKeyFramedAnimation(const TString& name, int32_t defaultFrameTime);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TKeyFramedAnimation"; }
    bool IsA(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || T2dAnimation::IsAsset(id); }
    float GetDuration() const override { return duration; }

    TQfVectorList<T2dKeyFrame>& GetKeyFrames() override;
    int32_t FindKeyFrame(const TString& label) const override;
    int32_t GetDefaultFrameTime() const override { return defaultFrameTime; }
    void SetDefaultFrameTime(int32_t ms) override;
    std::shared_ptr<TAsset> GetOwner() const override { return owner.lock(); }
    // A weak link: the timeline never keeps its texture alive.
    void SetTexture(const std::weak_ptr<TAsset>& texture) { owner = texture; }
    void SetOwner(const std::shared_ptr<TAsset>& texture) { owner = texture; }
    void AppendKeyFrame(const T2dKeyFrame& keyFrame) { GetKeyFrames().PushBack(keyFrame); }

    // Resolved milliseconds of a time value under a default (kKeyFrameTimeDefault
    // for the animation's own): a pause is 0, and so is any other negative
    // time, which cannot be waited out.
    int32_t ResolveFrameTime(int32_t time, int32_t defaultTime) const;
    // The time a key frame occupies: 0 for commands (jump, switch, Lua).
    int32_t KeyFrameTime(const T2dKeyFrame& keyFrame, int32_t defaultTime) const;
    // Turns jump labels into "<index>;<label>" and computes the duration.
    void ResolveJumps();

    int32_t GetKeyFrameCount() const;
    // The key frame at a position, null outside 0..count-1.
    const T2dKeyFrame* GetKeyFrame(int32_t index) const;

private:
    void ComputeDuration();
    // Positions are served from an index of element addresses, rebuilt
    // after anyone had the list in hand, so a frame step never allocates.
    void Reindex() const;

    TQfVectorList<T2dKeyFrame> keyFrames;
    float duration = 0.0f;
    int32_t defaultFrameTime;
    std::weak_ptr<TAsset> owner;
    mutable std::vector<T2dKeyFrame*> index;
    mutable bool indexStale = true;
};

using TKeyFramedAnimationPtr = std::shared_ptr<TKeyFramedAnimation>;

// The leading decimal number of a jump argument, read as atoi reads it.
int32_t LeadingInteger(const TString& text);

} // namespace ZB50
