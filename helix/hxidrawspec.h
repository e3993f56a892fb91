#pragma once

// The draw spec inside a sprite: flip, source rectangle, scale and
// colour. Valid while its sprite lives.

#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

namespace ZB50 {
struct TDrawSpec;
}

class hxIDrawSpec {
public:
    // Bit 0 of the draw flags (horizontal flip).
    virtual void flipSet(bool on) = 0;
    virtual hxRect sourceRectGet() const = 0;
    // The three source operations replace the whole flag word with "use the
    // source rectangle", which also clears the flip bits.
    virtual void sourceRectCopy(std::shared_ptr<hxIDrawSpec> other) = 0;
    virtual void sourceAreaSet(uint16_t x, uint16_t y, uint16_t width, uint16_t height) = 0;
    virtual void sourceRectSet(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void scaleSet(float xScale, float yScale) = 0;
    // The colour, and its alpha as the record's alpha factor.
    virtual void colourSet(const hxCColour& colour) = 0;
    virtual hxCColour colourGet() const = 0;
    // The engine record; null over nothing.
    virtual ZB50::TDrawSpec* engineSpecGet() const = 0;
    virtual ~hxIDrawSpec() = default;
};
