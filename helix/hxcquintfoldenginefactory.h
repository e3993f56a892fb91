#pragma once

// The engine factory: each product is a new wrapper over a newly made or
// loaded engine object. Stateless.
//
// Window products are detached engine windows that the caller adopts or
// pushes; one that is still unclaimed (no parent, not on the modal stack,
// not queued for destruction) when its product's last pointer goes is
// queued for destruction, so an unused window does not live forever.

#include "helix/hxienginefactory.h"

class hxCQuintfoldEngineFactory : public hxIEngineFactory {
public:
    std::shared_ptr<hxIText> textCreate(const hxTextDesc& desc) override;
    std::shared_ptr<hxI3DSprite> sprite3DCreate(std::shared_ptr<hxIModelInstance> instance, int32_t width,
                                                int32_t height, int32_t layer) override;
    std::shared_ptr<hxIModelInstance> modelInstanceCreate(std::shared_ptr<hxIModel> model) override;
    std::shared_ptr<hxIModel> modelCreate(hxStr name, bool loadNow) override;
    std::shared_ptr<hxIPrefsDB> prefsDBCreate() override;
    std::shared_ptr<hxIImage> imageCreate() override;
    std::shared_ptr<hxIFile> fileCreate() override;
    std::shared_ptr<hxIModalWindow> modalWindowCreate() override;
    std::shared_ptr<hxIWindow> windowCreate() override;
    std::shared_ptr<hxIFxSprite> fxSpriteCreate(hxStr scriptName, int32_t layer,
                                                const hxPoint& position) override;
    std::shared_ptr<hxIAnimatedSprite> animatedSpriteCreate(int32_t layer) override;
    std::shared_ptr<hxISprite> spriteCreate() override;
    std::shared_ptr<hxISprite> spriteFromTextureCreate(std::shared_ptr<hxITexture> texture,
                                                       int32_t layer) override;
    std::shared_ptr<hxIAnimatedTexture> animatedTextureCreate(hxStr name) override;
    std::shared_ptr<hxITexture> textureCreate(int32_t width, int32_t height) override;
    std::shared_ptr<hxITexture> textureLoad(hxStr name) override;
};
