/*
 * Keeps the carried items as an ordered list of slots, where a slot's index decides its place in
 * the bar. A click either combines the clicked item with the held one or makes it the held one.
 * From there itemUse spends the held item on a matching name, and heldItemRelease puts it back,
 * with a refusal text when it was let go in the wrong place. Slots point at inventory objects they
 * do not own, so an object that is replaced or goes away has to be reported through slotsRebind or
 * objectForget. Changes to the list are followed by relayout, which closes gaps and puts the icons
 * in place.
 */
#include "game/scene/guiinventory.h"

#include "game/gamesettings.h"
#include "game/gamestrings.h"
#include "game/scene/guiinventorybar.h"
#include "game/scene/guirollover.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/settings.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"
#include "helix/hxitext.h"
#include "helix/hxiwindow.h"
#include "helix/hxiwindowmanager.h"

#include <cstdlib>

namespace {

// Null until finderSet is called. Until then guiInventoryGet returns null and itemAdd does
// nothing.
hxCGUIInventory::TFinder gFinder = nullptr;

constexpr int32_t kAlphaThreshold = 1;
constexpr float kIconDepth = 1.0f;
constexpr const char* kHeldIconSuffix = "B";
constexpr const char* kHintDialogueScript = "scripts/hintDialogue/hintDialogue.lua";
constexpr const char* kHintDialogueName = "hintDialogue";
constexpr const char* kDescriptionName = "description";
constexpr const char* kSceneWindowName = "hiddenObjectGame";
constexpr const char* kCantUseFormat = "cantUse%d";
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 768;

// A named window under the window manager's screen (or top modal window),
// or null when there is none.
std::shared_ptr<hxCWindowQF> Found(std::shared_ptr<hxCWindowQF> window) {
    // A wrapper can exist with no engine window behind it, so both are tested and callers need
    // only one null check.
    return window && window->engineWindowGet() != nullptr ? window : nullptr;
}

std::shared_ptr<hxCWindowQF> ChildOf(hxIWindowBase* parent, const char* name) {
    return parent != nullptr && parent->engineWindowGet() != nullptr ? Found(parent->childGet(name))
                                                                     : nullptr;
}

std::shared_ptr<hxIModalWindow> TopModal() {
    hxIWindowManager* windows = hxWindowManagerGet();
    std::shared_ptr<hxIModalWindow> top = windows != nullptr ? windows->topModalGet() : nullptr;
    return top && top->engineWindowGet() != nullptr ? top : nullptr;
}

std::shared_ptr<hxCWindowQF> ScreenChild(const char* name) {
    hxIWindowManager* windows = hxWindowManagerGet();
    std::shared_ptr<hxIScreen> screen = windows != nullptr ? windows->screenGet() : nullptr;
    return ChildOf(screen.get(), name);
}

void DescriptionSet(hxIWindowBase& window, const hxStr& text) {
    std::shared_ptr<hxCWindowQF> description = Found(window.childGet(kDescriptionName));
    if (!description) return;
    if (std::shared_ptr<hxIText> field = description->hxTextFromWindow()) field->textSet(text);
}

// Returns null without an engine factory, which is why a slot's sprites are tested before each
// use.
std::shared_ptr<hxISprite> IconSpriteMake(const hxStr& path) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return nullptr;
    return factory->spriteFromTextureCreate(factory->textureLoad(path), 0);
}

} // namespace

hxCGUIInventory::hxCGUIInventory(std::shared_ptr<hxISprite> layer_, hxIGUIInventoryOwner* gui_)
    : gui(gui_), layer(std::move(layer_)) {
    // A bar on no panel (a stand-in) has nothing to show a name over.
    if (layer) rollover = std::make_unique<hxCGUIRollover>();
}

// The layer is shared and may outlive the bar, so the icons are detached from it here; otherwise
// it would keep them as children.
hxCGUIInventory::~hxCGUIInventory() {
    clear();
}

hxCGUIInventory* hxCGUIInventory::guiInventoryGet() {
    return gFinder != nullptr ? gFinder() : nullptr;
}

void hxCGUIInventory::finderSet(TFinder finder) {
    gFinder = finder;
}

