/*
 * Keeps a picked-up item consistent in three places: the object's own flags, the inventory bar and
 * the player's progress entries. Saving writes the flags into the scene text and, for a carried
 * item, its icon path, layer name and combination into the progress. barRestore and the
 * restored-item class rebuild an item from there. The slot key, and the icon path while none is
 * set, come from the combination when there is one, else from the layer name.
 */
#include "game/scene/inventoryobject.h"

#include "game/gamesettings.h"
#include "game/scene/guiinventory.h"
#include "game/scene/pickableobjectgame.h"
#include "game/settings.h"
#include "game/userprogress.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxisprite.h"

namespace {

constexpr char kIconFolder[] = "find/icons";
constexpr char kFindSound[] = "audio/sfx/find.ogg";
constexpr char kCombinedNameSuffix[] = "combinedName";
constexpr char kHeldIconSuffix[] = "B";

TUserProgress* ProgressGet() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? &settings->GetUserProgress() : nullptr;
}

// Icon files name items with "_" for every blank.
hxStr IconFileForm(hxStr text) {
    ReplaceAll(text, " ", "_");
    return text;
}

// The icon under "find/icons" when the asset tree holds it as a ".png",
// otherwise beside the scene.
hxStr IconPathResolve(const CPickableObjectGame* scene, const hxStr& file) {
    const hxStr shared = IconFileForm(hxStr(kIconFolder) + "/" + file);
    if (AssetExists(ZB50::TString::Format("assets/%s.png", shared.c_str()))) return shared;
    return IconFileForm((scene != nullptr ? SceneFolderGet(*scene) : hxStr()) + "/" + file);
}

// The icon path key with the layer name, and the combination when there is one.
void EntriesWrite(hxCInventoryObject& item, TUserProgress& progress) {
    hxStr icon;
    item.iconPathGet(icon);
    progress.SetItemValue(icon, item.name, item.keep);
    if (!item.combinedName.IsEmpty())
        progress.SetItemValue(item.name + kCombinedNameSuffix, item.combinedName, item.keep);
}

} // namespace

hxStr ItemPartGet(hxStr name) {
    // At most two prefixes go: "rusty_key" passes unchanged, and later dashes stay, so
    // "INV-key-a-b" gives "a-b".
    for (int i = 0; i < 2; ++i) {
        const int32_t dash = name.FindChar('-');
        if (dash >= 0) name.Erase(0, dash + 1);
    }
    return name;
}

hxStr SlotKeyGet(const hxCInventoryObject& item) {
    return ItemPartGet(item.combinedName.IsEmpty() ? item.name : item.combinedName);
}

bool ItemKeysMatch(const hxStr& a, const hxStr& b) {
    hxStr left = a, right = b;
    ReplaceAll(left, "_", " ");
    ReplaceAll(right, "_", " ");
    return left == right;
}

hxCInventoryObject::hxCInventoryObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene,
                                       bool keep_)
    : hxCPickableObject(layerName, scene, subScene), keep(keep_) {
    TUserProgress* progress = ProgressGet();
    const hxStr key = name + kCombinedNameSuffix;
    // The key is built from the layer name, which combining does not change. Without an entry
    // combinedName stays empty, which is how the rest of the class tells an item that was not
    // combined.
    if (progress != nullptr && progress->GetItems().count(key) != 0) {
        combinedName = progress->GetItemValue(key);
        combinedTextRefresh();
    }
}

hxCInventoryObject::~hxCInventoryObject() {
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet()) bar->objectForget(this);
}

bool hxCInventoryObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("INV-") >= 0 || layerName.Find("TLZ-") >= 0;
}

void hxCInventoryObject::stateCopy(const hxCPickableObject& other) {
    hxCPickableObject::stateCopy(other);
    auto* item = dynamic_cast<const hxCInventoryObject*>(&other);
    if (item == nullptr) return;
    used = item->used;
    inBar = item->inBar;
    // An empty combination or icon path is not taken over, so one this object already has, perhaps
    // read from the progress by the constructor, survives the copy.
    if (!item->combinedName.IsEmpty()) {
        combinedName = item->combinedName;
        combinedTextRefresh();
    }
    if (!item->iconPath.IsEmpty()) iconPath = item->iconPath;
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet()) bar->slotsRebind(this, item);
}

void hxCInventoryObject::stateLoad(hxStr& text) {
    const int32_t p = name.IsEmpty() ? -1 : StateTokenFind(text, name);
    if (p >= 0) {
        // q is just past the name. The base's two flags fill offsets 0 to 3, then each flag here
        // is a blank and a digit: in "NAME 1 0 0 1 0" used is the 0 at offset 5, inBar the 1 at 7
        // and keep the 0 at 9. They are read before the base call, which may change the text it
        // gets by reference.
        const int32_t q = p + name.Length();
        used = text.CharAt(q + 5) == '1';
        inBar = text.CharAt(q + 7) == '1';
        keep = text.CharAt(q + 9) == '1';
    }
    hxCPickableObject::stateLoad(text);
}

void hxCInventoryObject::stateSave(hxStr& text) {
    hxCPickableObject::stateSave(text);
    // The order and width of these three flags must match the offsets in stateLoad. An item still
    // on its way is written as carried, because its fade and panel do not continue after a load.
    text += used ? " 1" : " 0";
    text += inBar || onItsWay() ? " 1" : " 0";
    text += keep ? " 1" : " 0";
    if (TUserProgress* progress = ProgressGet()) progressSave(*progress);
}

void hxCInventoryObject::progressSave(TUserProgress& progress) {
    if (!found || !(inBar || onItsWay()) || used) return;
    EntriesWrite(*this, progress);
}

