#pragma once

// A texture product: holds the engine texture by shared pointer (may be
// empty: a name that could not be found). An empty texture answers size 0.

#include "engine/graphics/texture.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxitexture.h"

class hxCTextureQF : public hxIBaseComponentRefWrapper<ZB50::TTexturePtr>, public hxITexture {
public:
    explicit hxCTextureQF(ZB50::TTexturePtr texture);

    int32_t heightGet() override;
    int32_t widthGet() override;
    hxStr nameGet() override;
    void* implGet() override;
    void unlockTex() override;
    bool lockTex(uint32_t** pixels, uint32_t* pitch) override;
    void createFromABGRData(const uint8_t* data) override;
    std::shared_ptr<ZB50::TTexture> engineTextureGet() const override;
};