// Marks the object as in the bar only once a bar has taken it; slotAdd on its own does not set
// that flag.
void hxCGUIInventory::itemAdd(hxCInventoryObject* object) {
    hxCGUIInventory* bar = guiInventoryGet();
    if (bar == nullptr || object == nullptr) return;
    bar->slotAdd(object);
    object->inBar = true;
}

// Places run left to right at a fixed step: index 0 sits at kFirstSlotX, index 2 two steps
// further, all at the same height.
hxV3d hxCGUIInventory::slotPlaceGet(size_t index) {
    return hxV3d(static_cast<float>(kFirstSlotX + kSlotStep * static_cast<int32_t>(index)),
                 static_cast<float>(kSlotY), kIconDepth);
}

void hxCGUIInventory::slotAdd(hxCInventoryObject* object) {
    if (object == nullptr) return;
    auto slot = std::make_unique<hxCGUIInventorySlot>();
    slot->object = object;
    slot->layer = layer;
    slotIconsMake(*slot);
    slots.push_back(std::move(slot));
    relayout();
}

// Builds both pictures from the object's icon path. For a path "x" the held picture is "xB", used
// if "assets/xB.png" exists. Without a layer the sprites are still made but hang nowhere. Places
// and visibility are left to relayout.
void hxCGUIInventory::slotIconsMake(hxCGUIInventorySlot& slot) {
    hxStr path;
    slot.object->iconPathGet(path);
    slot.iconSprite = IconSpriteMake(path);
    // Without its own held picture the item is held as it shows in the bar.
    const hxStr heldPath = path + kHeldIconSuffix;
    slot.heldSprite = IconSpriteMake(InventoryIconExists(heldPath) ? heldPath : path);
    if (!slot.layer) return;
    if (slot.iconSprite) slot.layer->childAdd(slot.iconSprite);
    if (slot.heldSprite) slot.layer->childAdd(slot.heldSprite);
}

// The old sprites must leave the layer before the pointers to them are overwritten, or they would
// stay there with no slot to remove them. The new ones get their place at the next relayout, which
// the caller has to see to.
void hxCGUIInventory::slotIconsRenew(hxCGUIInventorySlot& slot) {
    iconsRemove(slot);
    slotIconsMake(slot);
}

void hxCGUIInventory::iconsRemove(hxCGUIInventorySlot& slot) {
    if (!slot.layer) return;
    if (slot.iconSprite) slot.layer->childRemove(slot.iconSprite);
    if (slot.heldSprite) slot.layer->childRemove(slot.heldSprite);
}

// Lets a new object take over a slot without changing its icons, place or held state. The previous
// pointer is compared but not dereferenced, so that object may already be gone.
void hxCGUIInventory::slotsRebind(hxCInventoryObject* object, const hxCInventoryObject* previous) {
    if (object == nullptr || previous == nullptr) return;
    for (auto& slot : slots)
        if (slot->object == previous) {
            slot->object = object;
            return;
        }
}

// Drops the slot without touching the object itself, so it can be called while the object is being
// destroyed. Compare slotRemove, which also marks the object as used.
void hxCGUIInventory::objectForget(const hxCInventoryObject* object) {
    for (auto it = slots.begin(); it != slots.end(); ++it)
        if ((*it)->object == object) {
            iconsRemove(**it);
            slots.erase(it);
            relayout();
            return;
        }
}

hxCGUIInventorySlot* hxCGUIInventory::heldSlotGet() {
    for (auto& slot : slots)
        if (slot->held) return slot.get();
    return nullptr;
}

hxCInventoryObject* hxCGUIInventory::heldItemGet() {
    hxCGUIInventorySlot* slot = heldSlotGet();
    return slot != nullptr ? slot->object : nullptr;
}

// Puts the icons back in their places, a held slot's included, and hides the held pictures. The
// held flags and sprite layers stay as they are.
void hxCGUIInventory::relayout() {
    for (size_t i = 0; i < slots.size(); ++i) {
        hxCGUIInventorySlot& slot = *slots[i];
        if (slot.heldSprite) slot.heldSprite->visibleSet(false);
        if (!slot.iconSprite) continue;
        slot.iconSprite->visibleSet(true);
        slot.iconSprite->posSet(slotPlaceGet(i));
    }
}

