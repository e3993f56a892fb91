#include "helix/hxctextqf.h"

using namespace ZB50;

void hxCTextQF::orphan() {
    TText* text = wrappedGet();
    if (text != nullptr && text->GetParent() != nullptr) text->GetParent()->RemoveChild(text);
}

uint32_t hxCTextQF::lineCountGet() {
    TText* text = wrappedGet();
    if (text == nullptr || text->GetGraphic() == nullptr) return 0;
    return static_cast<uint32_t>(text->GetGraphic()->GetLineCount());
}

hxRect hxCTextQF::renderedTextBoundsGet() {
    hxRect bounds;
    if (TText* text = wrappedGet()) static_cast<TRect&>(bounds) = text->GetTextBounds();
    return bounds;
}

void hxCTextQF::draw() {
    if (TText* text = wrappedGet()) text->Draw();
}

void hxCTextQF::colourSet(const hxCColour& colour) {
    if (TText* text = wrappedGet()) text->SetColor(colour);
}

hxStr hxCTextQF::textGet() const {
    TText* text = wrappedGet();
    return text != nullptr ? hxStr(text->GetLabel()) : hxStr();
}

void hxCTextQF::textSet(const hxStr& label) {
    if (TText* text = wrappedGet()) text->SetLabel(label);
}

uint32_t hxCTextQF::flagsGet() const {
    TText* text = wrappedGet();
    return text != nullptr ? text->GetFlags() : 0;
}

void hxCTextQF::flagsSet(uint32_t flags) {
    if (TText* text = wrappedGet()) text->SetFlags(flags);
}
