#pragma once

// Textures and animated textures as game code sees them, each holding a use
// of its engine texture. A wrapper over no texture answers 0, empty or false.

#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/texture.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxitexture.h"

class hxCTextureQF : public hxIBaseComponentRefWrapper<ZB50::TTexturePtr>, public hxITexture {
public:
    // The texture of that asset name (empty when no image is found).
    explicit hxCTextureQF(const hxStr& name);
    // Shares the engine texture (may be empty).
    explicit hxCTextureQF(ZB50::TTexturePtr texture);

    int32_t heightGet() override;
    int32_t widthGet() override;
    hxStr nameGet() override;
    void* implGet() override;
    void unlockTex() override;
    // The pitch is in pixels.
    bool lockTex(uint32_t** pixels, uint32_t* pitch) override;
    void createFromABGRData(const uint8_t* data) override;
    std::shared_ptr<ZB50::TTexture> engineTextureGet() const override;
};

class hxCAnimatedTextureQF : public hxIBaseComponentRefWrapper<std::shared_ptr<ZB50::TAnimatedTexture>>,
                             public hxIAnimatedTexture {
public:
    explicit hxCAnimatedTextureQF(std::shared_ptr<ZB50::TAnimatedTexture> texture);

    void frameSet(int32_t frame) override;
    void* implGet() override;
    std::shared_ptr<ZB50::TAnimatedTexture> engineTextureGet() const override;
};
