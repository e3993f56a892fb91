#pragma once

// Items the player picks up into the inventory bar ("INV-", "TLZ-") and the
// items carried over from other scenes or kept across a rebuild.

#include "game/scene/pickableobject.h"

class TUserProgress;

class hxCInventoryObject : public hxCPickableObject {
public:
    hxCInventoryObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene, bool keep);
    // The bar lets go of the item's slot.
    ~hxCInventoryObject() override;

    bool tagMatch(const hxStr& layerName) override;
    void stateCopy(const hxCPickableObject& other) override;
    // After the root's flags: used, inBar and keep.
    void stateLoad(hxStr& text) override;
    // The record, then the progress entries.
    void stateSave(hxStr& text) override;
    bool inListGet() override { return iconPath.IsEmpty(); }
    bool pendingGet() override { return inBar || !found; }
    hxStr displayNameGet() override;

    void foundSoundPlay() override;

    // The item's icon path without extension.
    virtual void iconPathGet(hxStr& out);
    // Turns the item into the combination of its group with the other part.
    virtual void combineApply(const hxStr& otherPart);

    // combinedText from the string table's text for combinedName.
    void combinedTextRefresh();
    // True when the two items of one group combine; out is then the item
    // part of the result. A "g" group's items are refused: they name no result.
    bool combineNameGet(hxCInventoryObject& other, hxStr& out);
    // Puts the item of this scene back into the bar from its progress entry.
    void barRestore(const hxStr& iconPath);
    // The entries that carry the item to the next scene (its icon path, and
    // its combination when it has one), while it is found, in the bar and
    // not used; every save of the scene state writes them.
    virtual void progressSave(TUserProgress& progress);
    // Found, not used and not carried: the item is on its way to the bar
    // (its fade and the new-item panel come first), and is saved as
    // carried. Never so once loaded.
    bool onItsWay() const { return found && !used && !inBar; }
    // A store saved while an item was on its way, by a game that did not
    // save it as carried, holds it as neither carried nor in its place:
    // the item goes to the bar.
    virtual void barRepair(TUserProgress& progress);
    // The held-item icon of a scene object's name, beside its bar icon.
    static hxStr iconBPathGet(const hxCPickableObject& object);

    bool inBar = false;
    hxStr iconPath;
    hxStr combinedText;
    hxStr combinedName;
    bool used = false;
    // From the tag: a "TLZ-" item returns to the bar after use.
    bool keep;
};

class hxCRestoredInventoryObject : public hxCInventoryObject {
public:
    // The copy of a live item kept across a rebuild.
    explicit hxCRestoredInventoryObject(hxCInventoryObject& live);
    // An item of another scene, from the progress record.
    hxCRestoredInventoryObject(const hxStr& layerName, CPickableObjectGame* scene, bool keep,
                               const hxStr& iconPath);

    bool pendingGet() override { return false; }
    bool hintableGet() override { return false; }
    // Nothing in the scene text (its record is only "End "); still carries
    // itself in the progress record while not used.
    void stateSave(hxStr& text) override;
    void iconPathGet(hxStr& out) override { out = iconPath; }
    void combineApply(const hxStr& otherPart) override;
    // While not used.
    void progressSave(TUserProgress& progress) override;
    void barRepair(TUserProgress& progress) override;
};

// The item part of a layer-style name: INV-key-rusty_key gives rusty_key.
hxStr ItemPartGet(hxStr name);
// The slot key of an item: the item part of its combination, else of its name.
hxStr SlotKeyGet(const hxCInventoryObject& item);
// Item texts compare with "_" and " " alike: a mask's required item
// ("rusty key") names the slot key "rusty_key".
bool ItemKeysMatch(const hxStr& a, const hxStr& b);
