/*
 * The key frame builders feed Timeline, which returns a finished timeline with its jumps resolved.
 * FakeTimelineOwner::Add files that timeline under its own name and makes the owner its asset.
 * TimelineDirectory publishes its owners through SetTimelineLookup, so code that asks the lookup
 * for a texture or timeline by name reaches them while the directory lives. A test creates the
 * directory first, gets an owner from File, then adds timelines to it.
 */
#pragma once

// Timelines built in code, a clock the test sets by hand, and a directory of
// animated textures and their timelines for timeline switches.

#include "engine/graphics/animationinstance.h"
#include "engine/graphics/keyframedanimation.h"
#include "engine/graphics/timelinelookup.h"
#include "engine/platform/clock.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace animtest {

using namespace ZB50;

// The parameters run frame first, but the key frame stores time first: Show(3, 50) gives time 50
// and frame 3.
inline T2dKeyFrame Show(int32_t frame, int32_t time = kKeyFrameTimeDefault, const char* label = "") {
    return T2dKeyFrame{time, frame, kKeyFrameShow, label, ""};
}
inline T2dKeyFrame Wait(int32_t time, const char* label = "") {
    return T2dKeyFrame{time, 0, kKeyFrameTimeOnly, label, ""};
}
inline T2dKeyFrame Pause(const char* label = "") {
    return T2dKeyFrame{kKeyFrameTimePause, 0, kKeyFrameTimeOnly, label, ""};
}
// The target goes in the last field and the jump's own label in the one before, so another jump
// can lead to this one.
inline T2dKeyFrame Jump(const char* target, const char* label = "") {
    return T2dKeyFrame{kKeyFrameTimeDefault, 0, kKeyFrameJumpTo, label, target};
}
inline T2dKeyFrame Switch(const char* timeline) {
    return T2dKeyFrame{kKeyFrameTimeDefault, 0, kKeyFrameSwitchTimeline, "", timeline};
}
inline T2dKeyFrame Lua(const char* code, const char* label = "") {
    return T2dKeyFrame{kKeyFrameTimeDefault, 0, kKeyFrameLua, label, code};
}
inline T2dKeyFrame Comment(const char* text) {
    return T2dKeyFrame{kKeyFrameTimeDefault, 0, kKeyFrameComment, "", text};
}

// Appends the key frames and resolves the jumps, as the readers do.
inline std::shared_ptr<TKeyFramedAnimation> Timeline(const char* name, int32_t defaultTime,
                                                     std::initializer_list<T2dKeyFrame> keyFrames) {
    auto timeline = std::make_shared<TKeyFramedAnimation>(name, defaultTime);
    for (const T2dKeyFrame& k : keyFrames)
        timeline->GetKeyFrames().PushBack(k);
    // Must follow the loop: a jump may name a label that is only added after it.
    timeline->ResolveJumps();
    return timeline;
}

class ManualClock : public TClock {
public:
    int32_t GetTime() const override { return now; }
    int32_t now = 0;
};

// Stands for an animated texture: an asset with a name and timelines.
class FakeTimelineOwner : public TAsset {
public:
    explicit FakeTimelineOwner(std::string name) : name(std::move(name)) {}
    // The owner must already be held by a shared_ptr, as File creates it, because shared_from_this
    // depends on that. A second timeline of the same name replaces the first in the map.
    void Add(const std::shared_ptr<TKeyFramedAnimation>& timeline) {
        timelines[timeline->GetName().c_str()] = timeline;
        timeline->SetOwner(shared_from_this());
    }
    std::string name;
    std::map<std::string, std::shared_ptr<TKeyFramedAnimation>> timelines;
};

// Installs a directory of fake owners for the life of the object.
class TimelineDirectory {
public:
    TimelineDirectory() {
        TTimelineLookup lookup;
        // The lambda keeps a pointer to this object, so the directory must stay where it is while
        // installed. Owners added later through File are found too.
        lookup.getTexture = [this](const TString& file) -> TAssetPtr {
            auto it = files.find(file.c_str());
            return it == files.end() ? TAssetPtr() : it->second;
        };
        lookup.getTimeline = [](const TAssetPtr& texture,
                                const TString& timeline) -> std::shared_ptr<TKeyFramedAnimation> {
            // A null asset or one of another class fails the cast and yields no timeline.
            auto owner = std::dynamic_pointer_cast<FakeTimelineOwner>(texture);
            if (!owner) return {};
            auto it = owner->timelines.find(timeline.c_str());
            return it == owner->timelines.end() ? nullptr : it->second;
        };
        lookup.getName = [](const TAssetPtr& texture) {
            auto owner = std::dynamic_pointer_cast<FakeTimelineOwner>(texture);
            return owner ? TString(owner->name.c_str()) : TString();
        };
        SetTimelineLookup(std::move(lookup));
    }
    // Installs an empty lookup, not the one set before, so the lives of two directories should not
    // overlap.
    ~TimelineDirectory() { SetTimelineLookup({}); }
    std::shared_ptr<FakeTimelineOwner> File(const std::string& name) {
        // The first request for a name creates its owner; later requests return the same one with
        // the timelines already added.
        auto& slot = files[name];
        if (!slot) slot = std::make_shared<FakeTimelineOwner>(name);
        return slot;
    }
    std::map<std::string, std::shared_ptr<FakeTimelineOwner>> files;
};

} // namespace animtest
