/*
 * Wraps an engine sprite for game code. The wrapper is itself a TSprite by inheritance, but the
 * operations here act on the separate sprite in mSprite, and over an empty one they do nothing or
 * answer empty or false. The position, drawing and unlinking steps are free functions over a plain
 * sprite pointer, so they can be used without this wrapper.
 */
#include "helix/hxcspriteqf.h"

#include "helix/hxcdrawspecqf.h"
#include "helix/hxctextureqf.h"
#include "helix/hxnew.h"

#include <cmath>

using namespace ZB50;

namespace hxSpriteOps {

hxV3d posGet(const TSprite* sprite) {
    if (sprite == nullptr) return hxV3d();
    // The third matrix row holds the position: a row of 10, 20, 1 is returned as x 10, y 20, z 1.
    const float* row = sprite->GetSpec().matrix.m[2];
    return hxV3d(row[0], row[1], row[2]);
}

void posSet(TSprite* sprite, const hxV3d& position) {
    if (sprite == nullptr) return;
    float* row = sprite->GetSpec().matrix.m[2];
    row[0] = position.x;
    row[1] = position.y;
    // z overwrites the matrix's last element, so a caller that moves only x and y should pass back
    // the z it read.
    row[2] = position.z;
}

void draw(TSprite* sprite) {
    if (sprite != nullptr) sprite->Draw(IdentityDrawSpec(), -1);
}

void drawWithSpec(TSprite* sprite, const std::shared_ptr<hxIDrawSpec>& spec) {
    const TDrawSpec* record = spec ? spec->engineSpecGet() : nullptr;
    // A missing spec draws nothing; it does not fall back to the identity as the plain draw does.
    if (sprite != nullptr && record != nullptr) sprite->Draw(*record, -1);
}

void orphan(TSprite* sprite) {
    if (sprite != nullptr && sprite->GetParent() != nullptr) sprite->GetParent()->RemoveChild(sprite);
}

} // namespace hxSpriteOps

namespace {

TSpritePtr EngineSpriteOf(const std::shared_ptr<hxISpriteBase>& child) {
    return child ? child->engineSpriteGet() : nullptr;
}

} // namespace

// Creates a new engine sprite, while the other constructor takes over a pointer to an existing
// one.
hxCSpriteQF::hxCSpriteQF(int32_t layer, const TTexturePtr& texture)
    : TSprite(0), mSprite(TSprite::Create(layer, texture)) {}

hxCSpriteQF::hxCSpriteQF(TSpritePtr sprite) : TSprite(0), mSprite(std::move(sprite)) {}

TClassId hxCSpriteQF::GetClassId() {
    return MakeClassId(&hxCSpriteQF::GetClassId);
}

void hxCSpriteQF::draw() {
    hxSpriteOps::draw(mSprite.get());
}

void hxCSpriteQF::drawWithSpec(std::shared_ptr<hxIDrawSpec> spec) {
    hxSpriteOps::drawWithSpec(mSprite.get(), spec);
}

void* hxCSpriteQF::implGet() {
    // This is the address of the smart pointer member, not of the sprite, so it must be cast back
    // to a TSpritePtr pointer and used only while the wrapper lives.
    return &mSprite;
}

TSpritePtr hxCSpriteQF::engineSpriteGet() const {
    return mSprite;
}

bool hxCSpriteQF::linkedInGet() {
    return mSprite && mSprite->GetParent() != nullptr;
}

hxRect hxCSpriteQF::rectGet() {
    if (!mSprite) return hxRect();
    TSprite* parent = mSprite->GetParent();
    // Only the direct parent's spec is applied; a sprite without a parent is measured against the
    // identity.
    return hxRect(mSprite->GetRect(parent != nullptr ? parent->GetSpec() : IdentityDrawSpec(), -1));
}

