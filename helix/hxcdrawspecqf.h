#pragma once

// The draw spec inside an engine sprite, as game code sees it. The
// wrapper holds a use of that sprite, so the record stays valid while the
// wrapper lives; over no record it answers empty and does nothing.

#include "engine/graphics/sprite.h"
#include "helix/hxidrawspec.h"

class hxCDrawSpecQF : public hxIDrawSpec {
public:
    // The sprite's own draw spec (null sprite: over nothing).
    explicit hxCDrawSpecQF(std::shared_ptr<ZB50::TSprite> sprite);
    // A record inside the owner, which the wrapper keeps alive.
    hxCDrawSpecQF(std::shared_ptr<ZB50::TSprite> owner, ZB50::TDrawSpec* spec);

    void flipSet(bool on) override;
    hxRect sourceRectGet() const override;
    void sourceRectCopy(std::shared_ptr<hxIDrawSpec> other) override;
    void sourceAreaSet(uint16_t x, uint16_t y, uint16_t width, uint16_t height) override;
    void sourceRectSet(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void scaleSet(float xScale, float yScale) override;
    void colourSet(const hxCColour& colour) override;
    hxCColour colourGet() const override;
    ZB50::TDrawSpec* engineSpecGet() const override;

private:
    std::shared_ptr<ZB50::TSprite> mOwner;
    ZB50::TDrawSpec* mSpec;
};
