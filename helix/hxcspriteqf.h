#pragma once

// A plain sprite as game code sees it. The class is an engine sprite by
// kind, but its own sprite part is never drawn: every operation works on a
// separate engine sprite that it holds, which a parent's child list may
// share. Over no engine sprite it answers empty, 0 or false.

#include "engine/graphics/sprite.h"
#include "helix/hxisprite.h"

class hxCSpriteQF : public ZB50::TSprite, public hxISprite {
public:
    // Holds a new engine sprite of the layer with the texture (may be empty).
    hxCSpriteQF(int32_t layer, const ZB50::TTexturePtr& texture);
    // Holds the engine sprite given (may be empty).
    explicit hxCSpriteQF(ZB50::TSpritePtr sprite);

    static ZB50::TClassId GetClassId();
    const char* GetClassName() const override { return "hxCSpriteQF"; }
    bool IsKindOf(ZB50::TClassId id) const override { return id == GetClassId() || TSprite::IsKindOf(id); }
    bool InheritsFrom(ZB50::TClassId id) const override { return IsKindOf(id); }

    // hxISpriteBase.
    void draw() override;
    void drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) override;
    void* implGet() override;
    std::shared_ptr<ZB50::TSprite> engineSpriteGet() const override;

    // hxISprite.
    bool linkedInGet() override;
    // Without a parent, the bounds under the identity draw spec.
    hxRect rectGet() override;
    void sameLocationAndOrientationSet(const std::shared_ptr<hxISprite>& other) override;
    void layerSet(int8_t layer) override;
    std::shared_ptr<hxIDrawSpec> drawSpecGet() override;
    bool hitTest(const hxPoint& point, int32_t alphaThreshold) override;
    bool hitTestWithSpec(const hxPoint& point, std::shared_ptr<hxIDrawSpec> spec,
                         int32_t alphaThreshold) override;
    hxV3d posGet() override;
    void posSet(const hxV3d& position) override;
    void rotateBy(float angle) override;
    void rotateSet(float angle) override;
    void textureSet(const std::shared_ptr<hxITexture>& texture) override;
    std::shared_ptr<hxITexture> textureGet() override;
    bool visibleGet() override;
    void visibleSet(bool visible) override;
    void childAdd(std::shared_ptr<hxISpriteBase> child) override;
    void childRemove(std::shared_ptr<hxISpriteBase> child) override;
    void childrenRemove() override;
    void orphan() override;

private:
    ZB50::TSpritePtr mSprite;
};

// Shared by every sprite wrapper: the translation row as a position, and the
// operations that only need the engine sprite.
namespace hxSpriteOps {
hxV3d posGet(const ZB50::TSprite* sprite);
void posSet(ZB50::TSprite* sprite, const hxV3d& position);
void draw(ZB50::TSprite* sprite);
void drawWithSpec(ZB50::TSprite* sprite, const std::shared_ptr<hxIDrawSpec>& spec);
void orphan(ZB50::TSprite* sprite);
} // namespace hxSpriteOps
