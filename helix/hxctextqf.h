#pragma once

// A text product over an engine text window, which it does not own: the
// window belongs to the parent that adopts it.

#include "engine/ui/text.h"
#include "helix/hxcwindowhasa.h"
#include "helix/hxitext.h"

class hxCTextQF : public hxCWindowHasA<ZB50::TText, hxIText> {
public:
    explicit hxCTextQF(ZB50::TText* text) : hxCWindowHasA(text) {}

    void orphan() override;
    uint32_t lineCountGet() override;
    hxRect renderedTextBoundsGet() override;
    void draw() override;
    void colourSet(const hxCColour& colour) override;
    hxStr textGet() const override;
    void textSet(const hxStr& text) override;
    uint32_t flagsGet() const override;
    void flagsSet(uint32_t flags) override;
};
