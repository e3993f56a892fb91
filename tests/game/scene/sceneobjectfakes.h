#pragma once

// Stand-ins for what the scene objects reach beyond their scene: an effect
// sprite whose end the test decides, and the GUI's inventory bar recording
// what the objects ask of it.

#include "game/scene/guiinventory.h"
#include "game/scene/inventoryobject.h"
#include "helix/hxifxsprite.h"

#include <string>
#include <vector>

namespace scenefakes {

class FakeFxSprite : public hxIFxSprite {
public:
    void draw() override { ++draws; }
    void drawWithSpec(std::shared_ptr<hxIDrawSpec>) override { ++draws; }
    void* implGet() override { return nullptr; }
    std::shared_ptr<ZB50::TSprite> engineSpriteGet() const override { return nullptr; }
    bool linkedInGet() override { return false; }
    void orphan() override {}
    bool doneGet() override { return done; }
    void restart() override { done = false; }
    std::shared_ptr<hxIFxAnimTask> animTaskGet() override { return nullptr; }
    hxV3d posGet() override { return position; }
    void posSet(const hxV3d& at) override { position = at; }

    bool done = false;
    int draws = 0;
    hxV3d position;
};

// The bar of a GUI holding at most one item on the cursor. Installed as the
// GUI on screen for the fixture's lifetime.
class FakeInventoryBar : public hxCGUIInventory {
public:
    FakeInventoryBar() {
        current = this;
        finderSet([]() -> hxCGUIInventory* { return current; });
    }
    ~FakeInventoryBar() override {
        finderSet(nullptr);
        current = nullptr;
    }

    void slotAdd(hxCInventoryObject* object) override { slots.push_back(object); }
    void slotsRebind(hxCInventoryObject* object, const hxCInventoryObject*) override {
        rebound.push_back(object);
    }
    bool itemUse(const hxStr& name) override {
        asked.push_back(name.c_str());
        return held != nullptr && ItemKeysMatch(name, SlotKeyGet(*held));
    }
    hxCInventoryObject* heldItemGet() override { return held; }
    void heldItemRelease(hxCPickableObject* object, const hxPoint&, bool quiet) override {
        released.push_back(object);
        releasedQuiet = quiet;
    }
    void hintTextShow(const hxStr& text) override { hints.push_back(text.c_str()); }

    hxCInventoryObject* held = nullptr;
    std::vector<hxCInventoryObject*> slots, rebound;
    std::vector<hxCPickableObject*> released;
    bool releasedQuiet = false;
    std::vector<std::string> asked, hints;

    static inline FakeInventoryBar* current = nullptr;
};

} // namespace scenefakes
