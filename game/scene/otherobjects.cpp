/*
 * Gives each kind of tagged scene layer its own answer to a click. tagMatch recognises the kind by
 * its tag, and foundHandle does the work: it returns true when the object counts as found and
 * false when it does not, or not yet. A hot spot with a running effect is finished later by
 * update, and a message is never found. Trick-or-treat objects count at once and go on drawing
 * their effects from postDraw. Sounds, windows and sprites are optional, and a step that lacks one
 * is skipped.
 */
#include "game/scene/otherobjects.h"

#include "engine/graphics/image.h"
#include "engine/ui/text.h"
#include "game/scene/cursormanager.h"
#include "game/scene/guiinventory.h"
#include "game/scene/inventoryobject.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/scenegui.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcimageqf.h"
#include "helix/hxctextqf.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hximodalwindow.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowmanager.h"

#include <cmath>

using ZB50::TString;

namespace {

constexpr char kTreatSound[] = "audio/sfx/treat1.ogg";
constexpr char kSfxFolder[] = "audio/sfx/";
constexpr char kKeyPopupScript[] = "DoModal('scripts/keyitem.lua')";
constexpr char kTipKeyPrefix[] = "tip-";
constexpr char kTreatEffects[] = "fx/tricks/treat";
constexpr char kTrickEffects[] = "fx/tricks/trick";
constexpr uint32_t kTrickOrTreatEffectCount = 5;
// Bonus pick-ups report their position on the scene's front plane.
constexpr float kBonusPickupDepth = 1.0f;
constexpr float kUnitScale = 1.0f;

void SoundPlay(const hxStr& file) {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet()) audio->soundPlay(file, false, false, 0);
}

uint32_t RandomNext() {
    hxIPlatform* platform = hxPlatformGet();
    // Without a platform the draw is 0, so the choices made from it are fixed instead of failing.
    return platform != nullptr ? platform->randomGet() : 0;
}

void TrickOrTreatSoundPlay(bool treat, uint32_t n) {
    // The "%s" takes the folder and the word after it belongs to the file name: a treat with n = 2
    // plays "audio/sfx/treat2.ogg".
    SoundPlay(TString::Format(treat ? "%streat%u.ogg" : "%strick%u.ogg", kSfxFolder, n));
}

} // namespace

// ---- bonus items -------------------------------------------------------------

hxCBonusObject::FncBonusAction* hxCBonusObject::pickupAction = nullptr;
// Both pointers are borrowed. Whoever sets one owns the action and must replace or clear the
// pointer before the action is destroyed.
hxCBonusNonListObject::FncBonusAction* hxCBonusNonListObject::pickupAction = nullptr;

bool hxCBonusObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("BNSL-") >= 0;
}

bool hxCBonusObject::foundHandle(const hxPoint&) {
    if (sprite) sprite->visibleSet(false);
    // Set before the action runs, so the action already sees the item as found. The sprite is
    // hidden but kept, because its position is still needed for the report.
    found = true;
    const hxV3d at = sprite ? sprite->posGet() : hxV3d();
    const hxV3d position(at.x, at.y, kBonusPickupDepth);
    if (FncBonusAction* action = pickupActionGet()) (*action)(this, position);
    foundSoundPlay();
    return true;
}

void hxCBonusObject::foundSoundPlay() {
    SoundPlay(kTreatSound);
}

void hxCBonusObject::update() {
    if (found || !active || !attached || !effectSprite) return;
    effectSprite->draw();
    if (sprite) effectSprite->posSet(sprite->posGet());
}

bool hxCBonusNonListObject::tagMatch(const hxStr& layerName) {
    // The dash keeps the two bonus kinds apart: "BNSL-" does not contain "BNS-", so a list item is
    // not taken for this kind.
    return layerName.Find("BNS-") >= 0;
}

// ---- hot spots -----------------------------------------------------------------

bool hxCNonListPickableObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("HOT-") >= 0;
}

bool hxCNonListPickableObject::foundHandle(const hxPoint&) {
    // Fills animSprite and fxSprite through the references. While they run, the object stays
    // unfound and the click returns false; with nothing to wait for, it is found at once.
    const bool loaded = PrereqEffectsLoad(*this, animSprite, fxSprite);
    foundSoundPlay();
    if (sprite) sprite->visibleSet(false);
    if (loaded && PrereqEffectsRunning(animSprite, fxSprite)) return false; // update finds it
    found = true;
    journalTaskAdd();
    return true;
}

