/*
 * Gives the scene layers that are not collected their behaviour: backgrounds tied to acts, masks
 * that vanish once their prerequisites are done, and masks that want an inventory item. A click on
 * an item mask enters foundHandle, which asks the inventory bar for the item, starts the
 * completion effects and either finishes at once or leaves that to update. Finishing goes through
 * foundMark, which reports the mask to the scene's object list so that list masks can drop its
 * name from their triggers. Backgrounds and list masks append their own keyed values to the saved
 * text after their base class.
 */
#include "game/scene/sceneobject.h"

#include "game/scene/guiinventory.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowstyle.h"

using ZB50::kFindReverse;

namespace {

constexpr char kActTag[] = "ACT";
constexpr char kTriggersKey[] = " trig ";
// Saved in place of an empty trigger list, so that loading can tell a finished mask from a record
// that has no triggers value.
constexpr char kNoTriggers[] = "empty";
constexpr char kHintKeyPrefix[] = "hint-";
// Keep items go back to the bar without a message.
constexpr bool kQuietRelease = true;

// The part names the act of the scene: the numbers after their "ACT" agree.
bool SingleActMatch(hxStr part, const hxStr& currentAct) {
    const int32_t at = part.Find(kActTag);
    // The 3 here and below is the length of kActTag; change them together.
    if (at >= 0) part.Erase(at, 3);
    hxStr current = currentAct;
    // The last "ACT" counts here, so a current act "CH1ACT2" is reduced to "2" and agrees with the
    // part "ACT2".
    const int32_t last = current.Find(kActTag, kFindReverse);
    if (last >= 0) current.Erase(0, last + 3);
    return part.ToInt() == current.ToInt();
}

} // namespace

hxCSceneObject::hxCSceneObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene)
    : hxCPickableObject(layerName, scene, subScene) {}

void hxCSceneObject::stateCopy(const hxCPickableObject& other) {
    hxCPickableObject::stateCopy(other);
    // Copying from an object of another class leaves targetActs as it was.
    if (auto* background = dynamic_cast<const hxCSceneObject*>(&other)) targetActs = background->targetActs;
}

void hxCSceneObject::stateLoad(hxStr& text) {
    const int32_t p = name.IsEmpty() ? -1 : StateTokenFind(text, name);
    if (p >= 0) {
        const int32_t end = text.Find("End", 0, p);
        // The lookup is confined to this object's record, up to "End" or the end of the text, so a
        // record without the key cannot pick up the value of a later object.
        const hxStr record = text.Mid(p, end < 0 ? -1 : end - p);
        hxStr value;
        if (RecordValueGet(record, 0, targetActsKey, value) && !value.IsEmpty()) targetActs = value;
    }
    // The base gets the text by non-const reference, so the own value is read before this call.
    hxCPickableObject::stateLoad(text);
}

void hxCSceneObject::stateSave(hxStr& text) {
    hxCPickableObject::stateSave(text);
    if (!targetActs.IsEmpty()) text += targetActsKey + targetActs;
}

bool hxCSceneObject::hitTest(const hxPoint&, int32_t) {
    return false;
}

bool hxCSceneObject::layerAttach(const std::shared_ptr<hxISprite>& layer, bool, const hxStr& act) {
    if (!inActGet(act) || !inCurrentSubSceneGet() || !active) return false;
    if (sprite && layer) layer->childAdd(sprite);
    // Set even when there is no sprite or layer to join. A refusal above does not clear it.
    attached = true;
    return true;
}

bool hxCSceneObject::foundHandle(const hxPoint&) {
    return false;
}

void hxCSceneObject::targetActsRead(hxIWindowStyle& style) {
    hxStr key = displayName;
    // The display text "Old Barn" is looked up as "Old_Barn". triggersRead, in contrast, uses the
    // display text unchanged.
    ReplaceAll(key, " ", "_");
    targetActs = style.stringGet(key);
}

bool hxCSceneObject::targetActMatch() {
    const hxStr current = scene != nullptr ? scene->act : hxStr();
    if (targetActs.FindChar('-') < 0) return SingleActMatch(targetActs, current);
    // Tries the parts from left to right: with "ACT1-ACT3" in act 3, "ACT1" fails, the rest
    // becomes "ACT3", and that last part matches.
    hxStr rest = targetActs;
    for (;;) {
        const int32_t dash = rest.FindChar('-');
        const hxStr part = dash < 0 ? rest : hxStr(rest.Mid(0, dash));
        if (SingleActMatch(part, current)) return true;
        if (dash < 0) return false;
        rest = rest.Mid(dash + 1, -1);
    }
}

bool hxCPrerequisteListMaskObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("MSK-") >= 0;
}

