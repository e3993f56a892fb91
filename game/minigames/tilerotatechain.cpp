/*
 * Lets clicks turn picture tiles upright by a fixed angle, optionally turning the next object in
 * the list the opposite way. A click starts a turn or, while one runs, is queued by list index;
 * the per-tick update advances the turn and then starts the next waiting one. After a click that
 * reaches a tile, the outstanding turns are played ahead on copied rotations, so a winning click
 * is stored before its animation ends. That simulation repeats the arithmetic and skip rules of
 * AdvanceTurn, so the two must change together.
 */
#include "game/minigames/tilerotatechain.h"

#include "game/scene/sceneobject.h"
#include "game/scene/sceneobjectmanager.h"
#include "helix/hxgetters.h"
#include "helix/hxianimtask.h"
#include "helix/hxiplatform.h"
#include "helix/hxirenderer.h"
#include "helix/hxisprite.h"
#include "helix/hxiwindowstyle.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

bool IsTile(const hxCPickableObject* object) {
    return object != nullptr && object->isPlainGet();
}

bool StandsRight(float rotation) {
    // A tolerance is needed because many small float steps seldom add up to exactly zero.
    return std::fabs(rotation) < hxCTileRotateChain::kRightTolerance;
}

bool StandsRight(const hxCPickableObject* object) {
    return StandsRight(object->rotation);
}

// The list position of an object, or the list's size.
size_t IndexOf(const hxCSceneObjectManager::TObjectList& list, const hxCPickableObject* object) {
    for (size_t n = 0; n < list.size(); ++n)
        if (list[n] == object) return n;
    return list.size();
}

} // namespace

hxCTileRotateChain::hxCTileRotateChain() = default;
hxCTileRotateChain::~hxCTileRotateChain() = default;

// ---- the mini-game's steps ------------------------------------------------------------------

bool hxCTileRotateChain::IsSolved() {
    // Tiles can pass through upright in the middle of a turn, so the angles count only once
    // nothing is running or waiting.
    if (TurnRunningGet() || !queuedTurns.empty()) return false;
    return levelCompleting || AnyTileOffAngle() == nullptr;
}

bool hxCTileRotateChain::UpdateGame() {
    AdvanceTurn();
    return true;
}

void hxCTileRotateChain::RebuildScene() {
    hxIRenderer* renderer = hxRendererGet();
    if (renderer == nullptr || !renderer->drawBegin()) return;
    renderer->drawEnd();
    // The reload replaces every object; a running turn goes on with the new
    // objects in the same places of the list.
    const size_t turning = IndexOf(objects->objects, turningTile);
    const size_t neighbour = IndexOf(objects->objects, neighbourTile);
    LoadScene(true, true, false);
    rebuildRequested = false;
    const hxCSceneObjectManager::TObjectList& list = objects->objects;
    // An index equal to the old list's size means there was no such tile, and the new list may be
    // shorter. Queued clicks hold indices already and need no translation.
    turningTile = turning < list.size() ? list[turning] : nullptr;
    neighbourTile = neighbour < list.size() ? list[neighbour] : nullptr;
    if (turningTile == nullptr) remainingSteps = 0;
}

bool hxCTileRotateChain::ReleaseAt(const hxPoint&) {
    return false;
}

// ---- hooks ------------------------------------------------------------------------------------

void hxCTileRotateChain::initHandle(hxIWindowStyle& style) {
    hxCMiniGame::initHandle(style);
    neighbourLinking = style.intGet("neighbour") == 1;
    easy = style.intGet("easy") == 1;
    const uint16_t degrees = static_cast<uint16_t>(style.intGet("angle"));
    // The style gives whole degrees, the code works in radians; zero or a missing effect of the
    // key selects the default.
    angle = degrees != 0 ? static_cast<float>(degrees) * kRadiansPerDegree : kDefaultAngle;
    // Zero keeps the preset count, as each turn divides its angle by steps.
    if (const uint16_t ticks = static_cast<uint16_t>(style.intGet("steps")); ticks != 0) steps = ticks;
}

void hxCTileRotateChain::postChildrenInitHandle(hxIWindowStyle& style) {
    CPickableObjectGame::postChildrenInitHandle(style);
    // By index: nothing here changes the list.
    for (size_t n = 0; n < objects->objects.size(); ++n)
        ScrambleTile(objects->objects[n]);
    animationStart(kTickMs, hxIAnimTask::eREPEAT_FROM_NOW);
}

