/*
 * Forwards the game's sprite calls to a shared engine sprite, partly through hxSpriteOps, which
 * other sprite wrappers can use too. Getters that return engine objects put them in new wrappers,
 * so game code holds a wrapper and not the engine type. The sprite may be empty, and the direct
 * calls here check for that first.
 */
#include "helix/hxcanimatedspriteqf.h"

#include "helix/hxcdrawspecqf.h"
#include "helix/hxcspriteqf.h"
#include "helix/hxctextureqf.h"
#include "helix/hxiclock.h"
#include "helix/hxnew.h"

using namespace ZB50;

// The animation every animated texture plays by default.
static constexpr const char* kMainAnimation = "main";

hxCAnimatedSpriteQF::hxCAnimatedSpriteQF(std::shared_ptr<TAnimatedSprite> sprite)
    : hxIBaseComponentRefWrapper(std::move(sprite)) {}

void hxCAnimatedSpriteQF::draw() {
    hxSpriteOps::draw(Sprite());
}

void hxCAnimatedSpriteQF::drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) {
    hxSpriteOps::drawWithSpec(Sprite(), spec);
}

// Gives the address of the held shared pointer, not of the sprite, so a caller has to cast to a
// pointer to that shared pointer. It is valid only while this wrapper lives.
void* hxCAnimatedSpriteQF::implGet() {
    return &heldGet();
}

std::shared_ptr<TSprite> hxCAnimatedSpriteQF::engineSpriteGet() const {
    return heldGet();
}

bool hxCAnimatedSpriteQF::linkedInGet() {
    return Sprite() != nullptr && Sprite()->GetParent() != nullptr;
}

void hxCAnimatedSpriteQF::orphan() {
    hxSpriteOps::orphan(Sprite());
}

// Without a sprite the answer is -1, which keeps it apart from frame 0.
int32_t hxCAnimatedSpriteQF::frameGet() {
    return Sprite() != nullptr ? Sprite()->GetFrame() : -1;
}

// With no sprite the wrapper is still made, over an empty texture, so callers must test what it
// holds.
std::shared_ptr<hxIAnimatedTexture> hxCAnimatedSpriteQF::animatedTextureGet() {
    return hxNewShared<hxCAnimatedTextureQF>(Sprite() != nullptr ? Sprite()->GetAnimatedTexture() : nullptr);
}

std::shared_ptr<hxITexture> hxCAnimatedSpriteQF::textureGet() {
    return hxNewShared<hxCTextureQF>(Sprite() != nullptr ? Sprite()->GetTexture() : TTexturePtr());
}

hxV3d hxCAnimatedSpriteQF::posGet() {
    return hxSpriteOps::posGet(Sprite());
}

void hxCAnimatedSpriteQF::posSet(const hxV3d& position) {
    hxSpriteOps::posSet(Sprite(), position);
}

void hxCAnimatedSpriteQF::clockSet(std::shared_ptr<hxIClock> clock) {
    if (Sprite() != nullptr) Sprite()->SetClock(clock ? clock->engineClockGet() : nullptr);
}

bool hxCAnimatedSpriteQF::animatingGet() {
    return Sprite() != nullptr && Sprite()->IsAnimating(-1);
}

void hxCAnimatedSpriteQF::animationStop() {
    if (Sprite() != nullptr) Sprite()->StopAnimation();
}

void hxCAnimatedSpriteQF::animationPlay() {
    if (Sprite() != nullptr) Sprite()->PlayAnimation(kMainAnimation);
}

// An empty argument is passed on as a null texture and does not leave the old one in place.
void hxCAnimatedSpriteQF::textureSet(std::shared_ptr<hxIAnimatedTexture> texture) {
    if (Sprite() != nullptr) Sprite()->SetTexture(texture ? texture->engineTextureGet() : nullptr);
}

std::shared_ptr<hxIDrawSpec> hxCAnimatedSpriteQF::drawSpecGet() {
    return hxNewShared<hxCDrawSpecQF>(heldGet());
}
