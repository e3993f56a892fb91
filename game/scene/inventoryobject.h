#pragma once

// Items the player picks up into the inventory bar ("INV-", "TLZ-") and the
// items carried over from other scenes or kept across a rebuild.

#include "game/scene/pickableobject.h"

class hxCInventoryObject : public hxCPickableObject {
public:
    hxCInventoryObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene, bool keep);

    bool tagMatch(const hxStr& layerName) override;
    void stateCopy(const hxCPickableObject& other) override;
    // After the root's flags: used, inBar and keep.
    void stateLoad(hxStr& text) override;
    void stateSave(hxStr& text) override;
    bool inListGet() override { return iconPath.IsEmpty(); }
    bool pendingGet() override { return inBar || !found; }
    hxStr displayNameGet() override;

    // The item's icon path without extension.
    virtual void iconPathGet(hxStr& out);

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
    // Nothing in the scene text: its record is only "End ".
    void stateSave(hxStr&) override {}
    void iconPathGet(hxStr& out) override { out = iconPath; }
};