void hxCInventoryObject::barRepair(TUserProgress& progress) {
    if (!onItsWay()) return;
    // Setting inBar also ends onItsWay, so a second call does nothing.
    inBar = true;
    EntriesWrite(*this, progress);
}

hxStr hxCInventoryObject::displayNameGet() {
    return combinedText.IsEmpty() ? displayName : combinedText;
}

void hxCInventoryObject::foundSoundPlay() {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(kFindSound, false, false, 0);
}

void hxCInventoryObject::iconPathGet(hxStr& out) {
    if (!iconPath.IsEmpty()) {
        out = iconPath;
        return;
    }
    out = IconPathResolve(scene, ItemPartGet(combinedName.IsEmpty() ? name : combinedName));
}

hxStr hxCInventoryObject::iconBPathGet(const hxCPickableObject& object) {
    return IconPathResolve(object.scene, ItemPartGet(object.name) + kHeldIconSuffix);
}

void hxCInventoryObject::combinedTextRefresh() {
    combinedText = StringTableTextGet(combinedName);
}

bool hxCInventoryObject::combineNameGet(hxCInventoryObject& other, hxStr& out) {
    const hxStr group = NameFieldGet(1, name);
    if (group != NameFieldGet(1, other.name)) return false;
    // A "g" group's items fit any partner of the group but name no result:
    // taking them would leave an item without a name.
    if (group.CharAt(0) == 'g') return false;
    const hxStr a = SlotKeyGet(*this), b = SlotKeyGet(other);
    hxStr longer, shorter;
    // One key has to contain the other. With "handle" and "handle-blade" the part "handle-" is cut
    // from the longer key and out is "blade"; with "blade-handle" there is no "handle-" to cut, so
    // the longer key is the result as it stands.
    if (b.Find(a) >= 0) {
        longer = b;
        shorter = a;
    } else if (a.Find(b) >= 0) {
        longer = a;
        shorter = b;
    } else {
        return false;
    }
    const hxStr part = shorter + "-";
    const int32_t at = longer.Find(part);
    if (at >= 0) longer.Erase(at, part.Length());
    out = longer;
    return true;
}

void hxCInventoryObject::combineApply(const hxStr& otherPart) {
    // Only the combination changes. The layer name stays, and with it the progress key under which
    // the combination is stored.
    combinedName = ZB50::TString::Format("INV-%s-%s", NameFieldGet(1, name).c_str(), otherPart.c_str());
    combinedTextRefresh();
    if (iconPath.IsEmpty()) return;
    // The folder is kept and only the file part is replaced: "find/icons/handle" becomes
    // "find/icons/blade" for the part "blade". An item without a set path needs nothing here,
    // since iconPathGet works it out from the new combination.
    const int32_t slash = iconPath.FindChar('/', ZB50::kFindReverse);
    iconPath = hxStr(iconPath.Mid(0, slash + 1)) + IconFileForm(ItemPartGet(combinedName));
}

void hxCInventoryObject::barRestore(const hxStr& iconPath_) {
    iconPath = iconPath_;
    TUserProgress* progress = ProgressGet();
    const hxStr key = name + kCombinedNameSuffix;
    // A combination the item already has wins over the stored one. It is settled before itemAdd,
    // so the bar receives the item with its final name.
    if (combinedName.IsEmpty() && progress != nullptr && progress->GetItems().count(key) != 0) {
        combinedName = progress->GetItemValue(key);
        combinedTextRefresh();
    }
    if (found) {
        if (inBar) hxCGUIInventory::itemAdd(this);
        if (sprite) sprite->visibleSet(false);
    }
    used = false;
}

// ---- restored items ----------------------------------------------------------

hxCRestoredInventoryObject::hxCRestoredInventoryObject(hxCInventoryObject& live)
    : hxCInventoryObject(live.name, live.scene, live.subScene, live.keep) {
    iconPath = live.iconPath;
    combinedName = live.combinedName;
    combinedTextRefresh();
    // The copy keeps answering with the live item's icon: its progress
    // entry is keyed by it.
    if (iconPath.IsEmpty()) live.iconPathGet(iconPath);
    inBar = true;
    used = false;
}

hxCRestoredInventoryObject::hxCRestoredInventoryObject(const hxStr& layerName, CPickableObjectGame* scene,
                                                       bool keep, const hxStr& iconPath_)
    : hxCInventoryObject(layerName, scene, 0, keep) {
    // The icon path and inBar are set before itemAdd hands the object to the bar, so the bar never
    // sees it half filled.
    iconPath = iconPath_;
    inBar = true;
    hxCGUIInventory::itemAdd(this);
    if (sprite) sprite->visibleSet(false);
    found = true;
    used = false;
}

void hxCRestoredInventoryObject::stateSave(hxStr&) {
    if (TUserProgress* progress = ProgressGet()) progressSave(*progress);
}

// Nothing to repair: both constructors set inBar, so a restored item does not start out on its
// way.
void hxCRestoredInventoryObject::barRepair(TUserProgress&) {}

void hxCRestoredInventoryObject::progressSave(TUserProgress& progress) {
    if (!used) EntriesWrite(*this, progress);
}

void hxCRestoredInventoryObject::combineApply(const hxStr& otherPart) {
    hxCInventoryObject::combineApply(otherPart);
    // With a path set, this gives the base's result again. It matters for an empty path, which the
    // base leaves alone, while iconPathGet in this class answers with iconPath and works nothing
    // out.
    const int32_t slash = iconPath.FindChar('/', ZB50::kFindReverse);
    iconPath = hxStr(iconPath.Mid(0, slash + 1)) + IconFileForm(ItemPartGet(combinedName));
}
