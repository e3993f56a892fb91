#pragma once

// A sprite product. Its own engine part (layer 0) is not otherwise used: the
// object holds a separate engine sprite and every operation works on that.

#include "engine/graphics/sprite.h"
#include "helix/hxisprite.h"

class hxCSpriteQF : public ZB50::TSprite, public hxISprite {
public:
    explicit hxCSpriteQF(ZB50::TSpritePtr held);

    const char* GetClassName() const override { return "hxCSpriteQF"; }

    void draw() override;
    void drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) override;
    void* implGet() override;
    std::shared_ptr<ZB50::TSprite> engineSpriteGet() const override;
    bool linkedInGet() override;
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
    ZB50::TSpritePtr mHeld;
};
