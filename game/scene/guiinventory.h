#pragma once

// The inventory bar of the hidden-object GUI as the scene objects reach it:
// the objects find the bar of the scene's GUI ("HiddenGUI") at the moment of
// use and skip the step when there is none.

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <memory>

class CHiddenObjectGameGUI;
class hxCInventoryObject;
class hxCPickableObject;
class hxISprite;

class hxCGUIInventory {
public:
    // Answers the bar of the hidden-object GUI on screen, or null.
    using TFinder = hxCGUIInventory* (*)();

    hxCGUIInventory() = default;
    // Placeholder: the GUI's bar on its inventory layer.
    hxCGUIInventory(std::shared_ptr<hxISprite> layer, CHiddenObjectGameGUI* gui)
        : gui(gui), layer(std::move(layer)) {}
    virtual ~hxCGUIInventory() = default;

    // The bar of the hidden-object GUI on screen; null without one.
    static hxCGUIInventory* guiInventoryGet();
    // The GUI installs its lookup when it starts and clears it when it ends.
    static void finderSet(TFinder finder);

    // Gives the object a slot in the GUI's bar and marks it in the bar;
    // nothing without a GUI.
    static void itemAdd(hxCInventoryObject* object);

    // What the objects ask of the bar.
    virtual void slotAdd(hxCInventoryObject* object);
    // Points the slot that stands for the same item at this object.
    virtual void slotsRebind(hxCInventoryObject* object);
    // A mask consumes the held item of that name; true when it was held.
    virtual bool itemUse(const hxStr& name);
    virtual hxCInventoryObject* heldItemGet();
    virtual void heldItemRelease(hxCPickableObject* object, const hxPoint& point, bool quiet);
    // Opens the hint dialogue with the text.
    virtual void hintTextShow(const hxStr& text);

    // Placeholder: what the hidden-object GUI and scene call until the
    // inventory work lands.
    virtual void clear() {}
    virtual bool clickHandle(const hxPoint& point) {
        (void)point;
        return false;
    }
    virtual void heldItemUse(hxCPickableObject* object, const hxPoint& point) {
        (void)object;
        (void)point;
    }
    virtual void itemSelect(const hxStr& name) { (void)name; }
    virtual void rolloverUpdate(const hxPoint& point) { (void)point; }

    CHiddenObjectGameGUI* gui = nullptr;
    std::shared_ptr<hxISprite> layer;
};
