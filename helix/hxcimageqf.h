#pragma once

// An image product over an engine image window, which it does not own.

#include "engine/graphics/image.h"
#include "helix/hxcwindowhasa.h"
#include "helix/hxiimage.h"

class hxCImageQF : public hxCWindowHasA<ZB50::TImage, hxIImage> {
public:
    explicit hxCImageQF(ZB50::TImage* image) : hxCWindowHasA(image) {}

    void zOrderChange(int32_t mode) override;
    uint32_t flagsGet() const override;
    void flagsSet(uint32_t flags) override;
    void draw() override;
    void alphaSet(float alpha) override;
    std::shared_ptr<hxITexture> textureGet() override;
    void textureSet(std::shared_ptr<hxITexture> texture, float scale) override;
};
