#include "game/scene/inventoryobject.h"

#include "game/scene/pickableobjectgame.h"

namespace {

constexpr char kIconFolder[] = "find/icons";

// The name without its first two "-"-separated fields (INV-key-rusty_key
// gives rusty_key); a name with fewer "-" loses what it has.
hxStr ItemPartGet(hxStr name) {
    for (int i = 0; i < 2; ++i) {
        const int32_t dash = name.FindChar('-');
        if (dash >= 0) name.Erase(0, dash + 1);
    }
    return name;
}

} // namespace

hxCInventoryObject::hxCInventoryObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene,
                                       bool keep_)
    : hxCPickableObject(layerName, scene, subScene), keep(keep_) {}

bool hxCInventoryObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("INV-") >= 0 || layerName.Find("TLZ-") >= 0;
}

void hxCInventoryObject::stateCopy(const hxCPickableObject& other) {
    hxCPickableObject::stateCopy(other);
    auto* item = dynamic_cast<const hxCInventoryObject*>(&other);
    if (item == nullptr) return;
    inBar = item->inBar;
    iconPath = item->iconPath;
    combinedText = item->combinedText;
    combinedName = item->combinedName;
    used = item->used;
    keep = item->keep;
}

void hxCInventoryObject::stateLoad(hxStr& text) {
    const int32_t p = name.IsEmpty() ? -1 : StateTokenFind(text, name);
    if (p >= 0) {
        const int32_t q = p + name.Length();
        used = text.CharAt(q + 5) == '1';
        inBar = text.CharAt(q + 7) == '1';
        keep = text.CharAt(q + 9) == '1';
    }
    hxCPickableObject::stateLoad(text);
}

void hxCInventoryObject::stateSave(hxStr& text) {
    hxCPickableObject::stateSave(text);
    text += used ? " 1" : " 0";
    text += inBar ? " 1" : " 0";
    text += keep ? " 1" : " 0";
}

hxStr hxCInventoryObject::displayNameGet() {
    return combinedText.IsEmpty() ? displayName : combinedText;
}

void hxCInventoryObject::iconPathGet(hxStr& out) {
    if (!iconPath.IsEmpty()) {
        out = iconPath;
        return;
    }
    const hxStr item = ItemPartGet(combinedName.IsEmpty() ? name : combinedName);
    out = hxStr(kIconFolder) + "/" + item;
    ReplaceAll(out, " ", "_");
    if (AssetExists(ZB50::TString::Format("assets/%s.png", out.c_str()))) return;
    out = (scene != nullptr ? SceneFolderGet(*scene) : hxStr()) + "/" + item;
    ReplaceAll(out, " ", "_");
}

hxCRestoredInventoryObject::hxCRestoredInventoryObject(hxCInventoryObject& live)
    : hxCInventoryObject(live.name, live.scene, live.subScene, live.keep) {
    actGroup = live.actGroup;
    displayName = live.displayName;
    homePos = live.homePos;
    startsInactive = live.startsInactive;
    hxCInventoryObject::stateCopy(live);
    // The copy answers with the live item's icon from now on.
    if (iconPath.IsEmpty()) live.iconPathGet(iconPath);
}

hxCRestoredInventoryObject::hxCRestoredInventoryObject(const hxStr& layerName, CPickableObjectGame* scene,
                                                       bool keep, const hxStr& iconPath_)
    : hxCInventoryObject(layerName, scene, 0, keep) {
    iconPath = iconPath_;
}
