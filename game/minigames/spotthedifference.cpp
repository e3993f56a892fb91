/*
 * Runs a puzzle in which clicks find pairs of matching layers. A hit flags the layer and its
 * partner as found, raises the count, rewrites the progress text and hangs circles on a carrier
 * that is drawn every frame. The found flags and the count are shared by clicks, hints and the
 * solved display, and FindDifference changes them together. The post-children hook must run before
 * the cursor manager and hint effects exist, so their users test for null. A hint is started by a
 * message and timed out while drawing.
 */
#include "game/minigames/spotthedifference.h"

#include "engine/ui/screen.h"
#include "engine/ui/text.h"
#include "engine/ui/windowmanager.h"
#include "game/gamestrings.h"
#include "game/scene/cursormanager.h"
#include "game/scene/hints.h"
#include "game/scene/hinttimer.h"
#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "game/timer.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimatedsprite.h"
#include "helix/hxianimatedtexture.h"
#include "helix/hxianimtask.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxistringtable.h"

#include <algorithm>

namespace {

constexpr float kDepth = 1.0f;
// The hint effects' FX layer.
constexpr int32_t kHintEffectLayer = 1;
// The carriers hang on a texture of this side.
constexpr int32_t kCarrierSide = 2;

uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

void PlaySound(const char* file) {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet())
        audio->soundPlay(file, false, false, kAudioGroupEffects);
}

hxStr TableText(const char* key) {
    std::shared_ptr<hxIStringTable> table = GameStringTable();
    // Without a string table the key itself is shown, so the text stays readable.
    return table ? table->stringGet(key) : hxStr(key);
}

// The layers that make up differences: the scene's playable ones.
bool IsDifferenceLayer(hxCPickableObject* object) {
    return PlayableTest(object, false);
}

} // namespace

hxCSpotTheDifference::hxCSpotTheDifference() {
    // Without an engine factory both sprites stay null; the drawing and marking code tests for
    // that.
    if (hxIEngineFactory* factory = hxEngineFactoryGet()) {
        marksCarrier =
            factory->spriteFromTextureCreate(factory->textureCreate(kCarrierSide, kCarrierSide), 0);
        cross = factory->animatedSpriteCreate(0);
        if (cross) cross->textureSet(factory->animatedTextureCreate(kCrossAnimation));
    }
}

hxCSpotTheDifference::~hxCSpotTheDifference() = default;

// ---- the mini-game's steps ------------------------------------------------------------------

bool hxCSpotTheDifference::IsSolved() {
    // The total is counted afresh on each call. A scene with no differences is solved at once, as
    // 0 >= 0.
    if (foundDifferences >= DifferenceCount()) return true;
    // Short of the full count, the puzzle also counts as solved when no object has a visible
    // sprite left.
    for (hxCPickableObject* object : objects->objects)
        if (object->sprite && object->sprite->visibleGet()) return false;
    return true;
}

bool hxCSpotTheDifference::UpdateGame() {
    if (cursor) {
        cursor->resetRequestHandle();
        cursor->missDecay();
        cursor->crazyWarningUpdate();
    }
    return true;
}

void hxCSpotTheDifference::CompleteLevel() {
    ShowRewardScreen(levelName);
}

void hxCSpotTheDifference::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    // The begin and end pair only asks whether drawing is possible. On failure nothing is reloaded
    // and the request stays pending.
    if (renderer == nullptr || !renderer->drawBegin()) return;
    renderer->drawEnd();
    LoadScene(true, true, true);
    rebuildRequested = false;
}

bool hxCSpotTheDifference::PickAt(const hxPoint& point) {
    // The crazy-click warning is up: every click is a miss.
    if (cursor && cursor->kind == hxCCursorManager::kKindCrazy) return false;
    hxCPickableObject* object = FindObjectAt(point);
    // A difference found already (the second click of a double click on it)
    // is no miss: the click changes nothing.
    if (object == nullptr) return FoundDifferenceAt(point);
    objects->objectMoveToBottom(object);
    OnObjectFound(object, point);
    return true;
}

void hxCSpotTheDifference::OnObjectFound(hxCPickableObject* object, const hxPoint&) {
    // FindDifference raises the count on every call, so a layer flagged through its partner must
    // not get there again.
    if (object == nullptr || object->found) return;
    FindDifference(object);
    PlaySound(kCorrectSound);
}

void hxCSpotTheDifference::FindDifference(hxCPickableObject* object) {
    // A layer whose partner is missing is a difference on its own.
    hxCPickableObject* partner = PartnerFind(object);
    object->found = true;
    if (partner != nullptr) partner->found = true;
    // Raised once per pair, not per layer, to match what DifferenceCount returns; the text below
    // reads the new value.
    ++foundDifferences;
    UpdateRemainingText();
    MarkFound(partner, object);
}

