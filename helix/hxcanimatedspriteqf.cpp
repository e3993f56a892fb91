#include "helix/hxcanimatedspriteqf.h"

using namespace ZB50;

hxCAnimatedSpriteQF::hxCAnimatedSpriteQF(std::shared_ptr<TAnimatedSprite> sprite)
    : hxIBaseComponentRefWrapper<std::shared_ptr<TAnimatedSprite>>(std::move(sprite)) {}

void hxCAnimatedSpriteQF::draw() {}

void hxCAnimatedSpriteQF::drawWithSpec(std::shared_ptr<hxIDrawSpec>) {}

void* hxCAnimatedSpriteQF::implGet() {
    return &heldGet();
}

std::shared_ptr<TSprite> hxCAnimatedSpriteQF::engineSpriteGet() const {
    return heldGet();
}

bool hxCAnimatedSpriteQF::linkedInGet() {
    return heldGet() && heldGet()->GetParent() != nullptr;
}

void hxCAnimatedSpriteQF::orphan() {
    if (linkedInGet()) heldGet()->GetParent()->RemoveChild(heldGet().get());
}

int32_t hxCAnimatedSpriteQF::frameGet() {
    return -1;
}

std::shared_ptr<hxIAnimatedTexture> hxCAnimatedSpriteQF::animatedTextureGet() {
    return nullptr;
}

std::shared_ptr<hxITexture> hxCAnimatedSpriteQF::textureGet() {
    return nullptr;
}

hxV3d hxCAnimatedSpriteQF::posGet() {
    return hxV3d();
}

void hxCAnimatedSpriteQF::posSet(const hxV3d&) {}

void hxCAnimatedSpriteQF::clockSet(std::shared_ptr<hxIClock>) {}

bool hxCAnimatedSpriteQF::animatingGet() {
    return false;
}

void hxCAnimatedSpriteQF::animationStop() {}

void hxCAnimatedSpriteQF::animationPlay() {}

void hxCAnimatedSpriteQF::textureSet(std::shared_ptr<hxIAnimatedTexture>) {}

std::shared_ptr<hxIDrawSpec> hxCAnimatedSpriteQF::drawSpecGet() {
    return nullptr;
}
