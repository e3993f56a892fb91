#pragma once

// The framework's 3D sprite: an engine 3D sprite drawn with a fixed camera,
// light and projection that draw sets up on the renderer (and leaves there).

#include "engine/core/3dsprite.h"
#include "helix/hxi3dsprite.h"

#include <memory>

class hxC3DSpriteQF : public hxI3DSprite {
public:
    // The engine sprite (may be empty: then nothing is drawn, but the
    // renderer is still set up).
    explicit hxC3DSpriteQF(std::shared_ptr<ZB50::T3dSprite> sprite) : mSprite(std::move(sprite)) {}

    void posSet(const hxV3d& position) override;
    void draw() override;

    const std::shared_ptr<ZB50::T3dSprite>& engineSpriteGet() const { return mSprite; }

private:
    std::shared_ptr<ZB50::T3dSprite> mSprite;
};
