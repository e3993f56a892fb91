#pragma once

// A text window as game code sees it, over an engine text window that the
// factory made or that was found in a window tree. The wrapper does not own
// the window.

#include "engine/ui/text.h"
#include "helix/hxcwindowbaseqf.h"
#include "helix/hxitext.h"

class hxCTextQF : public hxCWindowBaseQF<hxIText, ZB50::TText> {
public:
    // Null: a wrapper over nothing.
    explicit hxCTextQF(ZB50::TText* text);

    void orphan() override;
    // 0 for a text without a laid-out graphic (made with no width or height).
    uint32_t lineCountGet() override;
    hxRect renderedTextBoundsGet() override;
    void draw() override;
    void colourSet(const hxCColour& colour) override;
    hxStr textGet() const override;
    void textSet(const hxStr& text) override;
    uint32_t flagsGet() const override;
    void flagsSet(uint32_t flags) override;
};
