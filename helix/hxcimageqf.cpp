#include "helix/hxcimageqf.h"

#include "helix/hxctextureqf.h"

using namespace ZB50;

void hxCImageQF::zOrderChange(int32_t) {}

uint32_t hxCImageQF::flagsGet() const {
    TImage* image = wrappedGet();
    return image != nullptr ? image->GetFlags() : 0;
}

void hxCImageQF::flagsSet(uint32_t flags) {
    if (TImage* image = wrappedGet()) image->SetFlags(flags);
}

void hxCImageQF::draw() {
    if (TImage* image = wrappedGet()) image->Draw();
}

void hxCImageQF::alphaSet(float alpha) {
    if (TImage* image = wrappedGet()) image->SetAlpha(alpha);
}

std::shared_ptr<hxITexture> hxCImageQF::textureGet() {
    TImage* image = wrappedGet();
    return std::make_shared<hxCTextureQF>(image != nullptr ? image->GetTexture() : TTexturePtr());
}

void hxCImageQF::textureSet(std::shared_ptr<hxITexture> texture, float scale) {
    if (TImage* image = wrappedGet())
        image->SetTexture(texture ? texture->engineTextureGet() : TTexturePtr(), scale);
}
