/*
 * Turns a hit on an entrance into a request to enter a sub-scene, and one on an arrow into a
 * request to close the level towards another. The layer name carries the tag, the sub-scene number
 * and the arrow's direction. Whether an entrance still has something behind it is asked of the
 * scene's object manager for the current act. An arrow's target may list several acts; it is saved
 * unresolved, and targetResolve picks the part that fits when it is needed.
 */
#include "game/scene/actionobject.h"

#include "game/gamesettings.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectfactory.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/scenerequests.h"
#include "game/settings.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowstyle.h"

#include <algorithm>
#include <string>

using ZB50::kFindReverse;

namespace {

constexpr char kSubSceneSound[] = "audio/sfx/subscene.ogg";
constexpr char kPopupFx[] = "fx/hints/popup.lua";
constexpr char kHogFx[] = "fx/hints/hog.lua";
constexpr char kClosedAct[] = "ACTX";
constexpr char kActTag[] = "ACT";
constexpr char kTargetKey[] = " targ ";

std::shared_ptr<hxIFxSprite> SparkleCreate(const char* script) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    return factory != nullptr ? factory->fxSpriteCreate(script, 0, hxPoint(0, 0)) : nullptr;
}

// The number after the last "ACT" of the act name.
int32_t ActNumberGet(const hxStr& act) {
    // The 3 skips the tag itself: in "ACT2" it is found at 0 and "2" is read. Without the tag the
    // whole text is parsed.
    const int32_t last = act.Find(kActTag, kFindReverse);
    return last < 0 ? act.ToInt() : hxStr(act.Mid(last + 3, -1)).ToInt();
}

} // namespace

// ---- entrances ---------------------------------------------------------------

bool hxCActionObject::tagMatch(const hxStr& layerName) {
    // "SUBH" contains "SUB", so this also accepts hidden-object layers; a caller that tells them
    // apart has to try hxCHOGObject first.
    return layerName.Find("SUB") >= 0;
}

bool hxCActionObject::inCurrentSubSceneGet() {
    if (!hxCPickableObject::inCurrentSubSceneGet()) return false;
    const int32_t n = EntranceNumberGet(name);
    if (n < 0 || scene == nullptr || !scene->objects) return false;
    return scene->objects->subSceneAnyMatch(ObjectPendingTest, n, scene->act);
}

void hxCActionObject::foundSoundPlay() {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(kSubSceneSound, false, false, 0);
}

bool hxCActionObject::foundHandle(const hxPoint&) {
    used = true;
    if (scene != nullptr) SceneSubSceneEnter(*scene, std::max(EntranceNumberGet(name), 0));
    return false;
}

void hxCActionObject::update() {
    if (found || !active || !attached || !popupFx) return;
    // Drawn before it is moved, the sparkle appears where the sprite was at the previous update.
    popupFx->draw();
    if (sprite) popupFx->posSet(sprite->posGet());
}

void hxCActionObject::resourcesLoad() {
    if (leadsBackGet()) return;
    TSettings* settings = game::GetGameSettings();
    if (settings == nullptr || !settings->GetPrefsDB()) return;
    hxIPrefsDB& prefs = *settings->GetPrefsDB();
    if (prefs.intGet("casualMode", 0, prefs.currentUserGet()) == 1) popupFx = SparkleCreate(kPopupFx);
}

bool hxCActionObject::leadsBackGet() {
    return NameFieldGet(0, name) == hxStr("SUB0") || name.Find("BACK") >= 0;
}

bool hxCActionObject::pendingSubSceneGet(uint32_t minimum) {
    // Only digits in the first field count, and "SUB0" fails for want of a nonzero one. With
    // "SUB3-door" a minimum of 2 goes on to the pending test, while 3 returns false.
    const std::string prefix = NameFieldGet(0, name).c_str();
    if (prefix.find_first_of("123456789") == std::string::npos) return false;
    const int32_t n = EntranceNumberGet(name);
    if (static_cast<uint32_t>(n) <= minimum || scene == nullptr || !scene->objects) return false;
    return scene->objects->subSceneAnyMatch(ObjectPendingTest, n, scene->act);
}

bool hxCHOGObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("SUBH") >= 0;
}

bool hxCHOGObject::foundHandle(const hxPoint&) {
    if (scene == nullptr || !scene->objects || scene->objects->subSceneHasList) return false;
    SceneSubSceneEnter(*scene, std::max(EntranceNumberGet(name), 0));
    return false;
}

void hxCHOGObject::resourcesLoad() {
    // Here the whole name has to be "SUBH0", not just its first field. Setting found keeps update
    // from drawing; other hidden-object entrances get their sparkle whatever the casual mode.
    if (name == hxStr("SUBH0") || name.Find("BACK") >= 0) {
        foundSoundPlay();
        if (sprite) sprite->visibleSet(false);
        found = true;
        journalTaskAdd();
        return;
    }
    popupFx = SparkleCreate(kHogFx);
}

