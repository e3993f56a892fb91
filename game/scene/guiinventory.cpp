#include "game/scene/guiinventory.h"

#include "game/scene/inventoryobject.h"

namespace {
hxCGUIInventory::TFinder gFinder = nullptr;
} // namespace

hxCGUIInventory* hxCGUIInventory::guiInventoryGet() {
    return gFinder != nullptr ? gFinder() : nullptr;
}

void hxCGUIInventory::finderSet(TFinder finder) {
    gFinder = finder;
}

void hxCGUIInventory::itemAdd(hxCInventoryObject* object) {
    hxCGUIInventory* bar = guiInventoryGet();
    if (bar == nullptr || object == nullptr) return;
    bar->slotAdd(object);
    object->inBar = true;
}

void hxCGUIInventory::slotAdd(hxCInventoryObject*) {}

void hxCGUIInventory::slotsRebind(hxCInventoryObject*) {}

bool hxCGUIInventory::itemUse(const hxStr&) {
    return false;
}

hxCInventoryObject* hxCGUIInventory::heldItemGet() {
    return nullptr;
}

void hxCGUIInventory::heldItemRelease(hxCPickableObject*, const hxPoint&, bool) {}

void hxCGUIInventory::hintTextShow(const hxStr&) {}
