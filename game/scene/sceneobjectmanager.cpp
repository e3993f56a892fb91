/*
 * Keeps the scene's objects in one flat list and answers questions by walking it. Sub-scenes have
 * no structure of their own: their bounds follow from where the backgrounds stand, and rangeBegin
 * and rangeEnd hold the bounds of the current one. They are cached values, so subSceneRangeCompute
 * has to run again after currentSubScene or the order of the list changes, before the methods that
 * read them. Taking an object out of play only notes its pointer in outOfPlay, so positions in the
 * list stay valid while a scene is being played. Saving and loading walk the list in the same
 * order.
 */
#include "game/scene/sceneobjectmanager.h"

#include "game/scene/actionobject.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/otherobjects.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/randomitempool.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectfactory.h"
#include "helix/hxgetters.h"
#include "helix/hxitexture.h"
#include "helix/hxiimage.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <typeinfo>

namespace {
constexpr char kBackgroundText[] = "Background";
constexpr char kHogEntranceTag[] = "SUBH";
} // namespace

// Type and display text must both match, so a scene object with another text does not split the
// list. A null object answers false, because the failed cast ends the test before the text is
// read.
bool IsBackgroundObject(hxCPickableObject* object) {
    return dynamic_cast<hxCSceneObject*>(object) != nullptr &&
           object->displayNameGet() == hxStr(kBackgroundText);
}

hxCSceneObjectManager::hxCSceneObjectManager(CPickableObjectGame* scene_) : scene(scene_) {}

hxCSceneObjectManager::~hxCSceneObjectManager() {
    objectsDelete();
}

// Any value other than 1 leaves the scene not forced empty.
void hxCSceneObjectManager::forcedEmptySceneRead(hxIWindowStyle& style) {
    forcedEmpty = style.intGet("forcedEmptyScene") == 1;
}

void hxCSceneObjectManager::objectsDelete() {
    // An object listed twice is deleted once.
    std::set<hxCPickableObject*> deleted;
    for (hxCPickableObject* object : objects)
        if (deleted.insert(object).second) delete object;
    objects.clear();
    // The noted pointers refer to objects just deleted. Left in place, one could equal the address
    // of an object created later, which would then count as out of play from the start.
    outOfPlay.clear();
    rangeBegin = rangeEnd = 0;
}

// A new object goes to the end of the list, which is the top layer. When the factory answers null
// the list stays unchanged.
hxCPickableObject* hxCSceneObjectManager::layerObjectAdd(const hxStr& layerName, uint16_t subScene) {
    std::unique_ptr<hxCPickableObject> object = CreateSceneObject(layerName, subScene, scene);
    if (!object) return nullptr;
    objects.push_back(object.release());
    return objects.back();
}

std::unique_ptr<hxCMovingObject> hxCSceneObjectManager::movingObjectAdd(const hxStr& layerName,
                                                                        CPickableObjectGame* scene) {
    return std::make_unique<hxCMovingObject>(layerName, scene, 0);
}

void hxCSceneObjectManager::objectAppend(hxCPickableObject* object) {
    if (object != nullptr) objects.push_back(object);
}

// ---- ranges and sub-scenes ------------------------------------------------------

size_t hxCSceneObjectManager::nextBackground(size_t from) const {
    // Position from is itself tested, so a caller that wants the following background passes its
    // own position plus one. The result is objects.size() when no background is left.
    while (from < objects.size() && !IsBackgroundObject(objects[from]))
        ++from;
    return from;
}

// With backgrounds at 0, 4 and 9 in a list of 12, n = 1 gives 4, n = 2 gives 9 and n = 3 gives 12,
// the end. Zero and negative numbers give 0 without looking for a background.
size_t hxCSceneObjectManager::subSceneStart(int32_t n) const {
    if (n <= 0) return 0;
    // Sub-scene n starts at its own background, the (n+1)-th of the list.
    size_t at = nextBackground(0);
    for (int32_t seen = 0; seen < n && at < objects.size(); ++seen)
        at = nextBackground(at + 1);
    return at;
}

