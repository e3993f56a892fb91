#pragma once

// An image window as game code sees it, over an engine image window that the
// factory made or that was found in a window tree. The wrapper does not own
// the window.

#include "engine/graphics/image.h"
#include "helix/hxcwindowbaseqf.h"
#include "helix/hxiimage.h"

class hxCImageQF : public hxCWindowBaseQF<hxIImage, ZB50::TImage> {
public:
    // Null: a wrapper over nothing.
    explicit hxCImageQF(ZB50::TImage* image);

    void zOrderChange(int32_t mode) override;
    uint32_t flagsGet() const override;
    void flagsSet(uint32_t flags) override;
    void draw() override;
    void alphaSet(float alpha) override;
    std::shared_ptr<hxITexture> textureGet() override;
    void textureSet(std::shared_ptr<hxITexture> texture, float scale) override;
};
