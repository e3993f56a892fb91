#pragma once

// The inventory of a hidden-object scene: one slot per collected item, with
// an icon in the bar at the bottom of the panel and a second icon that
// follows the pointer while the item is held. The panel that owns it (the
// hidden-object GUI, "HiddenGUI") forwards clicks and pointer moves; the
// scene objects find the bar of the GUI on screen at the moment of use and
// skip the step when there is none.

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxCGUIRollover;
class hxCInventoryObject;
class hxCPickableObject;
class hxISprite;

// What the inventory asks of the panel that owns it; the hidden-object GUI
// answers with its own operations of these names.
class hxIGUIInventoryOwner {
public:
    virtual ~hxIGUIInventoryOwner() = default;
    // True when the point lies on the panel.
    virtual bool ContainsPoint(const hxPoint& point) = 0;
    // Shows the plain system pointer.
    virtual void CursorNormal() = 0;
};

struct hxCGUIInventorySlot {
    // Not owned: the scene's object list owns it.
    hxCInventoryObject* object = nullptr;
    std::shared_ptr<hxISprite> layer;
    std::shared_ptr<hxISprite> iconSprite;
    std::shared_ptr<hxISprite> heldSprite;
    bool held = false;
};

class hxCGUIInventory {
public:
    // Answers the bar of the hidden-object GUI on screen, or null.
    using TFinder = hxCGUIInventory* (*)();

    // The bar layout: the first icon's centre, the step to the next slot,
    // and how near an icon dropped on its own slot counts as put back.
    static constexpr int32_t kFirstSlotX = 212;
    static constexpr int32_t kSlotY = 732;
    static constexpr int32_t kSlotStep = 60;
    static constexpr int32_t kSnapDistance = 30;
    // Sprite layers of a bar icon and of a held one.
    static constexpr int8_t kBarIconLayer = 1;
    static constexpr int8_t kHeldIconLayer = 2;
    // How many "cantUse%d" texts there are to choose from.
    static constexpr uint32_t kCantUseTextCount = 4;

    // Slots' icons go into the layer; the owner is not owned. Both may be
    // null (a bar on no panel shows nothing and hit-tests nothing).
    explicit hxCGUIInventory(std::shared_ptr<hxISprite> layer = nullptr, hxIGUIInventoryOwner* gui = nullptr);
    virtual ~hxCGUIInventory();
    hxCGUIInventory(const hxCGUIInventory&) = delete;
    hxCGUIInventory& operator=(const hxCGUIInventory&) = delete;

    // The bar of the hidden-object GUI on screen; null without one.
    static hxCGUIInventory* guiInventoryGet();
    // The GUI installs its lookup when it starts and clears it when it ends.
    static void finderSet(TFinder finder);

    // Gives the object a slot in the GUI's bar and marks it in the bar;
    // nothing without a GUI.
    static void itemAdd(hxCInventoryObject* object);

    // Makes a slot for the object at the end of the bar.
    virtual void slotAdd(hxCInventoryObject* object);
    // The slot that held the previous object (the one a rebuild replaced)
    // takes the new one; a slot holding neither is left alone.
    virtual void slotsRebind(hxCInventoryObject* object, const hxCInventoryObject* previous);
    // An object is going away: its slot goes with it, so none is left
    // pointing at a deleted object.
    virtual void objectForget(const hxCInventoryObject* object);
    // A mask consumes the held item of that slot key; true when it was held.
    // A kept (TLZ-) item stays in the bar.
    virtual bool itemUse(const hxStr& name);
    // The object of the first held slot, or null.
    virtual hxCInventoryObject* heldItemGet();
    // The first held slot, or null.
    hxCGUIInventorySlot* heldSlotGet();
    // A click on the bar panel: picks an item up or combines it with the
    // held one; false when no free slot's icon is under the point.
    bool clickHandle(const hxPoint& point);
    // A held item the object did not take stays held; off the panel the
    // object says it cannot use it.
    void heldItemUse(hxCPickableObject* object, const hxPoint& point);
    // Puts every held item back; dropped away from its own slot and off the
    // panel, and not quiet, the object (or anyone) says it cannot use it.
    virtual void heldItemRelease(hxCPickableObject* object, const hxPoint& point, bool quiet);
    // Holds every item of that object name, at the stored pointer position.
    void itemSelect(const hxStr& name);
    // Shows the rollover for the slot under the point, or hides it.
    void rolloverUpdate(const hxPoint& point);
    // The can't-use text of the object (or a random one) for the item.
    void cantUseShow(hxCPickableObject* object, hxCInventoryObject& item);
    // Opens the hint dialogue with the text.
    virtual void hintTextShow(const hxStr& text);
    // Removes every slot and its icons.
    void clear();
    // Puts every icon back in its place in the bar.
    void relayout();
    // The same; true when a held item lay near its own slot.
    bool relayoutSnap();
    // Uses up the object's item: off the scene, marked used, its slot gone.
    void slotRemove(hxCInventoryObject* object);
    // Makes the slot's two icons from its object's icon path.
    void slotIconsMake(hxCGUIInventorySlot& slot);
    // Takes the slot's icons off the layer and makes them again (after its
    // object became a combination).
    void slotIconsRenew(hxCGUIInventorySlot& slot);
    // Where slot i's icon sits.
    static hxV3d slotPlaceGet(size_t index);

    hxIGUIInventoryOwner* gui = nullptr;
    std::unique_ptr<hxCGUIRollover> rollover;
    std::vector<std::unique_ptr<hxCGUIInventorySlot>> slots;
    std::shared_ptr<hxISprite> layer;

private:
    void iconsRemove(hxCGUIInventorySlot& slot);
};

// The icon base name of an item: its name after the first two "-" fields.
hxStr InventoryIconBaseName(const hxCPickableObject& object);
// True when "assets/" + name + ".png" opens for reading.
bool InventoryIconExists(const hxStr& name);
