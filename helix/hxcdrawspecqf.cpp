/*
 * Edits a sprite's engine draw record in place through mSpec, while mOwner keeps the sprite alive.
 * Setting or copying a source rectangle replaces the whole flag word, so a flip has to be set
 * after it to last.
 */
#include "helix/hxcdrawspecqf.h"

using namespace ZB50;

// mOwner is declared before mSpec and so is filled first; the record is taken from it because
// sprite has been moved from by then.
hxCDrawSpecQF::hxCDrawSpecQF(std::shared_ptr<TSprite> sprite)
    : mOwner(std::move(sprite)), mSpec(mOwner ? &mOwner->GetSpec() : nullptr) {}

hxCDrawSpecQF::hxCDrawSpecQF(std::shared_ptr<TSprite> owner, TDrawSpec* spec)
    : mOwner(std::move(owner)), mSpec(spec) {}

void hxCDrawSpecQF::flipSet(bool on) {
    if (mSpec == nullptr) return;
    mSpec->flags = on ? (mSpec->flags | kDrawFlipH) : (mSpec->flags & ~kDrawFlipH);
}

hxRect hxCDrawSpecQF::sourceRectGet() const {
    return mSpec != nullptr ? hxRect(mSpec->source) : hxRect();
}

void hxCDrawSpecQF::sourceRectCopy(std::shared_ptr<hxIDrawSpec> other) {
    const TDrawSpec* from = other ? other->engineSpecGet() : nullptr;
    if (mSpec == nullptr || from == nullptr) return;
    mSpec->flags = kDrawSourceRect;
    mSpec->source = from->source;
}

// The sums are 32-bit, so x 65000 with width 1000 gives a right edge of 66000 instead of wrapping.
void hxCDrawSpecQF::sourceAreaSet(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    sourceRectSet(x, y, int32_t(x) + width, int32_t(y) + height);
}

void hxCDrawSpecQF::sourceRectSet(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (mSpec == nullptr) return;
    // The whole flag word: the flip bits go too.
    mSpec->flags = kDrawSourceRect;
    mSpec->source = TRect(left, top, right, bottom);
}

// Only these two diagonal entries change; the rest of the matrix keeps its values.
void hxCDrawSpecQF::scaleSet(float xScale, float yScale) {
    if (mSpec == nullptr) return;
    mSpec->matrix.m[0][0] = xScale;
    mSpec->matrix.m[1][1] = yScale;
}

// Alpha goes both into the colour and into the separate alpha field.
void hxCDrawSpecQF::colourSet(const hxCColour& colour) {
    if (mSpec == nullptr) return;
    mSpec->color = TColor(colour.r, colour.g, colour.b, colour.a);
    mSpec->alpha = colour.a;
}

hxCColour hxCDrawSpecQF::colourGet() const {
    return mSpec != nullptr ? hxCColour(mSpec->color) : hxCColour();
}

TDrawSpec* hxCDrawSpecQF::engineSpecGet() const {
    return mSpec;
}
