/*
 * Makes engine objects and hands each out behind a shared pointer to its interface. Windows go
 * through one template whose deleter also disposes of the engine window if nobody has claimed it;
 * the other products simply drop their wrapper. Inputs that arrive as interfaces are turned back
 * into engine references, and a null one becomes an empty reference.
 */
#include "helix/hxcquintfoldenginefactory.h"

#include "engine/graphics/image.h"
#include "engine/graphics/texture.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/prefsdb.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "helix/hxc3dspriteqf.h"
#include "helix/hxcanimatedspriteqf.h"
#include "helix/hxcfileqf.h"
#include "helix/hxcfxspriteqf.h"
#include "helix/hxcimageqf.h"
#include "helix/hxcmodalwindowqf.h"
#include "helix/hxcmodelqf.h"
#include "helix/hxcprefsdbqf.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxctextqf.h"
#include "helix/hxctextureqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"

#include <new>

using namespace ZB50;

namespace {

// The size of the blank texture under a carrier sprite.
constexpr int32_t kCarrierTextureSide = 2;

// Compares addresses only, from level 0 up to the depth less one; an empty stack gives false.
bool OnModalStack(const TWindowManager& manager, const TWindow* window) {
    for (std::size_t level = 0; level < manager.GetModalDepth(); ++level)
        if (manager.GetModalAt(level) == window) return true;
    return false;
}

// Queues a window that nobody took for destruction.
void DisposeIfUnclaimed(TWindow* window, const std::weak_ptr<const void>& alive) {
    // The token must be tested before the window is touched, since an expired one means the
    // pointer may lead to freed memory. A window with a parent belongs to that parent and is left
    // alone.
    if (alive.expired() || window->GetParent() != nullptr) return;
    TWindowManager* manager = TWindowManager::GetInstance();
    // With no manager there is no queue to put the window on, so it is deleted at once.
    if (manager == nullptr) {
        delete window;
        return;
    }
    // These windows have no parent yet are still in use or already on their way out: the root, one
    // waiting for destruction, which must not be queued twice, and one on the modal stack.
    if (window == manager->GetRootWindow() || manager->IsPendingDestroy(window) ||
        OnModalStack(*manager, window))
        return;
    manager->SafeDestroyWindow(window);
}

// The product of a detached window; null (and no window) when the wrapper
// cannot be made.
template <class Wrapper, class Window> std::shared_ptr<Wrapper> WindowProduct(Window* window) {
    // The nothrow form gives null when memory runs out, so the window can be deleted here and not
    // lost.
    Wrapper* wrapper = new (std::nothrow) Wrapper(window);
    if (wrapper == nullptr) {
        delete window;
        return nullptr;
    }
    // A weak token does not keep the window alive; it only tells the deleter later whether the
    // window still exists.
    std::weak_ptr<const void> alive = window->GetAliveToken();
    // The wrapper is deleted first, while the window it points to can still be there, and only
    // then is the window considered. If the window was adopted in the meantime, just the wrapper
    // goes.
    return std::shared_ptr<Wrapper>(wrapper, [window, alive](Wrapper* product) {
        delete product;
        DisposeIfUnclaimed(window, alive);
    });
}

} // namespace

hxIEngineFactory* hxEngineFactoryGet() {
    static hxCQuintfoldEngineFactory factory;
    return &factory;
}

std::shared_ptr<hxIText> hxCQuintfoldEngineFactory::textCreate(const hxTextDesc& desc) {
    auto* text = new TText();
    // Colour, label and font are optional pointers in the description: a null colour takes the
    // default one, a null label or font an empty string.
    const TColor colour =
        desc.colour != nullptr ? static_cast<const TColor&>(*desc.colour) : kTextDefaultColour;
    text->SetupText(desc.label != nullptr ? *desc.label : hxStr(), desc.width, desc.height, desc.flags,
                    desc.font != nullptr ? TString(desc.font) : TString(), desc.size, colour);
    return WindowProduct<hxCTextQF>(text);
}

std::shared_ptr<hxI3DSprite>
hxCQuintfoldEngineFactory::sprite3DCreate(std::shared_ptr<hxIModelInstance> instance, int32_t width,
                                          int32_t height, int32_t layer) {
    // The cast gives null both for a null instance and for one of another implementation, so
    // either way the sprite is created with an empty reference.
    auto* wrapper = dynamic_cast<hxCModelInstanceQF*>(instance.get());
    const TModelInstanceRef first = wrapper != nullptr ? wrapper->engineInstanceGet() : TModelInstanceRef();
    return std::make_shared<hxC3DSpriteQF>(T3dSprite::Create(first, width, height, layer));
}

