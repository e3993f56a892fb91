/*
 * Forwards drawing, placement and state queries to the loaded FX sprite in mTarget, and restarts
 * its script on the global FX task. Creation builds an empty wrapper, loads the sprite and then
 * attaches it. Without a target, linkedInGet and doneGet answer false, posGet answers a default
 * position, and posSet and restart do nothing.
 */
#include "helix/hxcfxspriteqf.h"

#include "engine/platform/taskclockadapter.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxiclock.h"
#include "helix/hxnew.h"

using namespace ZB50;

hxCFxAnimTaskQF::hxCFxAnimTaskQF(TFxSpriteAnimTask* task) : hxIBaseComponentWrapper(task) {}

// An empty clock, or one that holds no engine clock, hands StartOn a null adapter.
void hxCFxAnimTaskQF::start(std::shared_ptr<hxIClock> clock) {
    TFxSpriteAnimTask* task = wrappedGet();
    if (task == nullptr) return;
    std::shared_ptr<TClock> engineClock = clock ? clock->engineClockGet() : nullptr;
    task->StartOn(engineClock ? std::make_shared<TTaskClockAdapter>(std::move(engineClock)) : nullptr);
}

hxCFxSpriteQF::hxCFxSpriteQF(std::shared_ptr<TFxSprite> target) : TFxSprite(0), mTarget(std::move(target)) {}

TClassId hxCFxSpriteQF::GetClassId() {
    return MakeClassId(&hxCFxSpriteQF::GetClassId);
}

void hxCFxSpriteQF::draw() {
    hxSpriteOps::draw(mTarget.get());
}

void hxCFxSpriteQF::drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) {
    hxSpriteOps::drawWithSpec(mTarget.get(), spec);
}

// Gives the address of the shared pointer, so a caller must read it as a shared pointer to
// TFxSprite, not as a sprite, and only while this wrapper lives.
void* hxCFxSpriteQF::implGet() {
    return &mTarget;
}

TSpritePtr hxCFxSpriteQF::engineSpriteGet() const {
    return mTarget;
}

bool hxCFxSpriteQF::linkedInGet() {
    return mTarget && mTarget->GetParent() != nullptr;
}

void hxCFxSpriteQF::orphan() {
    hxSpriteOps::orphan(mTarget.get());
}

bool hxCFxSpriteQF::doneGet() {
    return mTarget && mTarget->GetSystem().IsDone();
}

// Starts the script the target already names, on the same sprite.
void hxCFxSpriteQF::restart() {
    if (mTarget) hxFxStart(hxFxTaskGet(), mTarget, mTarget->GetScriptName(), true);
}

std::shared_ptr<hxIFxAnimTask> hxCFxSpriteQF::animTaskGet() {
    return hxNewShared<hxCFxAnimTaskQF>(hxFxTaskGet());
}

hxV3d hxCFxSpriteQF::posGet() {
    if (!mTarget) return hxV3d();
    const TVec3& origin = mTarget->GetOrigin();
    return hxV3d(origin.x, origin.y, origin.z);
}

void hxCFxSpriteQF::posSet(const hxV3d& position) {
    if (mTarget) mTarget->SetOrigin(TVec3(position.x, position.y, position.z));
}

std::shared_ptr<hxIFxSprite> hxFxSpriteCreate(int32_t layer, const hxStr& file, const hxPoint& position) {
    // The loaded sprite's system is made last: with "lpsonescript" the shared
    // state's functions follow the system initialised last.
    std::shared_ptr<hxCFxSpriteQF> sprite = hxNewShared<hxCFxSpriteQF>(nullptr);
    if (!sprite) return nullptr;
    sprite->targetSet(hxFxLoad(layer, file, nullptr,
                               TVec2(static_cast<float>(position.x), static_cast<float>(position.y))));
    // A failed load drops the wrapper, so callers get either a sprite with a target or null.
    if (!sprite->targetGet()) return nullptr;
    return sprite;
}
