#pragma once

// An animated-texture product: holds the engine animated texture (may be empty).

#include "engine/graphics/animatedtexture.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxianimatedtexture.h"

class hxCAnimatedTextureQF : public hxIBaseComponentRefWrapper<ZB50::TAnimatedTexturePtr>,
                             public hxIAnimatedTexture {
public:
    explicit hxCAnimatedTextureQF(ZB50::TAnimatedTexturePtr texture);

    void frameSet(int32_t frame) override;
    void* implGet() override;
    std::shared_ptr<ZB50::TAnimatedTexture> engineTextureGet() const override;
};
