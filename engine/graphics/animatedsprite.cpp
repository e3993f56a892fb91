/*
 * Ties a sprite to an animated texture and to the one animation instance that picks its frames.
 * Draw drives it: it updates the instance, takes over a texture the timeline has switched to,
 * applies the frame the instance chose and then lets the base sprite draw. The chosen frame is
 * kept in the sprite's own record. Because the texture object has a single current frame and can
 * be shared, drawing, hit testing and measuring each write the sprite's frame into the texture
 * first.
 */
#include "engine/graphics/animatedsprite.h"

#include "engine/graphics/animatedtexture.h"

namespace ZB50 {

namespace {

T2dAnimationInstance* As2d(const std::shared_ptr<TAnimationInstance>& instance) {
    return dynamic_cast<T2dAnimationInstance*>(instance.get());
}

} // namespace

TAnimatedSprite::TAnimatedSprite(int32_t layer) : TSprite(layer), record(std::make_unique<TRecord>()) {}

TAnimatedSprite::~TAnimatedSprite() {
    StopAnimation();
}

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int32_t layer) {
    return std::make_shared<TAnimatedSprite>(layer);
}

TClassId TAnimatedSprite::GetClassId() {
    return MakeClassId(&TAnimatedSprite::GetClassId);
}

void TAnimatedSprite::SetTexture(const TTexturePtr& texture) {
    TSprite::SetTexture(texture);
    // Without a texture the frame number and any running instance stay as they are; only the typed
    // pointer goes, so GetFrameCount falls back to 1.
    if (!texture) {
        record->animatedTexture.reset();
        return;
    }
    record->animatedTexture = texture->IsKindOf(TAnimatedTexture::GetClassId())
                                  ? std::static_pointer_cast<TAnimatedTexture>(texture)
                                  : std::shared_ptr<TAnimatedTexture>();
    // Goes through SetFrame, so a running instance is moved to frame 0 as well; callers that want
    // another frame must set it afterwards.
    SetFrame(0);
}

void TAnimatedSprite::SetFrame(int32_t frame) {
    if (frame < -1) return;
    record->frame = frame;
    // The number is already stored, so frame 7 on a 4-frame texture is what GetFrame returns,
    // while the texture and the instance keep their earlier frame.
    if (!record->animatedTexture || frame >= record->animatedTexture->GetFrameCount()) return;
    record->animatedTexture->SetFrame(frame);
    if (T2dAnimationInstance* instance = As2d(record->instance)) instance->SetTextureFrame(frame);
}

int32_t TAnimatedSprite::GetFrameCount() {
    return record->animatedTexture ? record->animatedTexture->GetFrameCount() : 1;
}

void TAnimatedSprite::SetClock(const std::shared_ptr<TClock>& clock) {
    // Kept even with no instance, because StartAnimation hands this clock to the next one it
    // creates.
    record->clock = clock;
    if (record->instance) record->instance->SetClock(clock);
}

void TAnimatedSprite::PlayAnimation(const TString& timeline) {
    if (!record->animatedTexture) return;
    StartAnimation(record->animatedTexture->GetAnimation(timeline));
}

void TAnimatedSprite::StartAnimation(const std::shared_ptr<TAnimation>& animation) {
    if (!animation) {
        StopAnimation();
        return;
    }
    record->instance = T2dAnimationInstance::Create(animation, record->clock);
}

void TAnimatedSprite::StopAnimation() {
    if (!record->instance) return;
    record->instance->Stop();
    record->instance.reset();
}

// Depth counts the levels still to search: 0 asks this sprite alone, 1 adds its direct children,
// and a negative value never reaches 0, so it searches all the way down. A child of another class
// is skipped together with everything below it.
bool TAnimatedSprite::IsAnimating(int32_t depth) {
    if (T2dAnimationInstance* instance = As2d(record->instance); instance != nullptr && instance->IsRunning())
        return true;
    if (depth == 0) return false;
    auto it = GetChildren().Begin();
    auto end = GetChildren().End();
    if (!it || !end) return false;
    for (; !it.Equals(end); it.Next()) {
        const TSpritePtr& child = it.Get();
        if (child->IsKindOf(GetClassId()) &&
            static_cast<TAnimatedSprite*>(child.get())->IsAnimating(depth - 1))
            return true;
    }
    return false;
}

void TAnimatedSprite::Draw(const TDrawSpec& parentSpec, int32_t depth) {
    // The instance may run Lua that drops the last other reference to us.
    TSpritePtr self = weak_from_this().lock();
    // The local pointer keeps the instance alive through Update even if a script it runs stops or
    // replaces the sprite's animation.
    if (std::shared_ptr<TAnimationInstance> instance = record->instance) {
        instance->Update();
        if (T2dAnimationInstance* instance2d = As2d(instance)) {
            // Read before the texture changes: taking a texture selects its
            // frame 0, which must not replace the frame the new timeline chose.
            const int32_t frame = instance2d->GetCurrentFrame();
            TAssetPtr pending = instance2d->TakePendingTexture();
            if (pending && pending->IsKindOf(TTexture::GetClassId()))
                SetTexture(std::static_pointer_cast<TTexture>(pending));
            SetFrame(frame);
        }
    }
    if (record->animatedTexture) record->animatedTexture->SetFrame(record->frame);
    TSprite::Draw(parentSpec, depth);
}

bool TAnimatedSprite::HitTest(const TPoint& point, const TDrawSpec& parentSpec, int32_t alphaThreshold,
                              int32_t depth) {
    if (record->animatedTexture) record->animatedTexture->SetFrame(record->frame);
    return TSprite::HitTest(point, parentSpec, alphaThreshold, depth);
}

TRect TAnimatedSprite::GetRect(const TDrawSpec& parentSpec, int32_t depth) {
    if (record->animatedTexture) record->animatedTexture->SetFrame(record->frame);
    return TSprite::GetRect(parentSpec, depth);
}

bool TAnimatedSprite::GetTextureCorners(const TDrawSpec& combined, TVec2 corners[4]) {
    const std::shared_ptr<TAnimatedTexture>& animated = record->animatedTexture;
    if (!animated) return TSprite::GetTextureCorners(combined, corners);
    // The frame is placed as the animated texture draws it: at its anchor
    // unless the draw spec has one, and through its own transform first, before
    // the sprite's placement.
    TDrawSpec spec = combined;
    const int32_t current = animated->GetCurrentFrameIndex();
    // An origin given by the caller wins; otherwise the frame's registration point is used, as in
    // the texture's own Draw, so the corners match the picture.
    if ((spec.flags & kDrawOrigin) == 0) {
        spec.flags |= kDrawOrigin;
        const TPoint origin = animated->GetFrameOrigin(current);
        spec.origin = TVec2(static_cast<float>(origin.x), static_cast<float>(origin.y));
    }
    const TAnimatedTextureData& data = animated->GetData();
    if (current >= 0 && static_cast<size_t>(current) < data.frames.size() &&
        data.frames[static_cast<size_t>(current)].HasTransform())
        spec.matrix = Multiply(data.frames[static_cast<size_t>(current)].GetTransformMatrix(), spec.matrix);
    animated->GetQuadCorners(spec, corners);
    return true;
}

} // namespace ZB50