void hxCPrerequisteListMaskObject::stateCopy(const hxCPickableObject& other) {
    hxCSceneObject::stateCopy(other);
    if (auto* mask = dynamic_cast<const hxCPrerequisteListMaskObject*>(&other)) triggers = mask->triggers;
}

void hxCPrerequisteListMaskObject::stateLoad(hxStr& text) {
    const int32_t p = name.IsEmpty() ? -1 : StateTokenFind(text, name);
    hxStr value;
    if (p >= 0 && RecordValueGet(text, p, kTriggersKey, value)) {
        if (value == hxStr(kNoTriggers)) {
            // Every prerequisite was done: the mask is gone.
            triggers = hxStr();
            // layerAttach refuses a mask without triggers, but a sprite that is already on a layer
            // has to be hidden here.
            if (sprite) sprite->visibleSet(false);
        } else {
            triggers = value;
        }
    }
    hxCSceneObject::stateLoad(text);
}

void hxCPrerequisteListMaskObject::stateSave(hxStr& text) {
    hxCSceneObject::stateSave(text);
    text += kTriggersKey;
    text += triggers.IsEmpty() ? hxStr(kNoTriggers) : triggers;
}

void hxCPrerequisteListMaskObject::triggersRead(hxIWindowStyle& style) {
    triggers = style.stringGet(displayName);
}

bool hxCPrerequisteListMaskObject::hitTest(const hxPoint& point, int32_t alphaThreshold) {
    return sprite && attached && sprite->hitTest(point, alphaThreshold);
}

bool hxCPrerequisteListMaskObject::layerAttach(const std::shared_ptr<hxISprite>& layer, bool,
                                               const hxStr& act) {
    if (!inActGet(act) || !inCurrentSubSceneGet() || triggers.IsEmpty()) return false;
    if (sprite && layer) layer->childAdd(sprite);
    // An inactive mask is still drawn, but without this flag hitTest ignores it.
    if (active) attached = true;
    return true;
}

void hxCPrerequisteListMaskObject::triggerDone(hxCPickableObject* object) {
    // The disabled kind derives from this class, so its masks count as prerequisites too.
    if (dynamic_cast<hxCPrerequisteInventoryMaskObject*>(object) == nullptr) return;
    const hxStr done = NameTailGet(object->name);
    if (done.IsEmpty()) return;
    const int32_t at = triggers.Find(done);
    if (at < 0) return;
    // With triggers "doorlamp", finishing PRE-rusty_key-door leaves "lamp"; once "lamp" is done as
    // well, the list is empty and the mask hides.
    triggers.Erase(at, done.Length());
    if (triggers.IsEmpty() && sprite) sprite->visibleSet(false);
}

// ---- prerequisite masks ------------------------------------------------------

hxStr RequiredItemGet(const hxCPickableObject& mask) {
    hxStr item = mask.name;
    int32_t dash = item.FindChar('-');
    // Removes the tag, then the last field: "PRE-rusty_key-door" becomes "rusty_key-door", then
    // "rusty_key". Dashes between those two cuts stay in the item name.
    if (dash >= 0) item.Erase(0, dash + 1);
    dash = item.FindChar('-', kFindReverse);
    if (dash >= 0) item.Erase(dash, -1);
    ReplaceAll(item, "_", " ");
    return item;
}

bool PrereqEffectsLoad(hxCPickableObject& owner, std::shared_ptr<hxIAnimatedSprite>& animSprite,
                       std::shared_ptr<hxIFxSprite>& fxSprite) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr || owner.scene == nullptr) return false;
    const hxStr folder = SceneFolderGet(*owner.scene);
    // For the display text "Old Door" the files are "Old_Door.xml" for the animation and
    // "Old_Door.lua" for the effect. Either may be missing, and its pointer is then left
    // untouched.
    hxStr base = owner.displayNameGet();
    ReplaceAll(base, " ", "_");
    const hxStr animation = folder + "/" + base + ".xml";
    if (AssetExists(animation)) {
        animSprite = factory->animatedSpriteCreate(0);
        if (animSprite) {
            animSprite->textureSet(factory->animatedTextureCreate(animation));
            // The animation takes the place of the owner's sprite, which foundHandle of the item
            // mask hides right after loading.
            if (owner.sprite) animSprite->posSet(owner.sprite->posGet());
            animSprite->animationPlay();
        }
    }
    const hxStr effect = folder + "/" + base + ".lua";
    if (AssetExists(effect)) fxSprite = factory->fxSpriteCreate(effect, 0, hxPoint(0, 0));
    return animSprite || fxSprite;
}

bool PrereqEffectsRunning(const std::shared_ptr<hxIAnimatedSprite>& animSprite,
                          const std::shared_ptr<hxIFxSprite>& fxSprite) {
    // A null pointer counts as finished, so the result is false when neither effect exists.
    return (fxSprite && !fxSprite->doneGet()) || (animSprite && animSprite->animatingGet());
}

