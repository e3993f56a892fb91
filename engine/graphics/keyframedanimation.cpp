#include "engine/graphics/keyframedanimation.h"

#include "engine/platform/log.h"

#include <cstring>

namespace ZB50 {

namespace {

// Calls visit(key frame, position) in order until it answers false.
template <class F> void ForEachKeyFrame(const TKeyFrameList& list, F&& visit) {
    // The list only walks through mutable iterators; the const callers only read.
    auto& mutableList = const_cast<TKeyFrameList&>(list);
    auto it = mutableList.Begin();
    auto end = mutableList.End();
    if (!it || !end) return;
    for (int32_t i = 0; !it->Equals(*end); it->Next(), ++i)
        if (!visit(it->Get(), i)) return;
}

} // namespace

TClassId TAnimation::GetClassId() {
    return MakeClassId(&TAnimation::GetClassId);
}

bool TAnimation::IsKindOf(TClassId id) const {
    if (id == GetClassId() || TAsset::IsKindOf(id)) return true;
    std::shared_ptr<TAnimation> target = GetTarget();
    return target && target->IsKindOf(id);
}

TClassId T2dAnimation::GetClassId() {
    return MakeClassId(&T2dAnimation::GetClassId);
}

bool T2dAnimation::IsKindOf(TClassId id) const {
    return id == GetClassId() || TAnimation::IsKindOf(id);
}

TClassId TKeyFramedAnimation::GetClassId() {
    return MakeClassId(&TKeyFramedAnimation::GetClassId);
}

bool TKeyFramedAnimation::IsKindOf(TClassId id) const {
    return id == GetClassId() || T2dAnimation::IsKindOf(id);
}

const T2dKeyFrame* TKeyFramedAnimation::GetKeyFrame(int32_t index) const {
    const T2dKeyFrame* found = nullptr;
    if (index < 0 || index >= GetKeyFrameCount()) return found;
    ForEachKeyFrame(mKeyFrames, [&](const T2dKeyFrame& keyFrame, int32_t i) {
        if (i == index) found = &keyFrame;
        return i < index;
    });
    return found;
}

int32_t TKeyFramedAnimation::FindKeyFrame(const TString& name) const {
    int32_t found = -1;
    ForEachKeyFrame(mKeyFrames, [&](const T2dKeyFrame& keyFrame, int32_t i) {
        if (std::strcmp(keyFrame.name.c_str(), name.c_str()) == 0) found = i;
        return found < 0;
    });
    return found;
}

void TKeyFramedAnimation::SetDefaultFrameTime(int32_t ms) {
    mDefaultFrameTime = ms;
    ComputeDuration();
}

int32_t TKeyFramedAnimation::ResolveFrameTime(int32_t time, int32_t defaultTime) const {
    if (time == kKeyFrameTimePause) return 0;
    if (time != kKeyFrameTimeDefault) return time;
    return defaultTime == kKeyFrameTimeDefault ? mDefaultFrameTime : defaultTime;
}

int32_t TKeyFramedAnimation::KeyFrameTime(const T2dKeyFrame& keyFrame, int32_t defaultTime) const {
    switch (keyFrame.type) {
    case kKeyFrameJumpTo:
    case kKeyFrameSwitchTimeline:
    case kKeyFrameLua:
        return 0;
    default:
        return ResolveFrameTime(keyFrame.time, defaultTime);
    }
}

void TKeyFramedAnimation::ResolveJumps() {
    ForEachKeyFrame(mKeyFrames, [&](T2dKeyFrame& keyFrame, int32_t) {
        if (keyFrame.type != kKeyFrameJumpTo ||
            AsciiIsDigit(static_cast<unsigned char>(keyFrame.argument.c_str()[0])))
            return true;
        int32_t target = FindKeyFrame(keyFrame.argument);
        if (target < 0) {
            LogLine(TString::Format("Frame name not found: %s", keyFrame.argument.c_str()));
            target = 0;
        }
        keyFrame.argument = TString::Format("%d;%s", target, keyFrame.argument.c_str());
        return true;
    });
    ComputeDuration();
}

void TKeyFramedAnimation::ComputeDuration() {
    float seconds = 0.0f;
    ForEachKeyFrame(mKeyFrames, [&](const T2dKeyFrame& keyFrame, int32_t) {
        if (keyFrame.type == kKeyFrameShow || keyFrame.type == kKeyFrameTimeOnly) {
            // Each term is an unsigned millisecond count.
            const auto ms = static_cast<uint32_t>(KeyFrameTime(keyFrame, kKeyFrameTimeDefault));
            seconds += static_cast<float>(ms) / 1000.0f;
        }
        return true;
    });
    mDuration = seconds;
}

} // namespace ZB50
