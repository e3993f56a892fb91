/*
 * Runs a timed effect by hanging an FX sprite under a parent sprite and taking it off when its
 * life is over. Start notes the time and attaches, Update compares the elapsed time with life, and
 * Finish detaches and rewinds so that the same object can be started again. The moving variant
 * also brings the parent nearer to its target on each Update.
 */
#include "game/scene/ephemeralsprite.h"

#include "helix/hxgetters.h"
#include "helix/hxiclock.h"
#include "helix/hxifxsprite.h"
#include "helix/hxiplatform.h"
#include "helix/hxisprite.h"

#include <algorithm>
#include <utility>

namespace {

uint32_t Now() {
    return hxPlatformGet()->timeGet();
}

} // namespace

CEphemeralSprite::CEphemeralSprite(std::shared_ptr<hxIFxSprite> effect_, std::shared_ptr<hxISprite> parent_,
                                   std::shared_ptr<hxIClock> clock)
    : effect(std::move(effect_)), parent(std::move(parent_)) {
    if (effect) {
        if (std::shared_ptr<hxIFxAnimTask> task = effect->animTaskGet()) task->start(std::move(clock));
    }
}

void CEphemeralSprite::Start(const hxPoint& point, bool placeEffect) {
    startTime = Now();
    const hxV3d at(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f);
    if (effect) {
        // Clears the position an earlier run with placeEffect may have left on the effect.
        effect->posSet(hxV3d(0.0f, 0.0f, 1.0f));
        // A restart keeps the one attachment it has.
        if (!running && parent) parent->childAdd(effect);
        if (placeEffect) effect->posSet(at);
    }
    running = true;
    if (!placeEffect && parent) parent->posSet(at);
}

void CEphemeralSprite::Update() {
    // The unsigned difference survives a wrap of the millisecond counter.
    if (running && Now() - startTime >= life) Stop();
}

void CEphemeralSprite::Stop() {
    Finish();
}

void CEphemeralSprite::Finish() {
    // On an idle sprite nothing is detached, but the effect is still rewound.
    if (running && parent && effect) parent->childRemove(effect);
    running = false;
    startTime = 0;
    if (effect) effect->restart();
}

CEphemeralMovingSprite::CEphemeralMovingSprite(std::shared_ptr<hxIFxSprite> effect_,
                                               std::shared_ptr<hxISprite> parent_,
                                               std::shared_ptr<hxIClock> clock)
    : CEphemeralSprite(std::move(effect_), std::move(parent_), std::move(clock)) {
    life = kMovingLife;
}

void CEphemeralMovingSprite::Update() {
    if (!running) return;
    const uint32_t now = Now();
    // A dt of 100 ms gives a step of 0.15, so a parent 200 units away moves 30; from 667 ms on the
    // step is 1.
    const uint32_t dt = now - lastUpdateTime;
    // A long stall lands on the target instead of flying past it.
    const float step = std::min(static_cast<float>(dt) / 1000.0f * kApproachPerSecond, 1.0f);
    lastUpdateTime = now;
    if (parent) {
        const hxV3d p = parent->posGet();
        parent->posSet(hxV3d(p.x + (target.x - p.x) * step, p.y + (target.y - p.y) * step,
                             p.z + (target.z - p.z) * step));
    }
    if (now - startTime >= life) {
        Finish();
        lastUpdateTime = 0;
    }
}