void hxCSpriteQF::sameLocationAndOrientationSet(const std::shared_ptr<hxISprite>& other) {
    std::shared_ptr<hxIDrawSpec> spec = other ? other->drawSpecGet() : nullptr;
    const TDrawSpec* from = spec ? spec->engineSpecGet() : nullptr;
    // Copies the whole matrix, so any scale comes along with position and rotation; the rest of
    // the spec stays as it was.
    if (mSprite && from != nullptr) mSprite->GetSpec().matrix = from->matrix;
}

void hxCSpriteQF::layerSet(int8_t layer) {
    if (mSprite) mSprite->SetLayer(layer);
}

std::shared_ptr<hxIDrawSpec> hxCSpriteQF::drawSpecGet() {
    return hxNewShared<hxCDrawSpecQF>(mSprite);
}

bool hxCSpriteQF::hitTest(const hxPoint& point, int32_t alphaThreshold) {
    return mSprite && mSprite->HitTest(point, IdentityDrawSpec(), alphaThreshold, 0);
}

bool hxCSpriteQF::hitTestWithSpec(const hxPoint& point, std::shared_ptr<hxIDrawSpec> spec,
                                  int32_t alphaThreshold) {
    const TDrawSpec* record = spec ? spec->engineSpecGet() : nullptr;
    return mSprite && record != nullptr && mSprite->HitTest(point, *record, alphaThreshold, 0);
}

hxV3d hxCSpriteQF::posGet() {
    return hxSpriteOps::posGet(mSprite.get());
}

void hxCSpriteQF::posSet(const hxV3d& position) {
    hxSpriteOps::posSet(mSprite.get(), position);
}

void hxCSpriteQF::rotateBy(float angle) {
    // Turns the matrix on from its present state, so repeated calls add up.
    if (mSprite) mSprite->GetSpec().matrix.Rotate(angle);
}

void hxCSpriteQF::rotateSet(float angle) {
    if (!mSprite) return;
    // Rewrites the first two rows, which discards any earlier rotation or scale, and leaves the
    // third, the position, alone. The angle is in radians: a quarter turn gives about 0, 1, 0 and
    // -1, 0, 0.
    float(&m)[3][3] = mSprite->GetSpec().matrix.m;
    const float c = std::cos(angle), s = std::sin(angle);
    m[0][0] = c;
    m[0][1] = s;
    m[0][2] = 0.0f;
    m[1][0] = -s;
    m[1][1] = c;
    m[1][2] = 0.0f;
}

void hxCSpriteQF::textureSet(const std::shared_ptr<hxITexture>& texture) {
    // A null texture takes the present one off the sprite.
    if (mSprite) mSprite->SetTexture(texture ? texture->engineTextureGet() : TTexturePtr());
}

std::shared_ptr<hxITexture> hxCSpriteQF::textureGet() {
    // The wrapper is made for this call, so comparing two results by pointer does not tell whether
    // the texture is the same.
    return hxNewShared<hxCTextureQF>(mSprite ? mSprite->GetTexture() : TTexturePtr());
}

bool hxCSpriteQF::visibleGet() {
    return mSprite && mSprite->IsVisible();
}

void hxCSpriteQF::visibleSet(bool visible) {
    if (mSprite) mSprite->SetVisible(visible);
}

void hxCSpriteQF::childAdd(std::shared_ptr<hxISpriteBase> child) {
    TSpritePtr engine = EngineSpriteOf(child);
    if (mSprite && engine) mSprite->AddChild(engine);
}

void hxCSpriteQF::childRemove(std::shared_ptr<hxISpriteBase> child) {
    TSpritePtr engine = EngineSpriteOf(child);
    // The engine takes a plain pointer here, unlike when adding; the local keeps its own hold on
    // the child during the call.
    if (mSprite && engine) mSprite->RemoveChild(engine.get());
}

void hxCSpriteQF::childrenRemove() {
    if (mSprite) mSprite->RemoveAllChildren();
}

void hxCSpriteQF::orphan() {
    hxSpriteOps::orphan(mSprite.get());
}
