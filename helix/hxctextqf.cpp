/*
 * Passes text operations on to the wrapped engine text window, which is fetched afresh through
 * windowGet in each call, so no result outlives the window. Without a window, setters do nothing
 * and getters give empty or 0.
 */
#include "helix/hxctextqf.h"

using namespace ZB50;

hxCTextQF::hxCTextQF(TText* text) : hxCWindowBaseQF(text) {}

// The parent does the removal, so a text without one is left as it is.
void hxCTextQF::orphan() {
    TText* text = windowGet();
    if (text != nullptr && text->GetParent() != nullptr) text->GetParent()->RemoveChild(text);
}

// Lines are counted by the graphic, not the window, so both are checked before the count.
uint32_t hxCTextQF::lineCountGet() {
    TText* text = windowGet();
    TTextGraphic* graphic = text != nullptr ? text->GetGraphic() : nullptr;
    return graphic != nullptr ? static_cast<uint32_t>(graphic->GetLineCount()) : 0;
}

hxRect hxCTextQF::renderedTextBoundsGet() {
    TText* text = windowGet();
    return text != nullptr ? hxRect(text->GetTextBounds()) : hxRect();
}

void hxCTextQF::draw() {
    if (TText* text = windowGet()) text->Draw();
}

void hxCTextQF::colourSet(const hxCColour& colour) {
    if (TText* text = windowGet()) text->SetColor(colour);
}

hxStr hxCTextQF::textGet() const {
    const TText* text = windowGet();
    return text != nullptr ? hxStr(text->GetLabel()) : hxStr();
}

void hxCTextQF::textSet(const hxStr& label) {
    if (TText* text = windowGet()) text->SetLabel(label);
}

uint32_t hxCTextQF::flagsGet() const {
    const TText* text = windowGet();
    return text != nullptr ? text->GetFlags() : 0;
}

void hxCTextQF::flagsSet(uint32_t flags) {
    if (TText* text = windowGet()) text->SetFlags(flags);
}
