/*
 * Hands out the held engine texture either as a shared pointer or as the untyped address of the
 * holding pointer itself.
 */
#include "helix/hxcanimatedtextureqf.h"

using namespace ZB50;

hxCAnimatedTextureQF::hxCAnimatedTextureQF(TAnimatedTexturePtr texture)
    : hxIBaseComponentRefWrapper<TAnimatedTexturePtr>(std::move(texture)) {}

void hxCAnimatedTextureQF::frameSet(int32_t) {}

void* hxCAnimatedTextureQF::implGet() {
    return &heldGet();
}

std::shared_ptr<TAnimatedTexture> hxCAnimatedTextureQF::engineTextureGet() const {
    return heldGet();
}
