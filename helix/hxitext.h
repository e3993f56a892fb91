#pragma once

// A text window: its label (rich-text markup allowed), colour, flags and
// laid-out lines.

#include "helix/hxiwindowbase.h"

#include <cstdint>

class hxIText : public hxIWindowBase {
public:
    // Takes the text out of its parent, when it has one.
    virtual void orphan() = 0;
    // The laid-out lines of the text's graphic.
    virtual uint32_t lineCountGet() = 0;
    virtual hxRect renderedTextBoundsGet() = 0;
    // The text alone, not its children.
    virtual void draw() = 0;
    virtual void colourSet(const hxCColour& colour) = 0;
    virtual hxStr textGet() const = 0;
    virtual void textSet(const hxStr& text) = 0;
    virtual uint32_t flagsGet() const = 0;
    virtual void flagsSet(uint32_t flags) = 0;
};