void hxCSpotTheDifference::ShowSolved() {
    // FindDifference flags the partner too, so the loop skips it when it gets there and the pair
    // is counted once. No sound is played on this path.
    for (hxCPickableObject* object : objects->objects)
        if (!object->found && IsDifferenceLayer(object)) FindDifference(object);
}

bool hxCSpotTheDifference::FoundDifferenceAt(const hxPoint& point) {
    // Tests the layer's own sprite, and leaves out hxCSceneObject instances even if they are
    // flagged.
    for (hxCPickableObject* object : objects->objects)
        if (object->found && object->attached && object->sprite && !dynamic_cast<hxCSceneObject*>(object) &&
            object->sprite->hitTest(point, kPickAlphaThreshold))
            return true;
    return false;
}

void hxCSpotTheDifference::OnMissedClick(const hxPoint& point) {
    ShowCross(point);
    if (cursor) cursor->missRecord();
    PlaySound(kWrongSound);
}

// ---- hooks ------------------------------------------------------------------------------------

bool hxCSpotTheDifference::mouseLeaveHandle() {
    if (cursor && cursor->kind != hxCCursorManager::kKindDefault)
        cursor->cursorSet(hxCCursorManager::kKindDefault, hxCCursorManager::kDirectionNone);
    return true;
}

bool hxCSpotTheDifference::messageHandle(std::shared_ptr<hxCMessageQF> message) {
    if (message && message->nameGet() == hxStr(kShowHintMessage)) {
        // The hint timer waits one step longer after every hint.
        if (CTimer* timer = GetTimerWindow(); timer != nullptr && timer->hintTimer) {
            CHintTimer& wait = *timer->hintTimer;
            // Zero means no wait has been set yet. With a default of 30, a step of 15 and a
            // maximum of 60, the interval goes from 0 to 45, then to 60, and stays there.
            if (wait.interval != wait.maxInterval) {
                if (wait.interval == 0) wait.interval = wait.defaultInterval;
                wait.interval = std::min(wait.interval + wait.step, wait.maxInterval);
            }
        }
        // The recharge starts only if a hint was really shown; with nothing left to mark the
        // button is not held back.
        if (ShowHint())
            if (hxCHints* hints = HintsWindowFind()) hints->rechargeStart();
    }
    // The base receives the message too, whatever its name. The move comes last because the name
    // is read above.
    return hxCMiniGame::messageHandle(std::move(message));
}

void hxCSpotTheDifference::postChildrenInitHandle(hxIWindowStyle& style) {
    CPickableObjectGame::postChildrenInitHandle(style);
    UpdateRemainingText();
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory != nullptr) {
        std::shared_ptr<hxIAnimTask> task = animTaskGet();
        std::shared_ptr<hxIClock> clock = task ? task->clockGet() : nullptr;
        // Walks pointers to the members, so the new sprites land in the members themselves and not
        // in copies. Both effects start on the clock of this window's own animation task, if it
        // has one.
        for (std::shared_ptr<hxIFxSprite>* effect : {&firstHintEffect, &secondHintEffect}) {
            *effect = factory->fxSpriteCreate(kHintEffectScript, kHintEffectLayer, hxPoint(0, 0));
            if (*effect)
                if (std::shared_ptr<hxIFxAnimTask> fx = (*effect)->animTaskGet()) fx->start(clock);
        }
        hintCarrier = factory->spriteFromTextureCreate(factory->textureCreate(kCarrierSide, kCarrierSide), 0);
        // Both effects hang on one carrier, so a single draw call in drawHandle shows them.
        if (hintCarrier) {
            if (firstHintEffect) hintCarrier->childAdd(firstHintEffect);
            if (secondHintEffect) hintCarrier->childAdd(secondHintEffect);
        }
    }
    if (std::shared_ptr<hxCWindowQF> parent = parentGet()) parent->sizeSet(kScreenWidth, kScreenHeight);
    cursor = std::make_unique<hxCCursorManager>(this);
}

void hxCSpotTheDifference::drawHandle() {
    CPickableObjectGame::drawHandle();
    DrawEphemeralSprites();
    hxIRenderer* renderer = hxRendererGet();
    // If begin2d refuses, the sprites are still drawn, but end2d must be left out because nothing
    // was opened.
    const bool opened = renderer != nullptr && renderer->begin2d();
    if (marksCarrier) marksCarrier->draw();
    // Drawn only while its animation plays, which is how the cross disappears by itself.
    if (cross && cross->animatingGet()) cross->draw();
    if (hintShowing) {
        if (hintCarrier) hintCarrier->draw();
        // Unsigned subtraction stays right when the clock wraps: a start at 4294966296 and a time
        // of 3000 give 4000. The test follows the draw, so the frame in which the time runs out
        // still shows the hint.
        if (Now() - hintStart >= kHintShowMs) hintShowing = false;
    }
    if (opened) renderer->end2d();
}

void hxCSpotTheDifference::postDrawHandle() {
    if (hxCHints* hints = HintsWindowFind()) {
        if (hints->effectLayer) hints->effectLayer->draw();
        hints->UpdateButton();
    }
    // Drawn last, so the cursor lies over the hint effects.
    if (cursor) cursor->draw();
}

