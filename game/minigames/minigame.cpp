/*
 * Carries a puzzle from setup to level completion. Until the puzzle is solved, each tick of
 * timerHandle polls IsSolved; the tick that gets true stores the solve, calls OnSolved and, unless
 * noDelay is set, arms the effect steps. Later ticks walk the scene's object list with
 * effectCursor, one step at a time, until the completion delay has passed and CompleteLevelOnce
 * runs. Effects started on the way collect in liveEffects, and the draw pass updates them and
 * drops the ended ones. initHandle has to come first, because it creates the layer that later
 * effects take as parent.
 */
#include "game/minigames/minigame.h"

#include "engine/platform/platformevent.h"
#include "game/scene/ephemeralsprite.h"
#include "game/scene/pickableobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxiclock.h"
#include "helix/hxienginefactory.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowmanager.h"
#include "helix/hxiwindowstyle.h"

#include <cmath>
#include <limits>

namespace {

// The FX layer of success effects.
constexpr int32_t kEffectLayer = 1;

uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

// Truncated toward zero; out-of-range and NaN coordinates are pinned.
int32_t ScreenCoordinate(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= float(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    // The int32_t maximum rounds up to 2147483648 as a float, so >= also stops that value, which
    // the cast could not hold. In range, -3.7 becomes -3.
    if (value >= float(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

} // namespace

hxCMiniGame::hxCMiniGame() = default;

hxCMiniGame::~hxCMiniGame() {
    liveEffects.clear();
    spareEffect.reset();
}

// ---- what the games replace ------------------------------------------------------------

void hxCMiniGame::CompleteLevel() {
    ShowRewardScreen(levelName);
}

void hxCMiniGame::PlaySolvedEffectStep() {
    const hxCSceneObjectManager::TObjectList& list = objects->objects;
    // Covers an empty list, where the cursor is past the end before the first step.
    if (effectCursor >= list.size()) {
        EffectStepsEnd();
        return;
    }
    PlayEffectAtObject(list[effectCursor]);
    AdvanceEffectCursor();
    // Tested again after the advance, so the steps end together with the last object instead of
    // one period later.
    if (effectCursor >= list.size())
        EffectStepsEnd();
    else
        EffectStepNext();
}

void hxCMiniGame::OnSolved() {
    const hxCSceneObjectManager::TObjectList& list = objects->objects;
    // Counts down with an unsigned index: the test reads n before the decrement, so three objects
    // are visited as 2, 1, 0 and an empty list not at all.
    for (size_t n = list.size(); n-- > 0;)
        ResetObject(list[n]);
}

bool hxCMiniGame::UpdateGame() {
    return true;
}

void hxCMiniGame::ShowSolved() {
    OnSolved();
}

void hxCMiniGame::BackdropBoardShow(const ZB50::TString&) {
    // With solveStored already set, a later StoreSolve returns without storing anything.
    solved = solveStored = true;
    ShowSolved();
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->invalidate();
}

// ---- hooks ---------------------------------------------------------------------------------

void hxCMiniGame::initHandle(hxIWindowStyle& style) {
    CPickableObjectGame::initHandle(style);
    noDelay = style.intGet("noDelay") == 1;
    placedSound = style.stringGet("placedSFX");
    spareEffect = SuccessEffectMake(effectLayer);
    if (hxIEngineFactory* factory = hxEngineFactoryGet()) effectLayer = factory->spriteCreate();
    ReadTolerance(style);
}

bool hxCMiniGame::timerHandle() {
    // Behind closing lines the board only shows: no solve, effect or move.
    if (backdrop) return true;
    const uint32_t now = Now();
    if (!solved) {
        if (IsSolved()) {
            solved = true;
            // With noDelay the solve is backdated by the whole delay: solved at 5000, the time
            // becomes 3000, and a tick at 5016 sees 2016 > 2000 and completes. A wrap below zero
            // does no harm, as the unsigned difference still comes out right.
            solvedTime = noDelay ? now - kCompletionDelay : now;
            StoreSolve();
            OnSolved();
            effectCursor = 0;
            // The first step is due on the next tick; none when the level
            // completes at once.
            effectStepsRunning = !noDelay;
            // One more than the period, because the test is strict: even a tick in the same
            // millisecond sees 51 > 50.
            nextStepTime = now - kEffectStepPeriod - 1;
        }
        return UpdateGame();
    }
    // Checked before the effect steps, so on a board with many objects the steps still outstanding
    // are dropped when the delay runs out.
    if (now - solvedTime > kCompletionDelay) {
        CompleteLevelOnce();
        return false;
    }
    if (effectStepsRunning && now - nextStepTime > kEffectStepPeriod) PlaySolvedEffectStep();
    return UpdateGame();
}

void hxCMiniGame::drawHandle() {
    CPickableObjectGame::drawHandle();
    DrawEphemeralSprites();
}

bool hxCMiniGame::keyDownHandle(uint32_t key) {
    // Only the low byte of the key takes part in the comparison; higher bits are ignored.
    if (static_cast<int8_t>(key) != ZB50::kKeyControl) return false;
    controlHeld = true;
    return true;
}

bool hxCMiniGame::keyUpHandle(uint32_t key) {
    if (static_cast<int8_t>(key) != ZB50::kKeyControl) return false;
    controlHeld = false;
    return true;
}

// ---- helpers ---------------------------------------------------------------------------------

bool hxCMiniGame::IsWithinTolerance(hxCPickableObject* object, const hxV3d& position) const {
    if (object == nullptr) return false;
    // Each axis is tested alone, so the area is a box: with home x at 100 and a tolerance of 40, x
    // passes from 60 to 140.
    return std::fabs(position.x - object->homePos.x) <= static_cast<float>(xTolerance) &&
           std::fabs(position.y - object->homePos.y) <= static_cast<float>(yTolerance);
}

void hxCMiniGame::PlayPlacedSound() {
    if (placedSound.IsEmpty()) return;
    if (hxCAudioManagerQF* audio = hxAudioManagerGet())
        audio->soundPlay(placedSound, false, false, kAudioGroupEffects);
}

std::unique_ptr<CEphemeralSprite> hxCMiniGame::SuccessEffectMake(std::shared_ptr<hxISprite> parent) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    std::shared_ptr<hxIFxSprite> effect =
        factory != nullptr ? factory->fxSpriteCreate(kSuccessEffectScript, kEffectLayer, hxPoint(0, 0))
                           : nullptr;
    std::shared_ptr<hxIAnimTask> task = animTaskGet();
    // The result is never null, even without a factory or an animation task; the effect sprite or
    // the clock inside it is null instead.
    return std::make_unique<CEphemeralSprite>(std::move(effect), std::move(parent),
                                              task ? task->clockGet() : nullptr);
}

void hxCMiniGame::PlaySuccessEffect(int32_t x, int32_t y) {
    std::unique_ptr<CEphemeralSprite> effect = SuccessEffectMake(effectLayer);
    effect->Start(hxPoint(x, y), true);
    liveEffects.push_back(std::move(effect));
}

void hxCMiniGame::PlayEffectAtObject(hxCPickableObject* object) {
    if (object == nullptr || !object->isPlainGet() || !object->sprite) return;
    const hxV3d at = object->posGet();
    PlaySuccessEffect(ScreenCoordinate(at.x), ScreenCoordinate(at.y));
}

void hxCMiniGame::DrawEphemeralSprites() {
    hxIRenderer* renderer = hxRendererGet();
    const bool opened = renderer != nullptr && renderer->begin2d();
    if (effectLayer) effectLayer->draw();
    for (auto it = liveEffects.begin(); it != liveEffects.end();) {
        (*it)->Update();
        // Tested after Update, so an effect that ends in this frame is erased in this frame; erase
        // returns the next element, hence no increment there.
        if ((*it)->IsRunning())
            ++it;
        else
            it = liveEffects.erase(it);
    }
    if (opened) renderer->end2d();
}

void hxCMiniGame::ReadTolerance(hxIWindowStyle& style) {
    // A style value of 0 leaves the current tolerance in place, so a style cannot ask for a
    // tolerance of zero.
    if (const int32_t x = style.intGet("xTolerance"); x != 0) xTolerance = x;
    if (const int32_t y = style.intGet("yTolerance"); y != 0) yTolerance = y;
}

void hxCMiniGame::ResetObject(hxCPickableObject* object) {
    if (object == nullptr || !object->isPlainGet()) return;
    object->rotation = 0.0f;
    if (object->sprite) {
        object->sprite->posSet(object->homePos);
        object->sprite->rotateSet(0.0f);
        object->colourSet(hxCColour(1.0f, 1.0f, 1.0f, 1.0f));
    }
}

void hxCMiniGame::AdvanceEffectCursor() {
    const hxCSceneObjectManager::TObjectList& list = objects->objects;
    ++effectCursor;
    // Only the objects after the current one are tested for being active; the step at index 0 is
    // taken whatever its state.
    while (effectCursor < list.size() && !list[effectCursor]->active)
        ++effectCursor;
}

void hxCMiniGame::StoreSolve() {
    // A game may already have stored from the winning move; the call from timerHandle then ends
    // here.
    if (solveStored) return;
    solveStored = true;
    // The solve is stored as made: a kill before the reward screen or
    // during it goes on to the next level, never back to the shuffled
    // puzzle.
    StoreNow(true);
}

void hxCMiniGame::EffectStepsEnd() {
    effectStepsRunning = false;
}

void hxCMiniGame::EffectStepNext() {
    nextStepTime = Now();
}
