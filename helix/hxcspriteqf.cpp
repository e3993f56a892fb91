#include "helix/hxcspriteqf.h"

#include "helix/hxctextureqf.h"

using namespace ZB50;

hxCSpriteQF::hxCSpriteQF(TSpritePtr held) : TSprite(0), mHeld(std::move(held)) {}

void hxCSpriteQF::draw() {}

void hxCSpriteQF::drawWithSpec(std::shared_ptr<hxIDrawSpec>) {}

void* hxCSpriteQF::implGet() {
    return &mHeld;
}

std::shared_ptr<TSprite> hxCSpriteQF::engineSpriteGet() const {
    return mHeld;
}

bool hxCSpriteQF::linkedInGet() {
    return mHeld && mHeld->GetParent() != nullptr;
}

hxRect hxCSpriteQF::rectGet() {
    return hxRect();
}

void hxCSpriteQF::sameLocationAndOrientationSet(const std::shared_ptr<hxISprite>&) {}

void hxCSpriteQF::layerSet(int8_t layer) {
    if (mHeld) mHeld->SetLayer(layer);
}

std::shared_ptr<hxIDrawSpec> hxCSpriteQF::drawSpecGet() {
    return nullptr;
}

bool hxCSpriteQF::hitTest(const hxPoint&, int32_t) {
    return false;
}

bool hxCSpriteQF::hitTestWithSpec(const hxPoint&, std::shared_ptr<hxIDrawSpec>, int32_t) {
    return false;
}

hxV3d hxCSpriteQF::posGet() {
    return hxV3d();
}

void hxCSpriteQF::posSet(const hxV3d&) {}

void hxCSpriteQF::rotateBy(float) {}

void hxCSpriteQF::rotateSet(float) {}

void hxCSpriteQF::textureSet(const std::shared_ptr<hxITexture>& texture) {
    if (mHeld) mHeld->SetTexture(texture ? texture->engineTextureGet() : TTexturePtr());
}

std::shared_ptr<hxITexture> hxCSpriteQF::textureGet() {
    return std::make_shared<hxCTextureQF>(mHeld ? mHeld->GetTexture() : TTexturePtr());
}

bool hxCSpriteQF::visibleGet() {
    return mHeld && mHeld->IsVisible();
}

void hxCSpriteQF::visibleSet(bool visible) {
    if (mHeld) mHeld->SetVisible(visible);
}

void hxCSpriteQF::childAdd(std::shared_ptr<hxISpriteBase> child) {
    if (mHeld && child && child->engineSpriteGet()) mHeld->AddChild(child->engineSpriteGet());
}

void hxCSpriteQF::childRemove(std::shared_ptr<hxISpriteBase> child) {
    if (mHeld && child && child->engineSpriteGet()) mHeld->RemoveChild(child->engineSpriteGet().get());
}

void hxCSpriteQF::childrenRemove() {
    if (mHeld) mHeld->RemoveAllChildren();
}

void hxCSpriteQF::orphan() {
    if (mHeld && mHeld->GetParent() != nullptr) mHeld->GetParent()->RemoveChild(mHeld.get());
}