// The range is half open and includes the sub-scene's own background. With backgrounds at 0, 4 and
// 9 among 12 objects, sub-scene 1 is [4, 9) and the last, 2, is [9, 12). A number past the last
// sub-scene gives the empty range [12, 12).
void hxCSceneObjectManager::subSceneRangeCompute() {
    rangeBegin = subSceneStart(currentSubScene);
    rangeEnd = rangeBegin < objects.size() ? nextBackground(rangeBegin + 1) : objects.size();
}

void hxCSceneObjectManager::entrancesCollect() {
    entranceSubScenes.clear();
    listSubScenes.clear();
    for (hxCPickableObject* object : objects)
        SubSceneEntranceCollect(object, entranceSubScenes, listSubScenes);
    // A scene without any list sub-scene is played as if the main scene had the list. Sub-scene 0
    // may already be among the entrances, so it is looked up first to keep it from being entered
    // twice.
    if (listSubScenes.empty()) {
        listSubScenes.push_back(0);
        if (std::find(entranceSubScenes.begin(), entranceSubScenes.end(), 0) == entranceSubScenes.end())
            entranceSubScenes.push_back(0);
    }
}

bool hxCSceneObjectManager::listSubSceneContains(const hxCPickableObject* object) const {
    return std::find(listSubScenes.begin(), listSubScenes.end(), object->subScene) != listSubScenes.end();
}

// Looks for the tag anywhere in the name, for example "SUBH2" for n = 2, among the action objects
// of the act. Only the first match in list order is marked found; without mark the call changes
// nothing.
bool hxCSceneObjectManager::entranceFind(int32_t n, const hxStr& act, bool mark) {
    const hxStr tag = ZB50::TString::Format("%s%d", kHogEntranceTag, n);
    for (hxCPickableObject* object : objects) {
        if (!dynamic_cast<hxCActionObject*>(object) || !object->inActGet(act)) continue;
        if (object->name.Find(tag) < 0) continue;
        if (mark) object->found = true;
        return true;
    }
    return false;
}

// Searches for the same tag as entranceFind, but only among hxCHOGObject entries, and has no
// marking.
bool hxCSceneObjectManager::hogEntranceExists(int32_t n, const hxStr& act) {
    const hxStr tag = ZB50::TString::Format("%s%d", kHogEntranceTag, n);
    for (hxCPickableObject* object : objects)
        if (dynamic_cast<hxCHOGObject*>(object) && object->inActGet(act) && object->name.Find(tag) >= 0)
            return true;
    return false;
}

// Reads the cached range, which must already belong to currentSubScene. Both an active list item
// and an entrance in the act are needed. Whether the item is found or out of play is not asked
// here.
void hxCSceneObjectManager::subSceneListUpdate(const hxStr& act) {
    bool listed = false;
    // The second bound keeps the index inside the list should it have become shorter since the
    // range was computed.
    for (size_t i = rangeBegin; i < rangeEnd && i < objects.size() && !listed; ++i)
        listed = objects[i]->active && objects[i]->inListGet();
    subSceneHasList = listed && entranceFind(currentSubScene, act, false);
}

// Works out the bounds itself instead of using the cached range, so a sub-scene that is not
// current can be asked about too. The entrance search runs once and its answer goes to each call
// of test.
bool hxCSceneObjectManager::subSceneAnyMatch(TObjectTest test, int32_t n, const hxStr& act) {
    size_t at = subSceneStart(n);
    // Without this step the loop below would stop at once on the sub-scene's own background.
    if (at < objects.size() && IsBackgroundObject(objects[at])) ++at;
    const bool hog = hogEntranceExists(n, act);
    for (; at < objects.size() && !IsBackgroundObject(objects[at]); ++at)
        if (test(objects[at], hog, n)) return true;
    return false;
}

// ---- acts and activation --------------------------------------------------------

