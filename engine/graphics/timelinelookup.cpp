/*
 * Holds the process-wide set of functions through which timeline names are resolved to animated
 * textures and their timelines. The set starts out served by the animated-texture code; a caller
 * may replace it whole or in part, and readers get a reference to the one shared instance.
 */
#include "engine/graphics/timelinelookup.h"

#include "engine/graphics/animatedtexture.h"

#include <utility>

namespace ZB50 {

namespace {

// The class id is checked first because the static cast does no check of its own; an empty or
// differently typed asset gives an empty pointer.
TAnimatedTexturePtr AsAnimated(const TAssetPtr& texture) {
    return texture && texture->IsKindOf(TAnimatedTexture::GetClassId())
               ? std::static_pointer_cast<TAnimatedTexture>(texture)
               : TAnimatedTexturePtr();
}

TTimelineLookup AnimatedTextureLookup() {
    TTimelineLookup lookup;
    // Loaded at once: the switch shows the new timeline's first frame in the
    // same draw.
    lookup.getTexture = [](const TString& file) -> TAssetPtr { return TAnimatedTexture::Get(file, true); };
    lookup.getTimeline = [](const TAssetPtr& texture, const TString& timeline) -> TKeyFramedAnimationPtr {
        TAnimatedTexturePtr animated = AsAnimated(texture);
        return animated ? animated->GetAnimation(timeline) : TKeyFramedAnimationPtr();
    };
    lookup.getName = [](const TAssetPtr& texture) {
        TAnimatedTexturePtr animated = AsAnimated(texture);
        return animated ? animated->GetName() : TString();
    };
    return lookup;
}

TTimelineLookup& Installed() {
    static TTimelineLookup lookup = AnimatedTextureLookup();
    return lookup;
}

} // namespace

// Gaps are filled from fresh defaults, not from the lookup installed before, so passing an empty
// TTimelineLookup restores the animated-texture behaviour.
void SetTimelineLookup(TTimelineLookup lookup) {
    TTimelineLookup defaults = AnimatedTextureLookup();
    if (!lookup.getTexture) lookup.getTexture = std::move(defaults.getTexture);
    if (!lookup.getTimeline) lookup.getTimeline = std::move(defaults.getTimeline);
    if (!lookup.getName) lookup.getName = std::move(defaults.getName);
    Installed() = std::move(lookup);
}

const TTimelineLookup& GetTimelineLookup() {
    return Installed();
}

} // namespace ZB50