void hxCPrerequisteInventoryMaskObject::foundSoundPlay() {
    const hxStr file = ZB50::TString::Format("audio/sfx/%s.ogg", displayNameGet().c_str());
    if (!AssetExists(file)) {
        hxCPickableObject::foundSoundPlay();
        return;
    }
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(file, false, false, 0);
}

bool hxCPrerequisteInventoryMaskObject::requiredItemTake() {
    hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet();
    // Without an inventory bar the pick counts as a wrong one.
    return bar != nullptr && bar->itemUse(RequiredItemGet(*this));
}

void hxCPrerequisteInventoryMaskObject::hintShow() {
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
        bar->hintTextShow(StringTableTextGet(kHintKeyPrefix + displayNameGet()));
}

bool hxCPrerequisteInventoryMaskObject::foundHandle(const hxPoint& point) {
    if (!requiredItemTake()) {
        hintShow();
        return false;
    }
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet()) {
        // Looked up only after itemUse has accepted the item. An item still held with keep set
        // goes back to the bar, so it can be used again.
        hxCInventoryObject* held = bar->heldItemGet();
        if (held != nullptr && held->keep) bar->heldItemRelease(held, point, kQuietRelease);
    }
    const bool loaded = PrereqEffectsLoad(*this, animSprite, fxSprite);
    foundSoundPlay();
    if (sprite) sprite->visibleSet(false);
    if (loaded && PrereqEffectsRunning(animSprite, fxSprite)) return false; // update completes it
    foundMark();
    journalTaskAdd();
    return true;
}

void hxCPrerequisteInventoryMaskObject::update() {
    // Once found is set, the effects are neither drawn nor completed a second time.
    if (found) return;
    if (animSprite) animSprite->draw();
    if (fxSprite) fxSprite->draw();
    // The test for a loaded effect matters: before a pick both pointers are null and nothing is
    // running, so without it an untouched mask would complete itself on its first update.
    if ((animSprite || fxSprite) && !PrereqEffectsRunning(animSprite, fxSprite)) complete();
}

bool hxCPrerequisteInventoryMaskObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("PRE-") >= 0;
}

void hxCPrerequisteInventoryMaskObject::foundMark() {
    // Set before the list masks are told, so they see this mask as already found.
    found = true;
    if (scene != nullptr && scene->objects) scene->objects->triggersDone(this);
}

void hxCPrerequisteInventoryMaskObject::complete() {
    foundMark();
    // Keep this last: no member is used after the object has left the list.
    if (scene != nullptr && scene->objects) scene->objects->EraseObject(this);
}

bool hxCPrerequisteDisabledInventoryMaskObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("PRD-") >= 0;
}

bool hxCPrerequisteDisabledInventoryMaskObject::layerAttach(const std::shared_ptr<hxISprite>& layer, bool,
                                                            const hxStr& act) {
    // unlock can leave a found mask inactive, so found alone is enough to keep it on screen.
    if (!active && !found) return false;
    if (!inActGet(act) || !inCurrentSubSceneGet()) return false;
    if (sprite && layer) layer->childAdd(sprite);
    if (!found) attached = true;
    return true;
}

bool hxCPrerequisteDisabledInventoryMaskObject::foundHandle(const hxPoint&) {
    if (!requiredItemTake()) {
        hintShow();
        return false;
    }
    const bool loaded = PrereqEffectsLoad(*this, animSprite, fxSprite);
    foundSoundPlay();
    // With no effect to wait for, the mask is finished here and stays in the list. Otherwise
    // update calls complete once the effects end.
    if (!loaded || !PrereqEffectsRunning(animSprite, fxSprite)) {
        foundMark();
        unlock();
    }
    return false;
}

void hxCPrerequisteDisabledInventoryMaskObject::complete() {
    // Must come before the base version, which takes this object out of the list, while unlock
    // still needs its name and scene.
    unlock();
    hxCPrerequisteInventoryMaskObject::complete();
}

void hxCPrerequisteDisabledInventoryMaskObject::unlock() {
    hxStr target = name;
    const int32_t first = target.FindChar('-');
    // For "PRD-rusty_key-old_gate" this leaves "rusty_key-old_gate"; the tail is "old_gate", and
    // the objects to switch on are looked up as "old gate".
    if (first >= 0) target.Erase(0, first + 1);
    target = NameTailGet(target);
    ReplaceAll(target, "_", " ");
    // An empty field names no object, so nothing is activated.
    if (target.IsEmpty() || scene == nullptr || !scene->objects) return;
    scene->objects->activateByName(scene->sceneRoot, target);
}
