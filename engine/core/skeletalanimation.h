#pragma once

// Skeletal animations: per bone, keys of rotation, translation and scale
// spread evenly over the duration, sampled by node id and time. A 3D
// animation instance plays one against a clock with the weight by which a
// skeleton blends it with the others a model plays.

#include "engine/core/skeletalanimation.pb.h"
#include "engine/graphics/animation.h"
#include "engine/graphics/animationinstance.h"
#include "engine/platform/keyedhash.h"
#include "engine/platform/quat.h"
#include "engine/platform/tstring.h"
#include "engine/platform/vector.h"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ZB50 {

class T3dAnimation : public TAnimation {
public:
    explicit T3dAnimation(const TString& name) : TAnimation(name) {}

    static TClassId GetClassId();

    bool IsA(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || TAnimation::IsAsset(id); }

    // The pose of the bone with that node id at that time (seconds); false,
    // leaving the results untouched, when no channel moves it.
    virtual bool Sample(const TString& nodeId, float time, TVec4& rotation, TVec3& translation,
                        TVec3& scale) const = 0;
    // Keys per second.
    virtual float GetFrameRate() const = 0;
};

class TSkeletalAnimation : public T3dAnimation {
public:
    // The keys of one bone; entry k of each list belongs to key k.
    struct TChannel {
        TString key; // the bone's node id
        std::vector<TVec4> rotations;
        std::vector<TVec3> translations;
        std::vector<TVec3> scales;
    };

    // A channel without keys, or with fewer translations or scales than
    // rotations, is left out with a warning. The animation is loaded when made.
    TSkeletalAnimation(const TString& name, const std::vector<TChannel>& channels, float duration);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TSkeletalAnimation"; }
    bool IsA(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || T3dAnimation::IsAsset(id); }
    bool Process() override { return GetLoadState() == kAssetLoaded; }

    float GetDuration() const override { return mDuration; }
    void SaveToMessage(ZbProtoBuf::SkeletalAnimation& message) const override;
    // A duration that is not positive and finite gives key 0 at every time.
    bool Sample(const TString& nodeId, float time, TVec4& rotation, TVec3& translation,
                TVec3& scale) const override;
    float GetFrameRate() const override;

    // The key count of the first channel with two keys or more, else 0: it sets
    // the spacing of every channel's keys.
    int GetKeyCount() const;
    const std::vector<TChannel>& GetChannels() const { return mChannels; }

private:
    const TChannel* FindChannel(const TString& nodeId) const;

    std::vector<TChannel> mChannels;
    // The first channel of each key, by its text up to the first zero byte
    // as a comparison reads it: a sample is a look-up, not a walk of every
    // channel per bone and frame. The views point into the channels' keys.
    std::unordered_map<std::string_view, std::size_t, TKeyedHash> mChannelsByKey;
    float mDuration = 0.0f;
};

// Fills the channel from the message, every list sized to the rotation count.
// False, with a warning, for a channel that has no rotation or fewer
// translations or scales than rotations.
bool BuildAnimationChannel(TSkeletalAnimation::TChannel& channel,
                           const ZbProtoBuf::SkeletalAnimation::AnimationChannel& message);
void SaveAnimationChannel(const TSkeletalAnimation::TChannel& channel,
                          ZbProtoBuf::SkeletalAnimation::AnimationChannel& message);
// The animation of a model-file message, entered in the asset cache as
// baseName + "<" + name + ">"; malformed channels are left out.
std::shared_ptr<TSkeletalAnimation> BuildSkeletalAnimationFromMessage(const TString& baseName,
                                                                      const ZbProtoBuf::SkeletalAnimation& message);

// The animation as a 3D animation, following what a proxy stands for; empty
// when it is none.
std::shared_ptr<T3dAnimation> Get3dAnimation(const std::shared_ptr<TAnimation>& animation);

class T3dAnimationInstance : public TAnimationInstance {
public:
    // An empty clock makes a running clock of the instance's own.
    T3dAnimationInstance(const std::shared_ptr<TAnimation>& animation, const std::shared_ptr<TClock>& clock,
                         float weight);

    static std::shared_ptr<T3dAnimationInstance> Create(const std::shared_ptr<TAnimation>& animation,
                                                        const std::shared_ptr<TClock>& clock, float weight = 1.0f);

    // 0 leaves the instance out of the skeleton's blend.
    float GetWeight() const { return mWeight; }
    void SetWeight(float weight) { mWeight = weight; }

private:
    float mWeight = 1.0f;
};

} // namespace ZB50