bool hxCTileRotateChain::mouseDownHandle(const hxPoint& point) {
    if (IsDialogueOpen() || levelCompleting) return false;
    const hxCSceneObjectManager::TObjectList& list = objects->objects;
    // Walks from the end of the list, and the first object to take the click ends the search. A
    // blocking layer takes it without turning, which shields the objects before it. The loop form
    // also copes with an empty list, where n is unsigned and 0.
    for (size_t n = list.size(); n-- > 0;)
        if (StartTurn(list[n], point)) return true;
    return false;
}

// ---- the puzzle ---------------------------------------------------------------------------------

int32_t hxCTileRotateChain::ScrambleRange() const {
    const float turns = kFullTurn / angle;
    // The most steps that stay short of a full turn: 100 degrees gives 3.6 - 1 = 2.6, so 2; 240
    // degrees gives 0.5, so 0, which is raised to 1 below.
    const float range = std::trunc(turns - 1.0f);
    // A step of more than half a turn leaves no whole step short of a full
    // turn; one step still scrambles.
    if (!(range >= 1.0f)) return 1;
    return static_cast<int32_t>(range);
}

void hxCTileRotateChain::ScrambleTile(hxCPickableObject* object) {
    if (!IsTile(object)) return;
    hxIPlatform* platform = hxPlatformGet();
    const uint32_t draw = platform != nullptr ? static_cast<uint32_t>(platform->randomGet()) : 0u;
    // Yields 1 up to the range, never 0: with a range of 2, a draw of 7 gives 7 % 2 + 1 = 2 steps.
    // Without a platform the draw is 0 and the tile turns one step.
    const uint32_t k = draw % static_cast<uint32_t>(ScrambleRange()) + 1u;
    turningTile = object;
    neighbourTile = neighbourLinking ? objects->nextObjectGet(object) : nullptr;
    const float turn = static_cast<float>(k) * angle;
    turningTile->rotateBy(turn);
    if (neighbourTile != nullptr) neighbourTile->rotateBy(-turn);
    // Two layers, and the first tile came out right: one more step, so the
    // puzzle never starts solved.
    if (objects->objects.size() == 2) {
        // Either of the two layers may be something other than a tile, so the choice is tested
        // again before it is turned.
        hxCPickableObject* first = IsTile(objects->objects[0]) ? objects->objects[0] : objects->objects[1];
        if (IsTile(first) && first->rotation == 0.0f) {
            first->rotateBy(angle);
            if (neighbourLinking)
                if (hxCPickableObject* next = objects->nextObjectGet(first)) next->rotateBy(-angle);
        }
    }
    // Both members served only as scratch here; play must begin with no turn under way.
    turningTile = nullptr;
    neighbourTile = nullptr;
}

bool hxCTileRotateChain::StartTurn(hxCPickableObject* object, const hxPoint& point) {
    // True means the click was taken, not that something turned: a blocking layer, a full queue or
    // a stored solve also ends the search.
    if (IsBlockingLayer(object, point)) return true;
    if (!IsTurnableTile(object, point)) return false;
    if (!TurnRunningGet()) {
        TurnBegin(object, controlHeld);
    } else if (!solveStored && queuedTurns.size() < kMaxQueuedTurns) {
        // Played once the running turn (and those waiting before it) ends.
        // Once the turns under way solve the puzzle (stored so), a click
        // more waits for nothing.
        queuedTurns.push_back({IndexOf(objects->objects, object), controlHeld});
    }
    // The winning click: stored now, not once its turn has played.
    if (TurnSolves()) StoreSolve();
    PlayPlacedSound();
    return true;
}

void hxCTileRotateChain::TurnBegin(hxCPickableObject* object, bool back) {
    remainingSteps = steps;
    // A quarter turn in 15 steps moves 6 degrees per tick; going back only flips the sign, and the
    // neighbour always gets the opposite one.
    stepShare = angle / static_cast<float>(steps);
    if (back) stepShare = -stepShare;
    turned = 0.0f;
    turningTile = object;
    neighbourTile = neighbourLinking ? objects->nextObjectGet(object) : nullptr;
}