std::shared_ptr<hxIModelInstance>
hxCQuintfoldEngineFactory::modelInstanceCreate(std::shared_ptr<hxIModel> model) {
    // As with the sprite's instance, a null or foreign model leads to an instance made over an
    // empty reference.
    auto* wrapper = dynamic_cast<hxCModelQF*>(model.get());
    const TModelRef engineModel = wrapper != nullptr ? wrapper->engineModelGet() : TModelRef();
    return std::make_shared<hxCModelInstanceQF>(TModelInstance::Create(engineModel));
}

std::shared_ptr<hxIModel> hxCQuintfoldEngineFactory::modelCreate(hxStr name, bool loadNow) {
    return std::make_shared<hxCModelQF>(TModel::Get(name, loadNow));
}

std::shared_ptr<hxIPrefsDB> hxCQuintfoldEngineFactory::prefsDBCreate() {
    auto* database = new TPrefsDB(true);
    // From here the wrapper owns the database and deletes it in its destructor. Only when no
    // wrapper could be made does the delete below apply.
    auto* product = new (std::nothrow) hxCPrefsDBQF(database);
    if (product == nullptr) {
        delete database;
        return nullptr;
    }
    return std::shared_ptr<hxIPrefsDB>(product);
}

std::shared_ptr<hxIImage> hxCQuintfoldEngineFactory::imageCreate() {
    return WindowProduct<hxCImageQF>(new TImage(true));
}

std::shared_ptr<hxIFile> hxCQuintfoldEngineFactory::fileCreate() {
    // If the allocation fails, the result is an empty shared pointer, which the caller can test
    // for.
    return std::shared_ptr<hxIFile>(new (std::nothrow) hxCFileQF());
}

std::shared_ptr<hxIModalWindow> hxCQuintfoldEngineFactory::modalWindowCreate() {
    return WindowProduct<hxCModalWindowQF>(new TModalWindow());
}

std::shared_ptr<hxIWindow> hxCQuintfoldEngineFactory::windowCreate() {
    return WindowProduct<hxCWindowQF>(new TWindow());
}

std::shared_ptr<hxIFxSprite> hxCQuintfoldEngineFactory::fxSpriteCreate(hxStr scriptName, int32_t layer,
                                                                        const hxPoint& position) {
    return hxFxSpriteCreate(layer, scriptName, position);
}

std::shared_ptr<hxIAnimatedSprite> hxCQuintfoldEngineFactory::animatedSpriteCreate(int32_t layer) {
    return std::shared_ptr<hxIAnimatedSprite>(new (std::nothrow)
                                                  hxCAnimatedSpriteQF(TAnimatedSprite::Create(layer)));
}

std::shared_ptr<hxISprite> hxCQuintfoldEngineFactory::spriteCreate() {
    // The sprite goes on layer 0 over a new 2 by 2 blank texture. Should the texture wrapper fail
    // to be made, the null is passed on and the sprite is created without a texture.
    return spriteFromTextureCreate(textureCreate(kCarrierTextureSide, kCarrierTextureSide), 0);
}

std::shared_ptr<hxISprite>
hxCQuintfoldEngineFactory::spriteFromTextureCreate(std::shared_ptr<hxITexture> texture, int32_t layer) {
    // An empty texture stands for none.
    TTexturePtr engineTexture = texture ? texture->engineTextureGet() : TTexturePtr();
    return std::make_shared<hxCSpriteQF>(TSprite::Create(layer, engineTexture));
}

std::shared_ptr<hxIAnimatedTexture> hxCQuintfoldEngineFactory::animatedTextureCreate(hxStr name) {
    return std::shared_ptr<hxIAnimatedTexture>(new (std::nothrow)
                                                   hxCAnimatedTextureQF(TAnimatedTexture::Get(name, false)));
}

std::shared_ptr<hxITexture> hxCQuintfoldEngineFactory::textureCreate(int32_t width, int32_t height) {
    return std::shared_ptr<hxITexture>(new (std::nothrow)
                                           hxCTextureQF(TTexture::Create(width, height, true, kBlankPlain)));
}

std::shared_ptr<hxITexture> hxCQuintfoldEngineFactory::textureLoad(hxStr name) {
    return std::shared_ptr<hxITexture>(new (std::nothrow) hxCTextureQF(TTexture::Get(name)));
}
