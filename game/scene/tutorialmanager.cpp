/*
 * Runs the tutorial as a queue of step objects gathered from the current sub-scene. On each
 * update, if no dialogue is open and the clock has moved past the last reset, the queue skips
 * steps already found or shown before and shows the next. Picks pass through objectClickHandle,
 * which holds back unfitting ones while a step is attached and otherwise hides the steps a pick
 * makes needless. The user's preference is read at construction and written back at destruction.
 * The steps belong to the scene's object list, so they must be collected again when that list
 * changes.
 */
#include "game/scene/tutorialmanager.h"

#include "engine/ui/liveinstancebinding.h"
#include "game/gamesettings.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/scenegui.h"
#include "game/scene/sceneobjectfactory.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/scene/tutorialobject.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"

#include <algorithm>

namespace {

constexpr char kTutorialDialogue[] = "tutorialDialogue";
constexpr char kConversation[] = "Dialogue";
constexpr char kSceneTag[] = "scn";
constexpr char kSubKind[] = "sub";
constexpr char kSubHogKind[] = "subH";
constexpr char kHintKind[] = "hint";
constexpr char kRequiredKind[] = "req-";
constexpr char kPickKind[] = "pick-";
constexpr int32_t kTagField = 0;
constexpr int32_t kKindField = 1;
constexpr int32_t kModeOn = 1;

// Built on first use and shared by all managers, which makes it independent of the order in which
// globals are initialised.
ZB50::TLiveInstanceBinding& EnableBinding() {
    static ZB50::TLiveInstanceBinding binding(hxCTutorialManager::kEnableGlobal);
    return binding;
}

hxIPrefsDB* Prefs() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
}

int32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? static_cast<int32_t>(platform->timeGet()) : 0;
}

} // namespace

hxCTutorialManager::hxCTutorialManager(CPickableObjectGame* scene) : scene(scene) {
    if (scene == nullptr) return;
    stepsCollect();
    current = 0;
    EnableBinding().Add(this, &hxCTutorialManager::tutorialEnable);
    if (hxIPrefsDB* prefs = Prefs()) enabled = prefs->intGet(kModeKey, 0, prefs->currentUserGet()) == kModeOn;
    active = enabled;
    stepTimeReset();
}

hxCTutorialManager::~hxCTutorialManager() {
    // The same test as in the constructor, so a manager that never registered does not unregister.
    // Removal is needed because the binding would otherwise keep calling a destroyed object.
    if (scene == nullptr) return;
    EnableBinding().Remove(this);
    if (hxIPrefsDB* prefs = Prefs()) {
        prefs->intSet(kModeKey, enabled ? kModeOn : 0, prefs->currentUserGet());
        prefs->commit();
    }
}

// Places the mark a full gap in the past. After a reset at time t the difference at t equals
// kStepGapMs and is not yet greater; at t + 1 it is, so a step can follow on the next tick of the
// clock.
void hxCTutorialManager::stepTimeReset() {
    stepTime = Now() - kStepGapMs;
}

hxCTutorialObject* hxCTutorialManager::currentGet() const {
    return current < steps.size() ? steps[current] : nullptr;
}

void hxCTutorialManager::tutorialEnable() {
    // Must come before the call, since activeSet does nothing while the tutorial is not enabled.
    enabled = true;
    activeSet(true);
}

void hxCTutorialManager::activeSet(bool on) {
    if (!enabled) return;
    active = on;
    if (on) {
        stepTimeReset();
        return;
    }
    hxCTutorialObject* step = currentGet();
    // Hiding also marks the step as found and shown, so switching on again goes on with a later
    // step.
    if (step != nullptr && step->attached) step->stepHide();
}

void hxCTutorialManager::stepsCollect() {
    steps.clear();
    if (scene == nullptr || !scene->objects) return;
    const int32_t subScene = scene->objects->currentSubScene;
    for (hxCPickableObject* object : scene->objects->objects) {
        auto* step = dynamic_cast<hxCTutorialObject*>(object);
        if (step == nullptr || step->found || !step->active || step->subScene != subScene) continue;
        steps.push_back(step);
        // Steps stay off the screen until stepShow attaches them.
        scene->DetachObject(step);
    }
}

