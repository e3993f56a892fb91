/*
 * Shows one tutorial step and remembers per user that its kind has been seen. A field of the layer
 * name gives the kind, which selects the preference key and decides whether the sparkle plays.
 * stepShow attaches the layer, passes the text to the scene's GUI and starts the effect; pulseDraw
 * then animates it until stepHide sets found. A step of a kind outside the table has no key and is
 * never remembered as shown.
 */
#include "game/scene/tutorialobject.h"

#include "game/gamesettings.h"
#include "game/gamestrings.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/scenegui.h"
#include "game/scene/sceneobjectfactory.h"
#include "game/settings.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiplatform.h"
#include "helix/hxiprefsdb.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"

#include <cstring>
#include <iterator>

using ZB50::TString;

namespace {

constexpr char kTextKeyPrefix[] = "tutorial-";
constexpr char kHintKind[] = "hint";
constexpr char kSubKind[] = "sub";
constexpr char kSubHogKind[] = "subH";
constexpr int32_t kKindField = 1;
constexpr int32_t kShown = 1;
// The shown picture fades out and back in.
constexpr hxKeyframe kPulseKeys[] = {{0, 1.0f}, {800, 0.0f}, {1600, 1.0f}};

// The kinds in the order they are tested, each with the user preference
// that remembers it.
struct StepKind {
    const char* kind;
    const char* key;
};
// The first match wins, so "subH" has to stand before "sub": a field such as "subH2" contains both
// and must get the key of the former.
constexpr StepKind kStepKinds[] = {
    {kHintKind, "hintTutorial"},    {"req", "HOGTutorial"}, {kSubHogKind, "HOGSubSceneTutorial"},
    {kSubKind, "subSceneTutorial"}, {"inv", "invTutorial"},
};

hxIPrefsDB* Prefs() {
    TSettings* settings = game::GetGameSettings();
    return settings != nullptr ? settings->GetPrefsDB().get() : nullptr;
}

uint32_t Now() {
    hxIPlatform* platform = hxPlatformGet();
    return platform != nullptr ? platform->timeGet() : 0;
}

} // namespace

hxCTutorialObject::hxCTutorialObject(const hxStr& layerName, CPickableObjectGame* scene, uint16_t subScene)
    : hxCMessageObject(layerName, scene, subScene), pulseKeys(std::begin(kPulseKeys), std::end(kPulseKeys)) {
    // Without a factory the effect layer stays null, which effectPlay and pulseDraw both test for.
    if (hxIEngineFactory* factory = hxEngineFactoryGet()) effectLayer = factory->spriteCreate();
}

hxCTutorialObject::~hxCTutorialObject() = default;

bool hxCTutorialObject::tagMatch(const hxStr& layerName) {
    return LayerHasTutTag(layerName);
}

// A click does not find a step, wherever it lands; stepHide is what finishes one.
bool hxCTutorialObject::foundHandle(const hxPoint&) {
    return false;
}

void hxCTutorialObject::stateCopy(const hxCPickableObject& other) {
    hxCMessageObject::stateCopy(other);
    const auto* step = dynamic_cast<const hxCTutorialObject*>(&other);
    // A running sparkle is not copied but started anew on this object's own effect layer.
    if (step != nullptr && step->sparkle && step->sparkle->IsRunning()) effectPlay();
}

hxStr hxCTutorialObject::kindGet() const {
    return NameFieldGet(kKindField, name);
}

// The kind may stand anywhere in the field. A field of exactly "subH" is kept from matching "sub",
// which it contains.
bool hxCTutorialObject::kindMatch(const hxStr& kind) {
    const hxStr field = kindGet();
    if (kind == hxStr(kSubKind) && field == hxStr(kSubHogKind)) return false;
    return field.Find(kind) >= 0;
}

const char* hxCTutorialObject::kindKeyGet() {
    for (const StepKind& k : kStepKinds)
        if (kindMatch(k.kind)) return k.key;
    return nullptr;
}

void hxCTutorialObject::shownMark() {
    const char* key = kindKeyGet();
    hxIPrefsDB* prefs = Prefs();
    if (key == nullptr || prefs == nullptr) return;
    prefs->intSet(key, kShown, prefs->currentUserGet());
    // Committed at once, so the mark does not depend on a later save.
    prefs->commit();
}

// The key belongs to the kind, not to the single step: once one "inv" step was shown, others of
// that kind count as shown too. Without preferences the answer is false and steps appear again.
bool hxCTutorialObject::shownBeforeGet() {
    const char* key = kindKeyGet();
    hxIPrefsDB* prefs = Prefs();
    if (key == nullptr || prefs == nullptr) return false;
    return prefs->intGet(key, 0, prefs->currentUserGet()) == kShown;
}

void hxCTutorialObject::stepShow() {
    if (scene != nullptr) layerAttach(scene->sceneRoot, true, scene->act);
    std::shared_ptr<hxIStringTable> strings = GameStringTable();
    // A name whose tail is "abc" looks up "tutorial-abc". Without a string table the text is
    // empty, but the step is still shown and marked.
    const hxStr key = TString::Format("%s%s", kTextKeyPrefix, NameTailGet(name).c_str());
    const hxStr text = strings ? strings->stringGet(key) : hxStr();
    if (hxISceneGui* gui = hxISceneGui::Find()) gui->TutorialTextShow(text);
    shownMark();
    effectPlay();
}

// Also called for steps that were never on screen, to retire them. Setting found makes pulseDraw
// stop and the tutorial's queue pass over the step.
void hxCTutorialObject::stepHide() {
    found = true;
    if (sprite) {
        sprite->visibleSet(false);
        // Without a scene there is nobody to detach the object, so the flag is cleared directly.
        if (scene != nullptr)
            scene->DetachObject(this);
        else
            attached = false;
    }
    if (hxISceneGui* gui = hxISceneGui::Find()) gui->CloseTutorialDialogue();
    shownMark();
}

// Only hint steps have a sparkle. It is built on effectLayer and timed by the scene's animation
// clock, so it needs both; assigning a new one destroys the one before.
void hxCTutorialObject::effectPlay() {
    if (!kindMatch(kHintKind)) return;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr || !effectLayer || scene == nullptr) return;
    std::shared_ptr<hxIFxSprite> fx = factory->fxSpriteCreate(kHintFx, 0, hxPoint(0, 0));
    std::shared_ptr<hxIAnimTask> task = scene->animTaskGet();
    if (!fx || !task) return;
    sparkle = std::make_unique<CEphemeralSprite>(fx, effectLayer, task->clockGet());
    sparkle->Start(hxPoint(kHintFxX, kHintFxY));
}

void hxCTutorialObject::pulseDraw() {
    if (found) return;
    if (sprite) {
        hxCColour colour = colourGet();
        // Alpha is sampled from the platform clock, not from the moment the step appeared, so a
        // step may first show at any point of the fade. The other colour channels are kept.
        colour.a = KeyframeTableSample(pulseKeys, Now());
        colourSet(colour);
    }
    // Drawn here by hand, and also when the step has no sprite of its own.
    if (effectLayer) effectLayer->draw();
}