void hxCNonListPickableObject::update() {
    hxCActionObject::update();
    if (found) return;
    if (animSprite) animSprite->draw();
    if (fxSprite) fxSprite->draw();
    // The first test matters: a hot spot nobody has clicked has neither sprite, and without the
    // test it could pass for one whose effects have ended.
    if ((animSprite || fxSprite) && !PrereqEffectsRunning(animSprite, fxSprite)) {
        found = true;
        if (scene != nullptr && scene->objects) scene->objects->EraseObject(this);
        // Found with no click of its own: stored from a frame soon after.
        if (scene != nullptr) scene->StateChanged();
    }
}

// ---- keys and messages ---------------------------------------------------------

bool hxCKeyObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("KEY-") >= 0;
}

bool hxCKeyObject::foundHandle(const hxPoint& point) {
    popupShow();
    return hxCPickableObject::foundHandle(point);
}

void hxCKeyObject::popupShow() {
    hxIWindowManager* manager = hxWindowManagerGet();
    if (manager == nullptr) return;
    // Remembered so that the window on top after the script can be told from the one that was
    // there before. The comparison below uses the engine windows behind the two, not the wrapper
    // objects.
    std::shared_ptr<hxIModalWindow> below = manager->topModalGet();
    manager->luaStringRun(below, kKeyPopupScript);
    // Only a pop-up the script opened is filled: after a failed script, or
    // with the call queued for a busy script coroutine, the scene's own level
    // is still on top.
    std::shared_ptr<hxIModalWindow> popup = manager->topModalGet();
    if (!popup || hxEngineWindowOf(popup.get()) == nullptr ||
        hxEngineWindowOf(popup.get()) == hxEngineWindowOf(below.get()))
        return;
    std::shared_ptr<hxCWindowQF> description = popup->childGet("description");
    // A child of another type makes the dynamic_cast null, and the description is then left
    // unfilled. The image below is handled the same way.
    auto* text = description ? dynamic_cast<ZB50::TText*>(static_cast<ZB50::TWindow*>(description->implGet()))
                             : nullptr;
    if (text != nullptr) hxCTextQF(text).textSet(StringTableTextGet(NameTailGet(name)));
    std::shared_ptr<hxCWindowQF> image = popup->childGet("image");
    auto* picture =
        image ? dynamic_cast<ZB50::TImage*>(static_cast<ZB50::TWindow*>(image->implGet())) : nullptr;
    hxIEngineFactory* factory = hxEngineFactoryGet();
    // For "KEY-key-rusty_key" the icon file is "rusty_keyB", looked for in the shared icon folder
    // first and then beside the scene.
    if (picture != nullptr && factory != nullptr)
        hxCImageQF(picture).textureSet(factory->textureLoad(hxCInventoryObject::iconBPathGet(*this)),
                                       kUnitScale);
}

bool hxCMessageObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("MSG-") >= 0;
}

bool hxCMessageObject::foundHandle(const hxPoint&) {
    if (hxCGUIInventory* bar = hxCGUIInventory::guiInventoryGet())
        bar->hintTextShow(StringTableTextGet(kTipKeyPrefix + NameTailGet(name)));
    return false;
}

// ---- tags only -----------------------------------------------------------------

bool hxCRequiredObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("REQ-") >= 0;
}

bool hxCHOGToggleObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("TOG-") >= 0;
}

bool hxCEmptySceneObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("EMP-") >= 0;
}

// ---- trick or treat ------------------------------------------------------------

bool hxCTrickOrTreatListObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("TOTL-") >= 0;
}

bool hxCTrickOrTreatListObject::foundHandle(const hxPoint&) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory != nullptr && scene != nullptr) {
        hxStr base = displayNameGet();
        // Only the item's name is changed, not the folder: "black cat" is looked for as
        // "black_cat.xml" in the scene's folder.
        ReplaceAll(base, " ", "_");
        const hxStr animation = SceneFolderGet(*scene) + "/" + base + ".xml";
        if (AssetExists(animation)) {
            animSprite = factory->animatedSpriteCreate(0);
            if (animSprite) {
                animSprite->textureSet(factory->animatedTextureCreate(animation));
                if (sprite) animSprite->posSet(sprite->posGet());
                animSprite->animationPlay();
            }
        }
        hxStr effect;
        effectNameGet(effect);
        effect += ".lua";
        ReplaceAll(effect, " ", "_");
        // The animation and the effect are independent: either may be missing, and the other still
        // plays.
        if (AssetExists(effect)) {
            const hxV3d at = sprite ? sprite->posGet() : hxV3d();
            fxSprite = factory->fxSpriteCreate(
                effect, 0, hxPoint(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y)));
        }
    }
    // Decides two things below: with an effect running the extra trick or treat sound plays, and
    // without one the journal task is added here. Unlike a hot spot, the object is found in both
    // cases.
    const bool running = (animSprite || fxSprite) && PrereqEffectsRunning(animSprite, fxSprite);
    foundSoundPlay();
    if (running) treatSoundPlay();
    if (sprite) sprite->visibleSet(false);
    found = true;
    if (!running) journalTaskAdd();
    return true;
}