void hxCTutorialManager::update() {
    if (!active || currentGet() == nullptr || !readyForNextStep()) return;
    stepTimeReset();
    // Steps can be finished out of turn by a pick or a hint request, so several may be skipped at
    // once.
    while (current < steps.size() && (steps[current]->found || steps[current]->shownBeforeGet()))
        ++current;
    if (hxCTutorialObject* step = currentGet()) step->stepShow();
}

bool hxCTutorialManager::readyForNextStep() {
    if (ScreenDescendantFind(kTutorialDialogue) != nullptr ||
        ScreenDescendantFind(kConversation) != nullptr) {
        // Resetting while a dialogue is open means the wait starts only when it has closed.
        stepTimeReset();
        return false;
    }
    // The 64-bit subtraction cannot overflow, whatever the two 32-bit times are.
    return static_cast<int64_t>(Now()) - stepTime > kStepGapMs;
}

// True lets the pick go on. With a step of kind "inv" attached, an object passes if its first name
// field contains "inv"; navigation layers that match the step's tag pass as well. Null and
// tutorial objects are not gated.
bool hxCTutorialManager::objectClickHandle(hxCPickableObject* object) {
    if (object == nullptr || dynamic_cast<hxCTutorialObject*>(object) != nullptr) return true;
    hxCTutorialObject* step = currentGet();
    if (step != nullptr && step->attached) {
        const hxStr kind = NameFieldGet(kKindField, step->name);
        hxStr field = NameFieldGet(kTagField, object->name);
        // Here the first field only says that it is a scene layer, so the second is compared
        // instead.
        if (field.Find(kSceneTag) >= 0) field = NameFieldGet(kKindField, object->name);
        const bool navigation =
            LayerHasNavTag(object->name) && object->tagMatch(step->name) && object->tagMatch(object->name);
        if (!navigation && field.Find(kind) < 0) return false;
        step->stepHide();
        return true;
    }
    // No step is showing, yet the pick may already do what a waiting step would teach, so that
    // step is retired.
    stepTimeReset();
    for (hxCTutorialObject* each : steps)
        stepMatch(object, each);
    return true;
}

void hxCTutorialManager::stepMatch(hxCPickableObject* object, hxCTutorialObject* step) {
    hxStr kind = NameFieldGet(kKindField, step->name);
    // The dash turns "inv" into "inv-", while the two sub-scene kinds are matched bare. A "req-"
    // step is also satisfied by a "pick-" object.
    if (kind != hxStr(kSubKind) && kind != hxStr(kSubHogKind)) kind += "-";
    if (object->tagMatch(kind) || (kind == hxStr(kRequiredKind) && object->tagMatch(kPickKind)))
        step->stepHide();
}

void hxCTutorialManager::hintRequest() {
    for (hxCTutorialObject* step : steps)
        if (step->kindMatch(kHintKind)) step->stepHide();
}

bool hxCTutorialManager::isStepShowing() {
    hxCTutorialObject* step = currentGet();
    return active && step != nullptr && step->attached;
}

void hxCTutorialManager::draw() {
    if (hxCTutorialObject* step = currentGet()) step->pulseDraw();
}

void hxCTutorialManager::stepsRefresh() {
    // The place is kept as a distance from the end, because finished steps drop out when
    // collecting. With 5 steps and current 2, 3 are ahead; if 4 remain, current becomes 1. The
    // minimum keeps both unsigned subtractions from wrapping.
    const size_t ahead = steps.size() - std::min(current, steps.size());
    stepsCollect();
    current = steps.size() - std::min(ahead, steps.size());
    hxCTutorialObject* step = currentGet();
    // Collecting has detached every step it took, so the current one is attached again.
    if (active && step != nullptr && scene != nullptr) step->layerAttach(scene->sceneRoot, true, scene->act);
}
