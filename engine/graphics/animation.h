#pragma once

// Animations as assets: TAnimation is the base of every animation (2D
// timelines here, skeletal ones in the 3D layer); T2dAnimation is a timeline
// of key frames that belongs to an animated texture. Both are abstract.

#include "engine/platform/asset.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>

namespace ZbProtoBuf {
class SkeletalAnimation;
}

namespace ZB50 {

template <class T> class TQfVectorList;
struct T2dKeyFrame;

class TAnimation : public TAsset {
public:
    explicit TAnimation(const TString& name) : name(name) {}

    static TClassId GetClassId();

    const char* GetClassName() const override { return "TAnimation"; }
    // The class test: its own and the asset id, else what the animation it
    // stands for answers.
    bool IsKindOf(TClassId id) const override { return IsA(id); }
    // The class's own id and its bases', never what it stands for; each
    // animation class adds its own id.
    bool IsAsset(TClassId id) const override { return id == GetClassId() || id == TAsset::TypeId(); }

    virtual bool IsA(TClassId id) const;
    virtual std::shared_ptr<TAnimation> GetTarget() const { return {}; }
    // Length in seconds.
    virtual float GetDuration() const = 0;
    // Skeletal animations write themselves into a model file message.
    virtual void SaveToMessage(ZbProtoBuf::SkeletalAnimation& message) const { (void)message; }

    const TString& GetName() const { return name; }

protected:
    TString name;
};

class T2dAnimation : public TAnimation {
public:
    explicit T2dAnimation(const TString& name) : TAnimation(name) {}

    static TClassId GetClassId();

    const char* GetClassName() const override { return "T2dAnimation"; }
    bool IsA(TClassId id) const override;
    bool IsAsset(TClassId id) const override { return id == GetClassId() || TAnimation::IsAsset(id); }

    // The key frames in timeline order; readers append to the list.
    virtual TQfVectorList<T2dKeyFrame>& GetKeyFrames() = 0;
    // Position of the first key frame labelled exactly so, else -1.
    virtual int32_t FindKeyFrame(const TString& label) const = 0;
    virtual int32_t GetDefaultFrameTime() const = 0;
    virtual void SetDefaultFrameTime(int32_t ms) = 0;
    // The animated texture that holds the timeline; empty once it has gone.
    virtual std::shared_ptr<TAsset> GetOwner() const = 0;
};

// For "file<item>": the text between the last "<" and the last ">" after it
// (up to the end of the name when no ">" follows), or "" without a "<".
TString ExtractAngleTag(const TString& name);
// The text before the last "<", or the whole name without one.
TString AssetNameBeforeItem(const TString& name);

} // namespace ZB50
