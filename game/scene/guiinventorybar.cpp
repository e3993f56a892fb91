/*
 * Slides the inventory panel up while the pointer is on it and down again when it leaves, and
 * merges two items that combine. The constructor places the panels and builds the keyframes of the
 * slide from the panel's height. update(), called once a frame, compares the hit test with the
 * open state, starts or reverses a slide and moves the whole layer, to which the panel belongs.
 * While an item is held the open state stays as it is. The slide runs on the game timer's clock,
 * so without a Timer window nothing moves.
 */
#include "game/scene/guiinventorybar.h"

#include "game/scene/guiinventory.h"
#include "game/scene/inventoryobject.h"
#include "game/timer.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxisprite.h"
#include "helix/hxitexture.h"

namespace {

constexpr int32_t kAlphaThreshold = 1;
constexpr float kDepth = 1.0f;

struct TPanel {
    std::shared_ptr<hxISprite> sprite;
    float width = 0.0f;
    float height = 0.0f;
};

// Without a factory the result is empty. Without the picture the size stays 0, but a sprite is
// still requested from the null texture.
TPanel PanelMake(const char* texture) {
    TPanel panel;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return panel;
    std::shared_ptr<hxITexture> picture = factory->textureLoad(texture);
    if (picture) {
        panel.width = static_cast<float>(picture->widthGet());
        panel.height = static_cast<float>(picture->heightGet());
    }
    panel.sprite = factory->spriteFromTextureCreate(picture, 0);
    return panel;
}

} // namespace

hxCGUIInventoryBar::hxCGUIInventoryBar(std::shared_ptr<hxISprite> layer_, hxIGUIInventoryOwner* gui_)
    : layer(std::move(layer_)), gui(gui_) {
    const TPanel inventory = PanelMake(kInventoryPanelTexture);
    invPanel = inventory.sprite;
    if (invPanel) {
        invPanel->posSet(
            hxV3d(inventory.width * 0.5f + kPanelLeft, kScreenBottom - inventory.height * 0.5f, kDepth));
        if (layer) layer->childAdd(invPanel);
    }
    const TPanel plain = PanelMake(kPlainPanelTexture);
    plainPanel = plain.sprite;
    // Takes its height from the inventory panel, not its own, so both panels share one centre
    // line. It is not made a child of the layer.
    if (plainPanel)
        plainPanel->posSet(
            hxV3d(plain.width * 0.5f + kPanelLeft, kScreenBottom - inventory.height * 0.5f, kDepth));
    slideKeys = {{0, 0.0f}, {kSlideMs, inventory.height * 0.5f - kLoweredMargin}};
    // Starts lowered, at the same sample where update() settles a closing slide.
    if (layer) layer->posSet(hxV3d(0.0f, KeyframeTableSample(slideKeys, kSlideMs - 1), kDepth));
}

hxCGUIInventoryBar::~hxCGUIInventoryBar() = default;

bool hxCGUIInventoryBar::pointerOnPanel() {
    return invPanel && layer && invPanel->hitTestWithSpec(pointer, layer->drawSpecGet(), kAlphaThreshold);
}

void hxCGUIInventoryBar::update() {
    CTimer* timer = FindTimerWindow();
    if (timer == nullptr || !layer) return;
    const uint32_t now = timer->elapsed;
    hxCGUIInventory* inventory = hxCGUIInventory::guiInventoryGet();
    if (inventory == nullptr || inventory->heldSlotGet() == nullptr) {
        const bool over = pointerOnPanel();
        if (over != open) {
            open = over;
            // A slide under way turns back from where it stands.
            slideStart = sliding ? 2 * now - slideStart - kSlideMs : now;
            sliding = true;
        }
    }
    if (!sliding) return;
    uint32_t t = now - slideStart;
    if (t >= kSlideMs) {
        // The last frame may come before the end: settle at the end.
        t = kSlideMs - 1;
        sliding = false;
        slideStart = 0;
    }
    // Key time 0 is the raised end, so opening reads the table backwards: t = 0 gives kSlideMs - 1
    // and the last frame gives 0.
    const uint32_t s = open ? kSlideMs - t - 1 : t;
    layer->posSet(hxV3d(0.0f, KeyframeTableSample(slideKeys, s), kDepth));
}

bool hxCGUIInventoryBar::combineTry(hxCGUIInventory& inventory, hxCGUIInventorySlot& clicked,
                                    hxCGUIInventorySlot& held) {
    hxStr combination;
    if (!held.object->combineNameGet(*clicked.object, combination)) return false;
    // The clicked slot survives if its key occurs in the combination's name, otherwise the held
    // one does.
    hxCGUIInventorySlot* keep = &clicked;
    hxCGUIInventorySlot* gone = &held;
    if (combination.Find(SlotKeyGet(*clicked.object)) < 0) std::swap(keep, gone);
    keep->object->combineApply(combination);
    // The surviving slot is finished before slotRemove(); neither slot reference is used after it.
    inventory.slotIconsRenew(*keep);
    inventory.slotRemove(gone->object);
    inventory.relayout();
    return true;
}
