/*
 * Passes each call on to the wrapped image window and falls back when there is none: changes and
 * drawing do nothing, and flagsGet answers 0.
 */
#include "helix/hxcimageqf.h"

#include "helix/hxctextureqf.h"

using namespace ZB50;

hxCImageQF::hxCImageQF(TImage* image) : hxCWindowBaseQF(image) {}

void hxCImageQF::zOrderChange(int32_t mode) {
    if (TImage* image = windowGet()) image->ChangeOrder(mode, nullptr);
}

uint32_t hxCImageQF::flagsGet() const {
    const TImage* image = windowGet();
    return image != nullptr ? image->GetFlags() : 0;
}

void hxCImageQF::flagsSet(uint32_t flags) {
    if (TImage* image = windowGet()) image->SetFlags(flags);
}

void hxCImageQF::draw() {
    if (TImage* image = windowGet()) image->Draw();
}

void hxCImageQF::alphaSet(float alpha) {
    if (TImage* image = windowGet()) image->SetAlpha(alpha);
}

// With no image, the new wrapper is made over an empty texture.
std::shared_ptr<hxITexture> hxCImageQF::textureGet() {
    TImage* image = windowGet();
    return hxNewShared<hxCTextureQF>(image != nullptr ? image->GetTexture() : TTexturePtr());
}

// An empty texture pointer gives the image an empty engine texture, with the scale passed on all
// the same.
void hxCImageQF::textureSet(std::shared_ptr<hxITexture> texture, float scale) {
    TImage* image = windowGet();
    if (image == nullptr) return;
    image->SetTexture(texture ? texture->engineTextureGet() : TTexturePtr(), scale);
}