void hxCSceneObjectManager::actApply(const hxStr& act) {
    for (hxCPickableObject* object : objects)
        object->actApply(act);
}

// The flag is assigned both ways: a plain item that is found or does not belong to the act is
// switched off, not just left alone.
void hxCSceneObjectManager::plainItemsReactivate(const hxStr& act) {
    for (hxCPickableObject* object : objects)
        if (object->isPlainGet()) object->active = !object->found && object->inActGet(act);
}

void hxCSceneObjectManager::navigationRefresh() {
    for (hxCPickableObject* object : objects)
        if (auto* arrow = dynamic_cast<hxCNavigationObject*>(object)) arrow->active = arrow->targetOpenGet();
}

// A background without target acts keeps the active flag it has; only those with a condition are
// decided here.
void hxCSceneObjectManager::sceneObjectsRefresh() {
    for (hxCPickableObject* object : objects)
        if (auto* background = dynamic_cast<hxCSceneObject*>(object);
            background && !background->targetActs.IsEmpty())
            background->active = background->targetActMatch();
}

void hxCSceneObjectManager::inventoryRefresh() {
    for (hxCPickableObject* object : objects) {
        auto* item = dynamic_cast<hxCInventoryObject*>(object);
        if (item && item->found && item->inBar && !item->used && item->iconPath.IsEmpty()) item->used = true;
    }
}

// The text may stand anywhere in a name, so one call can activate several objects, whereas
// objectFindByName wants the whole name and stops at the first.
void hxCSceneObjectManager::activateByName(const std::shared_ptr<hxISprite>& root, const hxStr& text) {
    for (hxCPickableObject* object : objects) {
        if (object->name.Find(text) < 0) continue;
        object->active = true;
        object->layerAttach(root, false, hxStr());
    }
}

void hxCSceneObjectManager::triggersDone(hxCPickableObject* found) {
    for (hxCPickableObject* object : objects)
        if (auto* mask = dynamic_cast<hxCPrerequisteListMaskObject*>(object)) mask->triggerDone(found);
}

void hxCSceneObjectManager::styleRead(hxIWindowStyle& style) {
    for (hxCPickableObject* object : objects) {
        if (auto* mask = dynamic_cast<hxCPrerequisteListMaskObject*>(object)) mask->triggersRead(style);
        if (auto* arrow = dynamic_cast<hxCNavigationObject*>(object)) arrow->targetRead(style);
        // The exact type is compared because a dynamic_cast would also accept classes derived from
        // hxCSceneObject, which are to be passed over here. The equality also makes the
        // static_cast below valid.
        if (typeid(*object) == typeid(hxCSceneObject))
            static_cast<hxCSceneObject*>(object)->targetActsRead(style);
    }
}

// ---- attaching sprites ----------------------------------------------------------

void hxCSceneObjectManager::spritesDetach(const std::shared_ptr<hxISprite>& root) {
    // A null root still clears the attached flags; only the removal from the parent is skipped.
    // Objects without a sprite keep their flag.
    for (hxCPickableObject* object : objects) {
        if (!object->sprite) continue;
        if (root) root->childRemove(object->sprite);
        object->attached = false;
    }
}

void hxCSceneObjectManager::rangeSpritesSet(const std::shared_ptr<hxISprite>& root, bool add) {
    // The end is searched afresh from rangeBegin, so objects added to this run since the range was
    // computed are included. The loop starts one further on, which leaves the background's own
    // sprite as it is.
    const size_t end = rangeBegin < objects.size() ? nextBackground(rangeBegin + 1) : objects.size();
    for (size_t i = rangeBegin + 1; i < end; ++i) {
        hxCPickableObject* object = objects[i];
        if (!object->active || !object->sprite || !root) continue;
        if (add) {
            // A found object is never shown again; one restored from a saved
            // state has a fresh, visible sprite.
            if (!object->found) root->childAdd(object->sprite);
        } else {
            root->childRemove(object->sprite);
            object->attached = false;
        }
    }
}