void hxCTileRotateChain::AdvanceTurn() {
    if (!TurnRunningGet()) return;
    --remainingSteps;
    turned += stepShare;
    if (turningTile != nullptr) turningTile->rotateBy(stepShare);
    if (neighbourTile != nullptr) neighbourTile->rotateBy(-stepShare);
    if (remainingSteps != 0) return;
    // Has to come before the pointers are cleared below.
    if (easy && turningTile != nullptr && StandsRight(turningTile)) PlayEffectAtObject(turningTile);
    turned = 0.0f;
    stepShare = 0.0f;
    turningTile = nullptr;
    neighbourTile = nullptr;
    // The next waiting click; in easy mode a tile that came right meanwhile
    // is locked, and its click turns nothing.
    while (!queuedTurns.empty() && !TurnRunningGet()) {
        // Copied, because pop_front destroys the entry.
        const SQueuedTurn next = queuedTurns.front();
        queuedTurns.pop_front();
        hxCPickableObject* tile = next.tile < objects->objects.size() ? objects->objects[next.tile] : nullptr;
        // A click that no longer applies is dropped and the loop tries the next, so it costs no
        // tick.
        if (IsTile(tile) && !(easy && StandsRight(tile))) TurnBegin(tile, next.back);
    }
}

bool hxCTileRotateChain::TurnSolves() const {
    // The same steps AdvanceTurn takes, turn after turn, so the end matches
    // to the bit.
    const hxCSceneObjectManager::TObjectList& list = objects->objects;
    std::vector<float> rotations(list.size());
    for (size_t n = 0; n < list.size(); ++n)
        rotations[n] = list[n]->rotation;
    // Adds one step at a time, since count times share could round differently. An index equal to
    // the list's size stands for no tile and is ignored.
    auto play = [&](size_t tile, size_t neighbour, float share, int32_t count) {
        for (int32_t n = 0; n < count; ++n) {
            if (tile < list.size()) rotations[tile] = hxCPickableObject::RotationTurned(rotations[tile], share);
            if (neighbour < list.size())
                rotations[neighbour] = hxCPickableObject::RotationTurned(rotations[neighbour], -share);
        }
    };
    // Only the rest of the running turn is played, with its sign already in stepShare. With no
    // turn under way this adds nothing.
    play(IndexOf(list, turningTile), IndexOf(list, neighbourTile), stepShare, remainingSteps);
    const float share = angle / static_cast<float>(steps);
    for (const SQueuedTurn& queued : queuedTurns) {
        if (queued.tile >= list.size() || !IsTile(list[queued.tile])) continue;
        // Judges the simulated angle, not the present one: a tile that an earlier turn will bring
        // upright is locked by the time its click comes up.
        if (easy && StandsRight(rotations[queued.tile])) continue;
        const size_t neighbour =
            neighbourLinking ? IndexOf(list, objects->nextObjectGet(list[queued.tile])) : list.size();
        play(queued.tile, neighbour, queued.back ? -share : share, steps);
    }
    for (size_t n = 0; n < list.size(); ++n)
        if (IsTile(list[n]) && !StandsRight(rotations[n])) return false;
    return true;
}

hxCPickableObject* hxCTileRotateChain::AnyTileOffAngle() {
    for (hxCPickableObject* object : objects->objects)
        if (IsTile(object) && !StandsRight(object)) return object;
    return nullptr;
}

bool hxCTileRotateChain::IsBlockingLayer(hxCPickableObject* object, const hxPoint& point) {
    // The cast gives null for a null object, so the sprite is read only when there is one.
    if (dynamic_cast<hxCSceneObject*>(object) == nullptr || !object->sprite) return false;
    if (object->name == hxStr(kBackgroundLayer) || object->name == hxStr(kIgnoreMaskLayer)) return false;
    return object->sprite->hitTest(point, kPickAlphaThreshold);
}

bool hxCTileRotateChain::IsTurnableTile(hxCPickableObject* object, const hxPoint& point) {
    if (!IsTile(object) || !object->hitTest(point, kPickAlphaThreshold)) return false;
    // In easy mode an upright tile refuses clicks, yet it can still be turned as the neighbour of
    // another.
    return !(easy && StandsRight(object));
}
