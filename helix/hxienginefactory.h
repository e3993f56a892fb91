#pragma once

// Where game code gets its engine objects: each product is a new wrapper
// over a newly made or newly loaded engine object, handed out as a shared
// pointer to its interface. Window products are detached: the caller adopts
// them (or pushes a modal one).

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

class hxI3DSprite;
class hxIAnimatedSprite;
class hxIAnimatedTexture;
class hxIFile;
class hxIFxSprite;
class hxIImage;
class hxIModalWindow;
class hxIModel;
class hxIModelInstance;
class hxIPrefsDB;
class hxISprite;
class hxIText;
class hxITexture;
class hxIWindow;

// A text to create. The pointers are borrowed for the duration of the call.
struct hxTextDesc {
    const hxStr* label = nullptr; // may carry rich-text markup
    int32_t width = 0;
    int32_t height = 0;
    int32_t flags = 0;          // layout flags of the engine text
    const char* font = nullptr; // vector font file name
    int32_t size = 0;
    const hxCColour* colour = nullptr; // null: the engine's default colour
};

class hxIEngineFactory {
public:
    virtual std::shared_ptr<hxIText> textCreate(const hxTextDesc& desc) = 0;
    // The three numbers go to the engine's 3D sprite unchanged.
    virtual std::shared_ptr<hxI3DSprite> sprite3DCreate(std::shared_ptr<hxIModelInstance> instance,
                                                        int32_t width, int32_t height, int32_t layer) = 0;
    virtual std::shared_ptr<hxIModelInstance> modelInstanceCreate(std::shared_ptr<hxIModel> model) = 0;
    // The second value goes to the engine's model getter unchanged.
    virtual std::shared_ptr<hxIModel> modelCreate(hxStr name, bool loadNow) = 0;
    virtual std::shared_ptr<hxIPrefsDB> prefsDBCreate() = 0;
    virtual std::shared_ptr<hxIImage> imageCreate() = 0;
    // A file not yet opened.
    virtual std::shared_ptr<hxIFile> fileCreate() = 0;
    virtual std::shared_ptr<hxIModalWindow> modalWindowCreate() = 0;
    // A view of a new plain engine window.
    virtual std::shared_ptr<hxIWindow> windowCreate() = 0;
    virtual std::shared_ptr<hxIFxSprite> fxSpriteCreate(hxStr scriptName, int32_t layer,
                                                        const hxPoint& position) = 0;
    virtual std::shared_ptr<hxIAnimatedSprite> animatedSpriteCreate(int32_t layer) = 0;
    // A sprite on a blank 2 by 2 texture, a carrier of child sprites.
    virtual std::shared_ptr<hxISprite> spriteCreate() = 0;
    virtual std::shared_ptr<hxISprite> spriteFromTextureCreate(std::shared_ptr<hxITexture> texture,
                                                               int32_t layer) = 0;
    virtual std::shared_ptr<hxIAnimatedTexture> animatedTextureCreate(hxStr name) = 0;
    // A blank texture.
    virtual std::shared_ptr<hxITexture> textureCreate(int32_t width, int32_t height) = 0;
    // The texture of that asset name (options after "?" allowed).
    virtual std::shared_ptr<hxITexture> textureLoad(hxStr name) = 0;
    virtual ~hxIEngineFactory() = default;
};