// The caller passes a position behind the background: if first is itself a background, nothing
// attaches and the answer is 0.
uint16_t hxCSceneObjectManager::rangeAttach(size_t first, const hxStr& act,
                                            const std::shared_ptr<hxISprite>& root, bool force) {
    hxCRandomItemPool fixed;
    uint16_t groups = 0;
    for (size_t i = first; i < objects.size() && !IsBackgroundObject(objects[i]); ++i) {
        hxCPickableObject* object = objects[i];
        // layerAttach has to stay first in this condition, since it does the attaching and the
        // later tests may cut the evaluation short. Those tests only decide what is counted, and
        // the pool refuses an item that adds nothing new.
        if (object->layerAttach(root, force, act) && object->inListGet() && !object->isPlainGet() &&
            fixed.itemAdd(object))
            ++groups;
    }
    return groups;
}

void hxCSceneObjectManager::backgroundShow(hxIImage& image) {
    // Goes by the display text alone, without the type test of IsBackgroundObject. The first match
    // from the bottom wins, and without one the image is not touched.
    for (hxCPickableObject* object : objects)
        if (object->displayNameGet() == hxStr(kBackgroundText)) {
            image.textureSet(object->textureGet(), 1.0f);
            return;
        }
}

// Uses the same search as backgroundShow, so both speak of the same object. A background without a
// texture gives an empty name instead of letting the search go on to a later one.
hxStr hxCSceneObjectManager::backgroundPictureGet() {
    for (hxCPickableObject* object : objects)
        if (object->displayNameGet() == hxStr(kBackgroundText)) {
            std::shared_ptr<hxITexture> texture = object->textureGet();
            return texture ? texture->nameGet() : hxStr();
        }
    return hxStr();
}

// ---- queries ------------------------------------------------------------------

hxCPickableObject* hxCSceneObjectManager::firstRemainingFind(CPickableObjectGame* game, bool plainToo) {
    // Without a game the act is an empty string, and inActGet decides on that.
    const hxStr act = game != nullptr ? game->act : hxStr();
    for (hxCPickableObject* object : objects) {
        // Candidates are tried from the bottom layer up and from all sub-scenes that have a list,
        // not just the current one. The first to pass every test is the answer.
        if (!inPlayGet(object) || !object->active || !object->inActGet(act)) continue;
        if (!listSubSceneContains(object) || !object->hintableGet() || object->found) continue;
        if (object->isPlainGet() && !plainToo) continue;
        if (dynamic_cast<hxCEmptySceneObject*>(object) || dynamic_cast<hxCNonListPickableObject*>(object))
            continue;
        return object;
    }
    return nullptr;
}

// Unlike firstRemainingFind this looks only at the current range and at what is attached, and it
// asks neither for the act nor for the active flag.
bool hxCSceneObjectManager::attachedHintableRemains() {
    for (size_t i = rangeBegin; i < rangeEnd && i < objects.size(); ++i) {
        hxCPickableObject* object = objects[i];
        if (inPlayGet(object) && object->attached && object->hintableGet() && !object->found) return true;
    }
    return false;
}

// Goes by each object's subScene field and not by the cached range, so the answer holds while
// another sub-scene is current. Without an entrance tagged "SUBH0" in the act, the main scene
// counts as having no list left.
bool hxCSceneObjectManager::mainListRemains(const hxStr& act) {
    if (!entranceFind(0, act, false)) return false;
    return std::any_of(objects.begin(), objects.end(), [&](hxCPickableObject* object) {
        return object->subScene == 0 && inPlayGet(object) && object->active && object->inListGet() &&
               !object->found && object->inActGet(act);
    });
}

bool hxCSceneObjectManager::toggleActiveRemains() {
    for (size_t i = rangeBegin; i < rangeEnd && i < objects.size(); ++i)
        if (dynamic_cast<hxCHOGToggleObject*>(objects[i]) && objects[i]->active) return true;
    return false;
}

