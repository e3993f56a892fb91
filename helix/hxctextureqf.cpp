#include "helix/hxctextureqf.h"

using namespace ZB50;

hxCTextureQF::hxCTextureQF(TTexturePtr texture)
    : hxIBaseComponentRefWrapper<TTexturePtr>(std::move(texture)) {}

int32_t hxCTextureQF::heightGet() {
    return heldGet() ? heldGet()->GetHeight() : 0;
}

int32_t hxCTextureQF::widthGet() {
    return heldGet() ? heldGet()->GetWidth() : 0;
}

hxStr hxCTextureQF::nameGet() {
    return heldGet() ? hxStr(heldGet()->GetName()) : hxStr();
}

void* hxCTextureQF::implGet() {
    return &heldGet();
}

void hxCTextureQF::unlockTex() {}

bool hxCTextureQF::lockTex(uint32_t**, uint32_t*) {
    return false;
}

void hxCTextureQF::createFromABGRData(const uint8_t*) {}

std::shared_ptr<TTexture> hxCTextureQF::engineTextureGet() const {
    return heldGet();
}
