#include "game/scene/sceneobject.h"

#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowstyle.h"

using ZB50::kFindReverse;

namespace {

constexpr char kActTag[] = "ACT";
constexpr char kTriggersKey[] = " trig ";
constexpr char kNoTriggers[] = "empty";

// The part names the act of the scene: the numbers after their "ACT" agree.
bool SingleActMatch(hxStr part, const hxStr& currentAct) {
    const int32_t at = part.Find(kActTag);
    if (at >= 0) part.Erase(at, 3);
    hxStr current = currentAct;
    const int32_t last = current.Find(kActTag, kFindReverse);
    if (last >= 0) current.Erase(0, last + 3);
    return part.ToInt() == current.ToInt();
}

} // namespace

hxCSceneObject::hxCSceneObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene)
    : hxCPickableObject(layerName, scene, subScene) {}

void hxCSceneObject::stateCopy(const hxCPickableObject& other) {
    hxCPickableObject::stateCopy(other);
    if (auto* background = dynamic_cast<const hxCSceneObject*>(&other)) targetActs = background->targetActs;
}

void hxCSceneObject::stateLoad(hxStr& text) {
    const int32_t p = name.IsEmpty() ? -1 : StateTokenFind(text, name);
    if (p >= 0) {
        const int32_t end = text.Find("End", 0, p);
        const hxStr record = text.Mid(p, end < 0 ? -1 : end - p);
        hxStr value;
        if (RecordValueGet(record, 0, targetActsKey, value) && !value.IsEmpty()) targetActs = value;
    }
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
    attached = true;
    return true;
}

bool hxCSceneObject::foundHandle(const hxPoint&) {
    return false;
}

void hxCSceneObject::targetActsRead(hxIWindowStyle& style) {
    hxStr key = displayName;
    ReplaceAll(key, " ", "_");
    targetActs = style.stringGet(key);
}

bool hxCSceneObject::targetActMatch() {
    const hxStr current = scene != nullptr ? scene->act : hxStr();
    if (targetActs.FindChar('-') < 0) return SingleActMatch(targetActs, current);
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

bool hxCPrerequisteInventoryMaskObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("PRE-") >= 0;
}

void hxCPrerequisteInventoryMaskObject::complete() {
    found = true;
    if (scene != nullptr && scene->objects) scene->objects->EraseObject(this);
}

bool hxCPrerequisteDisabledInventoryMaskObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("PRD-") >= 0;
}
