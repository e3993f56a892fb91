/*
 * Shows the name of an inventory item over its icon, with a background stretched to the width of
 * the text. The constructor makes one window and keeps it hidden; show() fills and places it,
 * hide() clears its visible flag, and draw() paints background and text while that flag is set.
 * The flag in the window is the sole record of whether the rollover is up.
 */
#include "game/scene/guirollover.h"

#include "engine/ui/window.h"
#include "game/scene/guiinventory.h"
#include "game/scene/inventoryobject.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxidrawspec.h"
#include "helix/hxienginefactory.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxitext.h"
#include "helix/hxiwindowmanager.h"

#include <cmath>

namespace {

constexpr float kDepth = 1.0f;

} // namespace

hxCGUIRollover::hxCGUIRollover() {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return;
    background = factory->spriteFromTextureCreate(factory->textureLoad(kBackgroundTexture), 0);
    window = factory->windowCreate();
    if (!window) return;
    window->posSet(0, 0);
    window->sizeSet(kWindowWidth, kWindowHeight);
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->scriptFileRun(window, kLayoutScript);
    // Hidden after the layout script has run, so the window stays out of sight until show().
    hide();
}

hxCGUIRollover::~hxCGUIRollover() {
    hxIWindowManager* windows = hxWindowManagerGet();
    if (window && windows != nullptr) windows->windowDestroy(window);
}

bool hxCGUIRollover::visibleGet() const {
    return window && (window->flagsGet() & ZB50::kWindowVisible) != 0;
}

void hxCGUIRollover::hide() {
    if (window) window->flagsSet(window->flagsGet() & ~ZB50::kWindowVisible);
}

void hxCGUIRollover::show(const hxCGUIInventorySlot& slot) {
    if (!window || slot.object == nullptr) return;
    std::shared_ptr<hxCWindowQF> child = window->childGet(kTextWindowName);
    std::shared_ptr<hxIText> text = child ? child->hxTextFromWindow() : nullptr;
    if (!text) return;
    const hxStr name = slot.object->displayNameGet();
    // Compared before textSet(), which would make the two equal.
    const bool changed = !(text->textGet() == name);
    text->textSet(name);
    const bool wasHidden = !visibleGet();
    if (wasHidden) window->flagsSet(window->flagsGet() | ZB50::kWindowVisible);
    // Measuring and placing are needed just when the window appears or the name changes; a repeat
    // of the same name ends here.
    if (!wasHidden && !changed) return;
    const hxRect bounds = text->renderedTextBoundsGet();
    const int32_t width = bounds.right - bounds.left;
    const float x = slot.iconSprite ? slot.iconSprite->posGet().x : 0.0f;
    // The window moves left by half the text: with the icon at x 300 and a text 90 wide it goes to
    // 255. A slot without an icon counts as x 0.
    window->posSet(static_cast<int32_t>(x) - width / 2, kTextY);
    if (!background) return;
    background->posSet(hxV3d(x, kBackgroundY, kDepth));
    // Only the width is scaled: a text 90 wide gives 90 / 180 = 0.5.
    if (std::shared_ptr<hxIDrawSpec> spec = background->drawSpecGet())
        spec->scaleSet(static_cast<float>(width) / kBackgroundWidth, 1.0f);
}

void hxCGUIRollover::draw() {
    if (!visibleGet()) return;
    if (background) {
        hxIRenderer* renderer = hxRendererGet();
        // end2d() is called only if this call opened the 2D section, so a failed begin2d() is not
        // closed here.
        const bool began = renderer != nullptr && renderer->begin2d();
        background->draw();
        if (began) renderer->end2d();
    }
    // The text comes after the background, so it lies on top.
    window->draw();
}
