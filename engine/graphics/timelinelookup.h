#pragma once

// How a playing 2D animation reaches the animated textures that hold
// timelines: a timeline switch names a timeline of the current texture or
// "file<timeline>" of another file, and Lua key frames see the timeline's
// full name. The animated-texture code serves these by default; tests
// install their own directory of textures and timelines.

#include "engine/platform/asset.h"
#include "engine/platform/tstring.h"

#include <functional>
#include <memory>

namespace ZB50 {

class TKeyFramedAnimation;

struct TTimelineLookup {
    // The animated texture of a file name, empty when there is none.
    std::function<TAssetPtr(const TString& file)> getTexture;
    // A timeline of an animated texture, empty when it has none of the name.
    std::function<std::shared_ptr<TKeyFramedAnimation>(const TAssetPtr& texture, const TString& timeline)>
        getTimeline;
    // The texture's asset name.
    std::function<TString(const TAssetPtr& texture)> getName;
};

// Empty members fall back to the animated-texture code.
void SetTimelineLookup(TTimelineLookup lookup);
const TTimelineLookup& GetTimelineLookup();

} // namespace ZB50
