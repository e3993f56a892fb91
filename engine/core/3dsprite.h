#pragma once

// 3D sprites: sprites that, where an ordinary sprite draws its texture, leave
// the frame's 2D block, draw their model instances in a 3D block (inside a
// viewport of their own size when they have one) and come back. The view,
// projection and lights are whatever the caller set on the renderer; each
// instance brings its own world transform, so the sprite's 2D placement does
// not move the models. Main thread only, inside the frame's draw pass.

#include "engine/core/camera.h"
#include "engine/core/modelinstance.h"
#include "engine/graphics/sprite.h"
#include "engine/platform/qflist.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

class T3dSprite : public TSprite {
public:
    using TModelInstanceList = TQfLinkList<TModelInstanceRef>;

    // A T3dSpriteImpl holding the first instance when there is one; width and
    // height (both not 0) give it a viewport of its own.
    static std::shared_ptr<T3dSprite> Create(const TModelInstanceRef& first, int32_t width, int32_t height,
                                             int32_t layer);
    static TClassId GetClassId();

    const char* GetClassName() const override { return "T3dSprite"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || TSprite::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }
    // A 3D sprite has no texture: the given one is dropped.
    void SetTexture(const TTexturePtr& texture) override { (void)texture; }

    // Kept for callers; drawing does not read it.
    virtual void SetCamera(const std::shared_ptr<TCamera>& camera) = 0;
    virtual std::shared_ptr<TCamera> GetCamera() const = 0;
    // In drawing order, for the caller to read and change between draws.
    virtual TModelInstanceList& GetModelInstances() = 0;
    // The first instance whose model has the name; empty when none has.
    TModelInstanceRef FindModelInstance(const TString& modelName);

protected:
    explicit T3dSprite(int32_t layer) : TSprite(layer) {}
};

class T3dSpriteImpl : public T3dSprite {
public:
    T3dSpriteImpl(const TModelInstanceList& instances, int32_t width, int32_t height, int32_t layer);

    static TClassId GetClassId();

    const char* GetClassName() const override { return "T3dSpriteImpl"; }
    bool IsKindOf(TClassId id) const override { return id == GetClassId() || T3dSprite::IsKindOf(id); }
    bool InheritsFrom(TClassId id) const override { return IsKindOf(id); }

    // The 3D draw in place of the texture; the composed 2D spec is not used.
    void DrawSelf(const TDrawSpec& spec) override;

    void SetCamera(const std::shared_ptr<TCamera>& camera) override { mCamera = camera; }
    std::shared_ptr<TCamera> GetCamera() const override { return mCamera; }
    TModelInstanceList& GetModelInstances() override { return mInstances; }

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }

private:
    void DrawInstances();

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    TModelInstanceList mInstances;
    std::shared_ptr<TCamera> mCamera;
};

} // namespace ZB50
