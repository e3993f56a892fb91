/*
 * Draws model instances from inside the 2D sprite pass. DrawSelf leaves the 2D block if one is
 * open, enters a 3D block unless the caller already has, narrows viewport and clip when the sprite
 * has a size, draws the instances in list order and then undoes each step. Create and the
 * constructor fill the list that FindModelInstance and the drawing walk.
 */
#include "engine/core/3dsprite.h"

#include "engine/graphics/renderer.h"

namespace ZB50 {

// ---- T3dSprite ---------------------------------------------------------------------------

TClassId T3dSprite::GetClassId() {
    return MakeClassId(&T3dSprite::GetClassId);
}

std::shared_ptr<T3dSprite> T3dSprite::Create(const TModelInstanceRef& first, int32_t width, int32_t height,
                                             int32_t layer) {
    // An empty first reference is not added, so the sprite then starts without instances.
    TModelInstanceList instances;
    if (first) instances.PushBack(first);
    return std::make_shared<T3dSpriteImpl>(instances, width, height, layer);
}

// Empty references in the list are skipped. If several instances share the model name, the
// earliest in drawing order wins.
TModelInstanceRef T3dSprite::FindModelInstance(const TString& modelName) {
    const TModelInstanceList& instances = GetModelInstances();
    for (auto it = instances.Begin(), end = instances.End(); !it.Equals(end); it.Next())
        if (it.Get() && it.Get()->GetModelName() == modelName) return it.Get();
    return {};
}

// ---- T3dSpriteImpl -----------------------------------------------------------------------

TClassId T3dSpriteImpl::GetClassId() {
    return MakeClassId(&T3dSpriteImpl::GetClassId);
}

T3dSpriteImpl::T3dSpriteImpl(const TModelInstanceList& instances, int32_t width, int32_t height,
                             int32_t layer)
    : T3dSprite(layer), mWidth(width), mHeight(height) {
    mInstances.AppendAll(instances);
}

void T3dSpriteImpl::DrawSelf(const TDrawSpec& spec) {
    (void)spec;
    TRenderer* renderer = TRenderer::GetInstance();
    const bool left2d = renderer->IsIn2d();
    if (left2d) renderer->End2d();
    bool entered3d = false;
    if (!renderer->IsIn3d()) {
        // When the 3D block cannot be entered, nothing is drawn, but a 2D block closed above is
        // reopened so the caller finds the state it left.
        entered3d = renderer->Begin3d();
        if (!entered3d) {
            if (left2d) renderer->Begin2d();
            return;
        }
    }

    const TRect savedViewport = renderer->GetViewport();
    const bool clipped = renderer->HasClipRect();
    const TRect savedClip = renderer->GetClipRect();
    // One zero dimension is enough to keep the caller's viewport.
    const bool ownViewport = mWidth != 0 && mHeight != 0;
    if (ownViewport) {
        const TRect viewport(savedViewport.left, savedViewport.top, savedViewport.left + mWidth,
                             savedViewport.top + mHeight);
        renderer->SetViewport(viewport);
        // Without a clip rectangle the viewport alone bounds the drawing; an
        // intersection with "none" would be empty and stay behind as the clip.
        if (clipped) {
            TRect clip;
            clip.Intersect(savedClip, viewport);
            // The sprite's viewport may reach past the caller's. If that spans 0 to 100 and the
            // sprite is 150 wide, this second step cuts the clip back to 100.
            clip.Intersect(clip, savedViewport);
            renderer->SetClipRect(clip);
        }
    }

    DrawInstances();

    if (ownViewport) {
        renderer->SetViewport(savedViewport);
        if (clipped) renderer->SetClipRect(savedClip);
    }
    // Ends only a 3D block opened here; one the caller had open stays open. It must close before
    // 2D begins again.
    if (entered3d) renderer->End3d();
    if (left2d) renderer->Begin2d();
}

void T3dSpriteImpl::DrawInstances() {
    const TModelInstanceList& instances = mInstances;
    for (auto it = instances.Begin(), end = instances.End(); !it.Equals(end); it.Next())
        if (const TModelInstanceRef& instance = it.Get()) instance->Draw();
}

} // namespace ZB50
