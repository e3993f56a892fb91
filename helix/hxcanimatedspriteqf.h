#pragma once

// An animated sprite as game code sees it, holding a use of its engine
// sprite. Over no engine sprite it answers empty, 0 or false.

#include "engine/graphics/animatedsprite.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxianimatedsprite.h"

class hxCAnimatedSpriteQF : public hxIBaseComponentRefWrapper<std::shared_ptr<ZB50::TAnimatedSprite>>,
                            public hxIAnimatedSprite {
public:
    explicit hxCAnimatedSpriteQF(std::shared_ptr<ZB50::TAnimatedSprite> sprite);

    // hxISpriteBase.
    void draw() override;
    void drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) override;
    void* implGet() override;
    std::shared_ptr<ZB50::TSprite> engineSpriteGet() const override;

    // hxIAnimatedSprite.
    bool linkedInGet() override;
    void orphan() override;
    int32_t frameGet() override;
    std::shared_ptr<hxIAnimatedTexture> animatedTextureGet() override;
    std::shared_ptr<hxITexture> textureGet() override;
    hxV3d posGet() override;
    void posSet(const hxV3d& position) override;
    // An empty clock puts the sprite on the engine time.
    void clockSet(std::shared_ptr<hxIClock> clock) override;
    bool animatingGet() override;
    void animationStop() override;
    void animationPlay() override;
    void textureSet(std::shared_ptr<hxIAnimatedTexture> texture) override;
    std::shared_ptr<hxIDrawSpec> drawSpecGet() override;

private:
    ZB50::TAnimatedSprite* Sprite() const { return heldGet().get(); }
};