int32_t hxCSceneObjectManager::playableCount(bool unfoundOnly) {
    return static_cast<int32_t>(std::count_if(
        objects.begin(), objects.end(), [&](hxCPickableObject* o) { return PlayableTest(o, unfoundOnly); }));
}

hxCPickableObject* hxCSceneObjectManager::objectFindByName(const hxStr& text) {
    for (hxCPickableObject* object : objects)
        if (object->name == text) return object;
    return nullptr;
}

// The search wraps round the end. From position 3 of 5 it tries 4, 0, 1, 2 and last 3 itself, so a
// sole plain item is its own successor. An object that is not in the list gives null.
hxCPickableObject* hxCSceneObjectManager::nextObjectGet(hxCPickableObject* object) {
    const auto at = std::find(objects.begin(), objects.end(), object);
    if (at == objects.end()) return nullptr;
    const size_t from = static_cast<size_t>(at - objects.begin());
    for (size_t step = 1; step <= objects.size(); ++step) {
        hxCPickableObject* candidate = objects[(from + step) % objects.size()];
        if (candidate->isPlainGet()) return candidate;
    }
    return nullptr;
}

hxCPickableObject* hxCSceneObjectManager::lastObjectGet() {
    return objects.empty() ? nullptr : objects.back();
}

// Both tests are needed: outOfPlay says nothing of objects that were never listed. The pointer is
// only compared, never followed. Each call scans the list, so asking it for every object costs
// quadratic time.
bool hxCSceneObjectManager::inPlayGet(const hxCPickableObject* object) const {
    return outOfPlay.count(object) == 0 && std::find(objects.begin(), objects.end(), object) != objects.end();
}

// ---- changing the list ----------------------------------------------------------

void hxCSceneObjectManager::EraseObject(hxCPickableObject* object) {
    // Only pointers from the list are noted, which keeps foreign objects out of the set. The
    // object is neither deleted nor detached here.
    if (std::find(objects.begin(), objects.end(), object) != objects.end()) outOfPlay.insert(object);
}

// Takes out duplicates too and deletes nothing, so the caller must put the object back or it has
// no owner. A note in outOfPlay survives the move.
void hxCSceneObjectManager::occurrencesRemove(hxCPickableObject* object) {
    objects.erase(std::remove(objects.begin(), objects.end(), object), objects.end());
}

void hxCSceneObjectManager::objectMoveToBottom(hxCPickableObject* object) {
    // Only an object of the list moves: the list must not take over another's.
    if (std::find(objects.begin(), objects.end(), object) == objects.end()) return;
    // Removing and reinserting shifts positions, and the cached range is not adjusted. Duplicates
    // collapse into the one entry put back.
    occurrencesRemove(object);
    objects.push_front(object);
}

void hxCSceneObjectManager::objectMoveToTop(hxCPickableObject* object) {
    if (std::find(objects.begin(), objects.end(), object) == objects.end()) return;
    occurrencesRemove(object);
    objects.push_back(object);
}

void hxCSceneObjectManager::positionsShuffle(size_t first, size_t last, const hxCColour& colour,
                                             const TToleranceTest& withinTolerance) {
    last = std::min(last, objects.size());
    hxIPlatform* platform = hxPlatformGet();
    // An empty span has to end here, because the length is used as a divisor below.
    if (first >= last || platform == nullptr) return;
    const uint32_t length = static_cast<uint32_t>(last - first);
    for (size_t i = first; i < last; ++i) {
        hxCPickableObject* piece = objects[i];
        // Backgrounds and pieces without a sprite take no part: they are not moved, not coloured
        // and not accepted as partners.
        if (dynamic_cast<hxCSceneObject*>(piece) || !piece->sprite) continue;
        for (int32_t draw = 0; draw < kShuffleDrawLimit; ++draw) {
            // The remainder keeps the draw inside the span: with first 5, last 9 and a random
            // value of 10, length is 4 and the partner stands at 5 + 2 = 7. A piece can draw
            // itself, in which case the exchange changes nothing.
            hxCPickableObject* partner = objects[first + platform->randomGet() % length];
            if (dynamic_cast<hxCSceneObject*>(partner) || !partner->sprite) continue;
            // Both positions are read before either is written, otherwise the second piece would
            // get its own place back.
            const hxV3d here = piece->posGet(), there = partner->posGet();
            // The pair is refused if either piece would land within its tolerance. An empty
            // function accepts any pair.
            if (withinTolerance && (withinTolerance(piece, there) || withinTolerance(partner, here)))
                continue;
            piece->sprite->posSet(there);
            partner->sprite->posSet(here);
            break;
        }
        piece->colourSet(colour);
    }
}