bool hxCGUIInventory::relayoutSnap() {
    bool snapped = false;
    for (size_t i = 0; i < slots.size(); ++i) {
        hxCGUIInventorySlot& slot = *slots[i];
        if (slot.held && slot.heldSprite) {
            const hxV3d at = slot.heldSprite->posGet(), place = slotPlaceGet(i);
            // Both axes must be strictly within kSnapDistance; a held picture exactly that far off
            // on one axis does not count as dropped on its place.
            if (std::abs(at.x - place.x) < kSnapDistance && std::abs(at.y - place.y) < kSnapDistance)
                snapped = true;
        }
    }
    relayout();
    return snapped;
}

bool hxCGUIInventory::clickHandle(const hxPoint& point) {
    hxCGUIInventorySlot* held = heldSlotGet();
    hxCGUIInventorySlot* clicked = nullptr;
    for (auto& slot : slots)
        if (!slot->held && slot->iconSprite && slot->iconSprite->hitTest(point, kAlphaThreshold)) {
            clicked = slot.get();
            break;
        }
    if (clicked == nullptr) return false;
    if (rollover) rollover->hide();
    // A successful combination ends the click here, and neither slot pointer is used again, since
    // combining may have changed the list.
    if (held != nullptr && hxCGUIInventoryBar::combineTry(*this, *clicked, *held)) return true;
    // The swap is quiet: the old item goes back without a refusal text. The clicked slot is marked
    // held only afterwards, or this call would release it too.
    heldItemRelease(clicked->object, point, true);
    clicked->held = true;
    if (clicked->iconSprite) clicked->iconSprite->layerSet(kHeldIconLayer);
    return true;
}

// Shows the refusal text but leaves the item held. Without an owner, no point counts as being on
// the panel.
void hxCGUIInventory::heldItemUse(hxCPickableObject* object, const hxPoint& point) {
    const bool onPanel = gui != nullptr && gui->ContainsPoint(point);
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i]->held && !onPanel) cantUseShow(object, *slots[i]->object);
}

void hxCGUIInventory::heldItemRelease(hxCPickableObject* object, const hxPoint& point, bool quiet) {
    const bool onPanel = gui != nullptr && gui->ContainsPoint(point);
    for (size_t i = 0; i < slots.size(); ++i) {
        hxCGUIInventorySlot& slot = *slots[i];
        if (!slot.held) continue;
        // Must run before the held flag is cleared, because relayoutSnap measures held slots only.
        // It also returns the icon to its place, whether or not it was close enough to snap.
        const bool snapped = relayoutSnap();
        if (!snapped && !quiet && !onPanel) cantUseShow(object, *slot.object);
        slot.held = false;
        if (slot.iconSprite) slot.iconSprite->layerSet(kBarIconLayer);
    }
}

// Only a held item can be used, matched by item key and not by its full name. An item marked keep
// stays in the bar, still held; others are removed.
bool hxCGUIInventory::itemUse(const hxStr& name) {
    for (auto& slot : slots) {
        if (!slot->held || !ItemKeysMatch(SlotKeyGet(*slot->object), name)) continue;
        if (!slot->object->keep) {
            // This erases the slot the loop is standing on, so the function must return without
            // touching the iterator or the slot again.
            slotRemove(slot->object);
            relayout();
        }
        return true;
    }
    return false;
}

// Picks an item up by its exact name, without a click. Its icon goes straight to the pointer, or
// to 0,0 when there are no settings to ask.
void hxCGUIInventory::itemSelect(const hxStr& name) {
    CSettings* settings = game::GetGameSettings();
    const hxPoint pointer = settings != nullptr ? settings->PointerPosition() : hxPoint(0, 0);
    for (auto& slot : slots) {
        if (!(slot->object->name == name)) continue;
        slot->held = true;
        if (slot->heldSprite) slot->heldSprite->visibleSet(false);
        if (!slot->iconSprite) continue;
        slot->iconSprite->layerSet(kHeldIconLayer);
        slot->iconSprite->visibleSet(true);
        slot->iconSprite->posSet(
            hxV3d(static_cast<float>(pointer.x), static_cast<float>(pointer.y), kIconDepth));
    }
}