// ---- navigation --------------------------------------------------------------

hxCNavigationObject::hxCNavigationObject(const hxStr& layerName, CPickableObjectGame* scene,
                                         uint16_t subScene)
    : hxCPickableObject(layerName, scene, subScene) {
    // Needs the name set by the base constructor. A virtual call made here runs this class's
    // version, even when a derived class overrides it.
    directionRead();
}

bool hxCNavigationObject::tagMatch(const hxStr& layerName) {
    return LayerHasNavTag(layerName);
}

void hxCNavigationObject::stateCopy(const hxCPickableObject& other) {
    hxCPickableObject::stateCopy(other);
    if (auto* arrow = dynamic_cast<const hxCNavigationObject*>(&other)) target = arrow->target;
}

void hxCNavigationObject::stateLoad(hxStr& text) {
    // Read before the base loader runs, which gets the text by non-const reference and may change
    // it. An arrow with no record keeps its target.
    const int32_t p = name.IsEmpty() ? -1 : StateTokenFind(text, name);
    if (p >= 0) RecordValueGet(text, p, kTargetKey, target);
    hxCPickableObject::stateLoad(text);
}

void hxCNavigationObject::stateSave(hxStr& text) {
    hxCPickableObject::stateSave(text);
    text += kTargetKey;
    text += target;
}

bool hxCNavigationObject::foundHandle(const hxPoint&) {
    // An open item list keeps the player in the scene: the arrow stays in play.
    if (scene == nullptr || !scene->objects || scene->objects->subSceneHasList) return false;
    const hxStr next = targetResolve();
    if (next.IsEmpty()) {
        ZB50::LogLine(ZB50::TString::Format("Warning: navigation \"%s\" has no target; it leads nowhere",
                                            name.c_str()));
        return false;
    }
    SceneLevelClose(*scene, next);
    return true;
}

// The tag's fourth and fifth characters decide: "NAVNW" gives north-west. If the first field holds
// "scn", the second field is used. An unknown letter leaves direction at its initial kNone.
void hxCNavigationObject::directionRead() {
    hxStr field = NameFieldGet(0, name);
    if (field.Find("scn") >= 0) field = NameFieldGet(1, name);
    const int c3 = field.CharAt(3), c4 = field.CharAt(4);
    switch (c3) {
    case 'W':
        direction = kWest;
        break;
    case 'E':
        direction = kEast;
        break;
    case 'N':
        direction = c4 == 'W' ? kNorthWest : c4 == 'E' ? kNorthEast : kNorth;
        break;
    case 'S':
        direction = c4 == 'W' ? kSouthWest : c4 == 'E' ? kSouthEast : kSouth;
        break;
    case 'I':
        direction = kIn;
        break;
    default:
        break;
    }
}

void hxCNavigationObject::targetRead(hxIWindowStyle& style) {
    // A copy is changed, so the shown text keeps its blanks: "Old Mill" looks up "Old_Mill".
    hxStr key = displayName;
    ReplaceAll(key, " ", "_");
    target = style.stringGet(key);
}

// With "L4-1ACT2-2ACT3", act 1 gives "L4-ACT2" and act 2 gives "L4-ACT3"; act 5 matches no part
// and falls back to "L4". Texts with fewer than two dashes are returned unchanged.
hxStr hxCNavigationObject::targetResolve() {
    const int32_t dash = target.FindChar('-');
    if (dash < 0) return target;
    const hxStr level = target.Mid(0, dash);
    hxStr rest = target.Mid(dash + 1, -1);
    if (rest.FindChar('-') < 0) return target;
    const int32_t current = ActNumberGet(scene != nullptr ? scene->act : hxStr());
    for (;;) {
        const int32_t next = rest.FindChar('-');
        const hxStr part = next < 0 ? rest : hxStr(rest.Mid(0, next));
        const int32_t at = part.Find(kActTag);
        // A part needs its number before the tag, so at must be above 0; the first match wins.
        if (at > 0 && hxStr(part.Mid(0, at)).ToInt() == current) return level + "-" + part.Mid(at, -1);
        if (next < 0) return level;
        rest = rest.Mid(next + 1, -1);
    }
}

bool hxCNavigationObject::targetOpenGet() {
    const hxStr resolved = targetResolve();
    const int32_t dash = resolved.FindChar('-', kFindReverse);
    // A bare level name counts as open. "L4-1ACT2-2ACTX" is open in act 1 and closed in act 2,
    // where it resolves to "L4-ACTX".
    if (dash < 0) return true;
    return resolved.Mid(dash + 1, -1) != ZB50::TString(kClosedAct);
}
