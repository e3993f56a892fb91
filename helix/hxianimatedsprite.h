#pragma once

// A sprite that plays the key-frame animations of an animated texture.

#include "helix/hxisprite.h"

#include <cstdint>
#include <memory>

class hxIAnimatedTexture;
class hxIClock;

class hxIAnimatedSprite : public hxISpriteBase {
public:
    virtual bool linkedInGet() = 0;
    virtual void orphan() = 0;
    // The current frame index, -1 for none.
    virtual int32_t frameGet() = 0;
    virtual std::shared_ptr<hxIAnimatedTexture> animatedTextureGet() = 0;
    virtual std::shared_ptr<hxITexture> textureGet() = 0;
    virtual hxV3d posGet() = 0;
    virtual void posSet(const hxV3d& position) = 0;
    // The sprite's animations run on that clock from now on.
    virtual void clockSet(std::shared_ptr<hxIClock> clock) = 0;
    // True while the sprite or any animated sprite below it animates.
    virtual bool animatingGet() = 0;
    virtual void animationStop() = 0;
    // Starts the animation "main".
    virtual void animationPlay() = 0;
    virtual void textureSet(std::shared_ptr<hxIAnimatedTexture> texture) = 0;
    virtual std::shared_ptr<hxIDrawSpec> drawSpecGet() = 0;
};