void hxCSceneObjectManager::objectsTakeAll(TObjectList& out, const std::shared_ptr<hxISprite>& root) {
    // Detaching comes first because it walks the list that is emptied below. Once the list is
    // empty, objectsDelete finds nothing and the objects live on with the caller.
    spritesDetach(root);
    out.insert(out.end(), objects.begin(), objects.end());
    objects.clear();
    outOfPlay.clear();
    rangeBegin = rangeEnd = 0;
}

// ---- per frame --------------------------------------------------------------------

void hxCSceneObjectManager::objectsUpdate() {
    // By index: an update may add to the list.
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i]->update();
}

void hxCSceneObjectManager::objectsPostDraw() {
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i]->postDraw();
}

// ---- state ----------------------------------------------------------------------

void hxCSceneObjectManager::stateWrite(hxStr& text) {
    for (hxCPickableObject* object : objects)
        object->recordWrite(text);
}

void hxCSceneObjectManager::stateRead(const hxStr& text) {
    // The objects are given a working copy in list order, the order in which stateWrite wrote
    // them, so the caller's text stays intact.
    hxStr rest = text;
    for (hxCPickableObject* object : objects)
        object->stateLoad(rest);
}

// Pairs new objects with old ones in one of two ways. By place, display name and home position
// must be exactly equal, and the first such old object is taken. Otherwise pairing goes by order,
// which needs both lists to hold their layers in the same sequence.
void hxCSceneObjectManager::stateCopyFrom(const TObjectList& old, bool byPlace, bool withPositions) {
    size_t oldIndex = 0;
    for (hxCPickableObject* object : objects) {
        hxCPickableObject* partner = nullptr;
        if (byPlace) {
            for (hxCPickableObject* candidate : old)
                if (candidate->displayName == object->displayName &&
                    candidate->homePos.x == object->homePos.x && candidate->homePos.y == object->homePos.y &&
                    candidate->homePos.z == object->homePos.z) {
                    partner = candidate;
                    break;
                }
        } else {
            // Restored items have no layer of their own to pair with.
            if (dynamic_cast<hxCRestoredInventoryObject*>(object)) continue;
            // The index advances only when a partner is taken, so a skipped restored item does not
            // shift the pairs: new objects R, A, B against old A, B still pair A with A and B with
            // B.
            if (oldIndex < old.size()) partner = old[oldIndex++];
        }
        // A layer the old scene did not have keeps its fresh state.
        if (partner == nullptr) continue;
        if (withPositions && object->sprite && partner->sprite)
            object->sprite->sameLocationAndOrientationSet(partner->sprite);
        object->stateCopy(*partner);
    }
}

void hxCSceneObjectManager::restoredInventoryCopy(const TObjectList& old) {
    for (hxCPickableObject* object : old)
        if (auto* item = dynamic_cast<hxCRestoredInventoryObject*>(object)) {
            // The old list keeps its objects, so a separate copy is made for this list to own. The
            // cast to the base selects the constructor that takes an inventory item rather than
            // the copy constructor; stateCopy then brings over the state.
            auto* copy = new hxCRestoredInventoryObject(static_cast<hxCInventoryObject&>(*item));
            copy->stateCopy(*item);
            objects.push_back(copy);
        }
}