// Takes a spent item out of the bar, its scene and play. It does not lay the bar out again, so the
// caller must run relayout to close the gap.
void hxCGUIInventory::slotRemove(hxCInventoryObject* object) {
    for (auto it = slots.begin(); it != slots.end(); ++it) {
        if ((*it)->object != object) continue;
        if (object->scene != nullptr) {
            object->scene->DetachObject(object);
        } else {
            object->attached = false;
        }
        object->used = true;
        iconsRemove(**it);
        slots.erase(it);
        return;
    }
}

// The first slot hit in bar order gets the rollover, and a held one is tested as well, unlike in
// clickHandle.
void hxCGUIInventory::rolloverUpdate(const hxPoint& point) {
    if (!rollover) return;
    for (auto& slot : slots)
        if (slot->iconSprite && slot->iconSprite->hitTest(point, kAlphaThreshold)) {
            if (gui != nullptr) gui->CursorNormal();
            rollover->show(*slot);
            return;
        }
    rollover->hide();
}

// Looks first for a text written for this pair of object and item, keyed as object tail, "-", item
// part. The table's missing text counts as not found, and then one of the general refusals is
// drawn at random.
void hxCGUIInventory::cantUseShow(hxCPickableObject* object, hxCInventoryObject& item) {
    std::shared_ptr<hxIStringTable> table = GameStringTable();
    hxStr text;
    bool found = false;
    if (object != nullptr) {
        hxStr itemName = item.name;
        ActPrefixStrip(itemName);
        if (table) {
            text = table->stringGet(NameTailGet(object->name) + "-" + ItemPartGet(itemName));
            found = !(text == table->missingTextGet());
        }
    }
    if (!found) {
        hxIPlatform* platform = hxPlatformGet();
        const uint32_t pick = platform != nullptr ? platform->randomGet() % kCantUseTextCount : 0;
        // The keys count from 1, so a pick of 0 gives "cantUse1", which is also the result without
        // a platform. Without a string table the key itself is shown.
        const hxStr key = ZB50::TString::Format(kCantUseFormat, static_cast<int32_t>(pick + 1));
        text = table ? table->stringGet(key) : key;
    }
    // With a hint dialogue already on the screen, its text is replaced through the top modal
    // window instead of stacking a second dialogue.
    if (ScreenChild(kHintDialogueName)) {
        if (std::shared_ptr<hxIModalWindow> top = TopModal()) DescriptionSet(*top, text);
        return;
    }
    hintTextShow(text);
}

void hxCGUIInventory::hintTextShow(const hxStr& text) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    hxIWindowManager* windows = hxWindowManagerGet();
    if (factory == nullptr || windows == nullptr) return;
    std::shared_ptr<hxIWindow> dialogue = factory->windowCreate();
    if (!dialogue) return;
    dialogue->posSet(0, 0);
    dialogue->sizeSet(kScreenWidth, kScreenHeight);
    windows->scriptFileRun(dialogue, kHintDialogueScript);
    // The scene's sheet host takes the dialogue; without a scene window the
    // top modal window does.
    std::shared_ptr<hxIModalWindow> top = TopModal();
    std::shared_ptr<hxIWindowBase> owner;
    if (std::shared_ptr<hxCWindowQF> scene = ChildOf(top.get(), kSceneWindowName))
        if (auto* game = ZB50::KindCast<CGameWindow>(scene->engineWindowGet()))
            if (ZB50::TWindow* host = game->SheetHost()) owner = std::make_shared<hxCWindowQF>(host);
    if (!owner) owner = top;
    if (!owner) {
        // With nobody to adopt it, the dialogue has to be destroyed here.
        windows->windowDestroy(dialogue);
        return;
    }
    owner->childAdopt(dialogue);
    // Set after the script has run, because the text goes into a child window named "description";
    // without such a child nothing is written.
    DescriptionSet(*dialogue, text);
}

// Detaches the icons before the slots that know them are dropped. The inventory objects and their
// flags are left alone.
void hxCGUIInventory::clear() {
    for (auto& slot : slots)
        iconsRemove(*slot);
    slots.clear();
}

hxStr InventoryIconBaseName(const hxCPickableObject& object) {
    return ItemPartGet(object.name);
}

// Takes a name without folder or extension: "key" is looked up as "assets/key.png".
bool InventoryIconExists(const hxStr& name) {
    return AssetExists(hxStr("assets/") + name + ".png");
}
