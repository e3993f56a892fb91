/*
 * Turns a layer name into the scene object its tag asks for. CreateSceneObject walks a table that
 * pairs a name test with a maker function, and the first row that matches ends the search. The
 * makers share one signature, so a new kind of object normally needs just a row, but its position
 * matters because some tags contain others. The public tag tests serve as rows of the same table,
 * which keeps outside callers and the factory in agreement.
 */
#include "game/scene/sceneobjectfactory.h"

#include "game/scene/actionobject.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/sceneobject.h"
#include "game/scene/tutorialobject.h"

#include <initializer_list>
#include <new>

namespace {

using TMaker = hxCPickableObject* (*)(const hxStr& name, uint16_t subScene, CPickableObjectGame* scene);

template <class T> hxCPickableObject* Make(const hxStr& name, uint16_t subScene, CPickableObjectGame* scene) {
    // The constructor takes the scene before the sub-scene, the reverse of the maker's signature.
    // When memory runs out the result is null, which CreateSceneObject passes on.
    return new (std::nothrow) T(name, scene, subScene);
}

// Keep is a template parameter so that both item kinds fit the plain maker pointer: "INV-" uses
// false and "TLZ-" true.
template <bool Keep>
hxCPickableObject* MakeItem(const hxStr& name, uint16_t subScene, CPickableObjectGame* scene) {
    return new (std::nothrow) hxCInventoryObject(name, scene, subScene, Keep);
}

// Entrances load their sparkle right after construction.
template <class T>
hxCPickableObject* MakeEntrance(const hxStr& name, uint16_t subScene, CPickableObjectGame* scene) {
    T* entrance = new (std::nothrow) T(name, scene, subScene);
    if (entrance != nullptr) entrance->resourcesLoad();
    return entrance;
}

// The dash is part of the tag, so "TUT-" does not match "TUTN-" and the direction forms must be
// listed one by one.
constexpr const char* kTutTags[] = {"TUT-", "TUTN-", "TUTE-", "TUTS-", "TUTW-"};
// Each of these contains the "NAV" tag of the same direction, as "TNAVN-" contains "NAVN-".
constexpr const char* kTnavTags[] = {"TNAVN-",  "TNAVNE-", "TNAVE-",  "TNAVSE-", "TNAVS-",
                                     "TNAVSW-", "TNAVW-",  "TNAVNW-", "TNAVIN-"};
constexpr const char* kNavTags[] = {"NAVN-",  "NAVNE-", "NAVE-",  "NAVSE-", "NAVS-",
                                    "NAVSW-", "NAVW-",  "NAVNW-", "NAVIN-"};
constexpr char kPckTag[] = "PCK-";

template <size_t N> bool HasAny(const hxStr& name, const char* const (&tags)[N]) {
    for (const char* tag : tags)
        if (name.Find(tag) >= 0) return true;
    return false;
}

bool Has(const hxStr& name, const char* tag) {
    return name.Find(tag) >= 0;
}

// The tag rows in the order they are tried; the first match decides. A row
// without a maker makes no object.
struct TTagRow {
    bool (*test)(const hxStr& name);
    TMaker make;
};

// Keep "TNAV" ahead of "NAV" and "SUBH" ahead of "SUB", since the later test of each pair also
// matches the earlier tag. A name with two tags takes the earlier row: "PCK-KEY-coin" becomes a
// plain pickable object, not a key. "BNSL-" and "BNS-" do not contain each other, so their order
// is free.
const TTagRow kTagRows[] = {
    {[](const hxStr& n) { return Has(n, "Background"); }, Make<hxCSceneObject>},
    {LayerHasTutTag, Make<hxCTutorialObject>},
    {LayerHasPckTag, Make<hxCPickableObject>},
    {[](const hxStr& n) { return Has(n, "REQ-"); }, Make<hxCRequiredObject>},
    {[](const hxStr& n) { return Has(n, "KEY-"); }, Make<hxCKeyObject>},
    {[](const hxStr& n) { return Has(n, "INV-"); }, MakeItem<false>},
    {[](const hxStr& n) { return Has(n, "TLZ-"); }, MakeItem<true>},
    {[](const hxStr& n) { return Has(n, "PRE-"); }, Make<hxCPrerequisteInventoryMaskObject>},
    {[](const hxStr& n) { return Has(n, "PRD-"); }, Make<hxCPrerequisteDisabledInventoryMaskObject>},
    {[](const hxStr& n) { return Has(n, "MSG-"); }, Make<hxCMessageObject>},
    {[](const hxStr& n) { return Has(n, "HOT-"); }, Make<hxCNonListPickableObject>},
    {[](const hxStr& n) { return Has(n, "MSK-"); }, Make<hxCPrerequisteListMaskObject>},
    {LayerHasTnavTag, nullptr},
    {LayerHasNavTag, Make<hxCNavigationObject>},
    {[](const hxStr& n) { return Has(n, "SUBH"); }, MakeEntrance<hxCHOGObject>},
    {[](const hxStr& n) { return Has(n, "SUB"); }, MakeEntrance<hxCActionObject>},
    {[](const hxStr& n) { return Has(n, "TOG-"); }, Make<hxCHOGToggleObject>},
    {[](const hxStr& n) { return Has(n, "BNSL-"); }, Make<hxCBonusObject>},
    {[](const hxStr& n) { return Has(n, "BNS-"); }, Make<hxCBonusNonListObject>},
    {[](const hxStr& n) { return Has(n, "EMP-"); }, Make<hxCEmptySceneObject>},
    {[](const hxStr& n) { return Has(n, "TOT-"); }, Make<hxCTrickOrTreatObject>},
    {[](const hxStr& n) { return Has(n, "TOTL-"); }, Make<hxCTrickOrTreatListObject>},
};

// Rows from this one on are tried only without a "PCK-" tag.
constexpr size_t kFirstRowAfterPck = 3;

} // namespace

std::unique_ptr<hxCPickableObject> CreateSceneObject(const hxStr& layerName, uint16_t subScene,
                                                     CPickableObjectGame* scene) {
    const bool pck = LayerHasPckTag(layerName);
    for (size_t row = 0; row < std::size(kTagRows); ++row) {
        if (row >= kFirstRowAfterPck && pck) break;
        if (!kTagRows[row].test(layerName)) continue;
        // A matching row without a maker must end the search: if "TNAVE-arrow" went on, the "NAV"
        // row would make it a navigation object.
        if (kTagRows[row].make == nullptr) return nullptr;
        // Ownership passes to the caller here. The pointer is null if the maker could not
        // allocate.
        return std::unique_ptr<hxCPickableObject>(kTagRows[row].make(layerName, subScene, scene));
    }
    return nullptr;
}

bool LayerHasPckTag(const hxStr& layerName) {
    return Has(layerName, kPckTag);
}

bool LayerHasTutTag(const hxStr& layerName) {
    return HasAny(layerName, kTutTags);
}

bool LayerHasTnavTag(const hxStr& layerName) {
    return HasAny(layerName, kTnavTags);
}

// Also true for "TNAV" names, so a caller that needs to tell them apart must ask LayerHasTnavTag
// first.
bool LayerHasNavTag(const hxStr& layerName) {
    return HasAny(layerName, kNavTags);
}