void hxCTrickOrTreatListObject::postDraw() {
    if (animSprite) animSprite->draw();
    if (fxSprite) {
        const hxV3d at = sprite ? sprite->posGet() : hxV3d();
        // Placed again before each draw, so the effect follows the sprite; at creation it only got
        // whole coordinates.
        fxSprite->posSet(hxV3d(at.x, at.y, 0));
        fxSprite->draw();
    }
}

bool hxCTrickOrTreatListObject::treatGet() {
    return name.Find("treat") >= 0;
}

void hxCTrickOrTreatListObject::treatSoundPlay() {
    const uint32_t n = (RandomNext() & 1u) != 0 ? 2 : 1;
    TrickOrTreatSoundPlay(treatGet(), n);
}

void hxCTrickOrTreatListObject::effectNameGet(hxStr& out) {
    const uint32_t n = RandomNext() % kTrickOrTreatEffectCount;
    out = TString::Format("%s%u", treatGet() ? kTreatEffects : kTrickEffects, n);
}

bool hxCTrickOrTreatObject::tagMatch(const hxStr& layerName) {
    return layerName.Find("TOT-") >= 0;
}

// The cursor is asked at each call, once for the effect's name and again for the sound, so the two
// match only as long as the cursor does not change during the pick.
bool hxCTrickOrTreatObject::treatGet() {
    // Without the hidden-object GUI and its cursor every pick is a trick.
    hxISceneGui* gui = hxISceneGui::Find();
    hxCCursorManager* cursor = gui != nullptr ? gui->cursorManagerGet() : nullptr;
    return cursor != nullptr && cursor->treatShowingGet();
}

void hxCTrickOrTreatObject::treatSoundPlay() {
    TrickOrTreatSoundPlay(treatGet(), 1 + (RandomNext() & 1u));
}

void hxCTrickOrTreatObject::effectNameGet(hxStr& out) {
    // Numbers run from 1 to 5: a random 7 gives 7 % 5 + 1 = 3, so a treat uses "fx/tricks/treat3".
    const uint32_t n = RandomNext() % kTrickOrTreatEffectCount + 1;
    out = TString::Format("%s%u", treatGet() ? kTreatEffects : kTrickEffects, n);
}

// ---- the gliding tile ---------------------------------------------------------------

bool hxCMovingObject::IsMoving() const {
    // An all-zero goal means that there is none, so the exact origin cannot serve as a target.
    return goalPos.x != 0.0f || goalPos.y != 0.0f || goalPos.z != 0.0f;
}

void hxCMovingObject::MoveStep(float fraction) {
    if (!IsMoving()) return;
    // Closer than this on every axis, the tile lands on its target.
    constexpr float kArrival = 0.5f;
    const hxV3d at = posGet();
    // The step is a share of the whole way from sparePos to goalPos, not of what is left, so equal
    // fractions give an even speed. From 100 to 200 with 0.25 the tile goes to 125, 150, 175 and
    // 200.
    hxV3d next(at.x + (goalPos.x - sparePos.x) * fraction, at.y + (goalPos.y - sparePos.y) * fraction,
               at.z + (goalPos.z - sparePos.z) * fraction);
    // Without a sprite there is nothing to glide: it arrives at once.
    if (!sprite || (std::fabs(at.x - goalPos.x) < kArrival && std::fabs(at.y - goalPos.y) < kArrival &&
                    std::fabs(at.z - goalPos.z) < kArrival)) {
        // The arrival test looks at the position before this step, so in that example the fifth
        // call lands the tile. The goal is copied before it is cleared, and clearing it is what
        // makes IsMoving false.
        next = goalPos;
        goalPos = hxV3d(0.0f, 0.0f, 0.0f);
    }
    if (sprite) sprite->posSet(next);
}
