#include "engine/graphics/keyframedanimation.h"

#include "engine/platform/log.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace ZB50 {
namespace {

// An order whose equal keys are the texts that == calls equal.
struct TSameText {
    bool operator()(const TString& a, const TString& b) const {
        const int32_t la = a.ByteLength(), lb = b.ByteLength();
        return la != lb ? la < lb : a.Compare(b) < 0;
    }
};

} // namespace

TKeyFramedAnimation::TKeyFramedAnimation(const TString& name, int32_t defaultFrameTime)
    : T2dAnimation(name), defaultFrameTime(defaultFrameTime) {}

TClassId TKeyFramedAnimation::GetClassId() {
    return MakeClassId(&TKeyFramedAnimation::GetClassId);
}

bool TKeyFramedAnimation::IsA(TClassId id) const {
    return id == GetClassId() || id == T2dAnimation::GetClassId() || TAnimation::IsA(id);
}

TQfVectorList<T2dKeyFrame>& TKeyFramedAnimation::GetKeyFrames() {
    indexStale = true;
    return keyFrames;
}

void TKeyFramedAnimation::Reindex() const {
    if (!indexStale && index.size() == keyFrames.GetSize()) return;
    index.clear();
    auto& list = const_cast<TQfVectorList<T2dKeyFrame>&>(keyFrames);
    auto it = list.Begin();
    auto end = list.End();
    if (!it || !end) return;
    index.reserve(keyFrames.GetSize());
    for (; !it->Equals(*end); it->Next())
        index.push_back(&it->Get());
    indexStale = false;
}

int32_t TKeyFramedAnimation::GetKeyFrameCount() const {
    return static_cast<int32_t>(keyFrames.GetSize());
}

const T2dKeyFrame* TKeyFramedAnimation::GetKeyFrame(int32_t position) const {
    Reindex();
    if (position < 0 || static_cast<std::size_t>(position) >= index.size()) return nullptr;
    return index[static_cast<std::size_t>(position)];
}

int32_t TKeyFramedAnimation::FindKeyFrame(const TString& label) const {
    const int32_t count = GetKeyFrameCount();
    for (int32_t i = 0; i < count; ++i) {
        const T2dKeyFrame* k = GetKeyFrame(i);
        if (k != nullptr && k->name == label) return i;
    }
    return -1;
}

void TKeyFramedAnimation::SetDefaultFrameTime(int32_t ms) {
    defaultFrameTime = ms;
    ComputeDuration();
}

int32_t TKeyFramedAnimation::ResolveFrameTime(int32_t time, int32_t defaultTime) const {
    int32_t resolved = time;
    if (time == kKeyFrameTimeDefault)
        resolved = defaultTime == kKeyFrameTimeDefault ? defaultFrameTime : defaultTime;
    // A pause takes no time on the timeline; other negative values (from a
    // file or a script) would be owed back as time already served.
    return resolved < 0 ? 0 : resolved;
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

void TKeyFramedAnimation::ComputeDuration() {
    float total = 0.0f;
    const int32_t count = GetKeyFrameCount();
    for (int32_t i = 0; i < count; ++i) {
        const T2dKeyFrame* k = GetKeyFrame(i);
        if (k->type != kKeyFrameShow && k->type != kKeyFrameTimeOnly) continue;
        total += static_cast<float>(static_cast<uint32_t>(KeyFrameTime(*k, kKeyFrameTimeDefault))) / 1000.0f;
    }
    duration = total;
}

void TKeyFramedAnimation::ResolveJumps() {
    indexStale = true;
    const int32_t count = GetKeyFrameCount();
    // Each label's first key frame, as FindKeyFrame answers, looked up once
    // per jump instead of a search through every key frame.
    std::map<TString, int32_t, TSameText> labels;
    for (int32_t i = 0; i < count; ++i)
        labels.emplace(GetKeyFrame(i)->name, i);
    for (int32_t i = 0; i < count; ++i) {
        auto* k = const_cast<T2dKeyFrame*>(GetKeyFrame(i));
        if (k->type != kKeyFrameJumpTo || AsciiIsDigit(k->argument.CharAt(0))) continue;
        const auto found = labels.find(k->argument);
        int32_t target = found != labels.end() ? found->second : -1;
        if (target < 0) {
            LogLine(TString("Frame name not found: ") + k->argument);
            target = 0;
        }
        // Plain appends: a file may hold tens of thousands of jumps.
        k->argument = TString(std::to_string(target).c_str()) + TString(";") + k->argument;
    }
    ComputeDuration();
}

int32_t LeadingInteger(const TString& text) {
    // strtoll rather than atoi: an overlong number from a file saturates
    // instead of overflowing.
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace ZB50