// ---- the puzzle ---------------------------------------------------------------------------------

hxStr hxCSpotTheDifference::PartnerName(const hxStr& name) {
    const int32_t length = name.Length();
    // An empty string has no last character to exchange, and back() on it would be undefined.
    if (length == 0) return hxStr();
    const std::string text(name.c_str());
    // "door_a" gives "door_b" and the reverse, so such a pair names each other; "door7" gives
    // "doora".
    return hxStr((text.substr(0, text.size() - 1) + (text.back() == 'a' ? "b" : "a")).c_str());
}

hxCPickableObject* hxCSpotTheDifference::PartnerFind(hxCPickableObject* object) {
    const hxStr wanted = PartnerName(object->displayNameGet());
    // An empty display name pairs with nothing.
    if (wanted.IsEmpty()) return nullptr;
    // The first match in list order wins. Neither the found flag nor IsDifferenceLayer is looked
    // at here.
    for (hxCPickableObject* other : objects->objects)
        if (other != object && other->displayNameGet() == wanted) return other;
    return nullptr;
}

int32_t hxCSpotTheDifference::DifferenceCount() {
    int32_t layers = 0, alone = 0;
    for (hxCPickableObject* object : objects->objects) {
        if (!IsDifferenceLayer(object)) continue;
        ++layers;
        if (PartnerFind(object) == nullptr) ++alone;
    }
    // A lone layer is added a second time so that it weighs as much as a pair: three pairs and one
    // lone layer give (7 + 1) / 2 = 4.
    return (layers + alone) / 2;
}

void hxCSpotTheDifference::UpdateRemainingText() {
    ZB50::TWindow* parent = GetParent();
    auto* text = parent != nullptr
                     ? ZB50::KindCast<ZB50::TText>(parent->FindChild(kRemainingTextName, ZB50::kAnyDepth))
                     : nullptr;
    if (text == nullptr) return;
    const hxStr differences = TableText("differences");
    const hxStr of = TableText("of");
    // The order of words and numbers is fixed here; two of five found reads "differences 2 of 5"
    // when the keys stand in for the words.
    text->SetLabel(ZB50::TString::Format("%s %d %s %d", differences.c_str(), foundDifferences, of.c_str(),
                                         DifferenceCount()));
}

void hxCSpotTheDifference::MarkFound(hxCPickableObject* a, hxCPickableObject* b) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return;
    for (hxCPickableObject* object : {a, b}) {
        if (object == nullptr) continue;
        // Each layer gets a sprite of its own. The carrier keeps them all, so earlier circles stay
        // on screen.
        std::shared_ptr<hxIAnimatedSprite> circle = factory->animatedSpriteCreate(0);
        if (!circle) continue;
        circle->textureSet(factory->animatedTextureCreate(kCircleAnimation));
        // The position is read once; a circle does not follow a layer that moves later.
        const hxV3d at = object->posGet();
        circle->posSet(hxV3d(at.x, at.y, kDepth));
        circle->animationPlay();
        if (marksCarrier) marksCarrier->childAdd(circle);
    }
}

void hxCSpotTheDifference::ShowCross(const hxPoint& point) {
    if (!cross) return;
    cross->posSet(hxV3d(float(point.x), float(point.y), kDepth));
    // One cross serves every miss. Going back to the first frame makes a second miss, while the
    // first still plays, start over at the new point.
    if (std::shared_ptr<hxIAnimatedTexture> frames = cross->animatedTextureGet()) frames->frameSet(0);
    cross->animationPlay();
}

bool hxCSpotTheDifference::ShowHint() {
    for (hxCPickableObject* object : objects->objects) {
        // Takes the first match in list order, so repeated requests mark the same difference, and
        // restart its time, until it is found.
        if (object->found || !object->hintableGet() || !IsDifferenceLayer(object)) continue;
        hintShowing = true;
        hintStart = Now();
        hxCPickableObject* partner = PartnerFind(object);
        const hxV3d at = object->posGet();
        // A layer without a partner gets both effects on the same spot.
        const hxV3d other = partner != nullptr ? partner->posGet() : at;
        if (firstHintEffect) firstHintEffect->posSet(hxV3d(at.x, at.y, kDepth));
        if (secondHintEffect) secondHintEffect->posSet(hxV3d(other.x, other.y, kDepth));
        return true;
    }
    return false;
}

hxCHints* hxCSpotTheDifference::HintsWindowFind() {
    // Looked up on each call and not kept, so callers must expect null whenever the window is not
    // there.
    ZB50::TWindowManager* windows = ZB50::TWindowManager::GetInstance();
    ZB50::TWindow* root = windows != nullptr ? windows->GetRootWindow() : nullptr;
    return root != nullptr ? ZB50::KindCast<hxCHints>(root->FindChild(kHintsWindowName, ZB50::kAnyDepth))
                           : nullptr;
}
