#include "game/namelabel.h"

#include "engine/ui/markup.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/windowmanager.h"

#include <algorithm>
#include <string>

namespace game {

using namespace ZB50;

namespace {

constexpr uint32_t kEllipsisCode = 0x2026;
constexpr char kEllipsis[] = "\xE2\x80\xA6";
constexpr char kEllipsisDots[] = "...";

// The label laid out in the field: its width, height and lines.
struct TExtent {
    float width = 0.0f;
    int height = 0;
    int lines = 0;
};

TExtent Measure(TText& field, const TString& label) {
    field.SetLabel(label);
    const TTextGraphic* graphic = field.GetGraphic();
    if (graphic == nullptr) return {};
    return {graphic->GetRightEdge() - graphic->GetLeftEdge(), graphic->GetTotalHeight(), graphic->GetLineCount()};
}

// The length of the name's first code points, in bytes: a cut never splits
// a character.
size_t CodePointStart(const std::string& text, size_t at) {
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

} // namespace

void SetNameLabel(TText& field, const TString& name, const TNameLabelMaker& make) {
    auto labelOf = [&](const TString& shown) {
        const TString escaped = EscapeMarkup(shown);
        return make ? make(escaped) : escaped;
    };
    const TString whole = labelOf(name);
    const TTextGraphic* graphic = field.GetGraphic();
    if (graphic == nullptr) {
        field.SetLabel(whole);
        return;
    }
    const auto width = static_cast<float>(graphic->GetWidth());
    const char* ellipsis = graphic->HasGlyph(kEllipsisCode, true) ? kEllipsis : kEllipsisDots;
    // A name adds no line to its label: the lines the label takes with a
    // one-letter name, within the field's height (a field too small even
    // for that holds that label's height).
    const TExtent shortest = Measure(field, labelOf("W"));
    const int height = std::max(graphic->GetHeight(), shortest.height);
    const int lines = std::max(1, shortest.lines);
    auto fits = [&](const TString& label) {
        const TExtent extent = Measure(field, label);
        return extent.width <= width + 0.5f && extent.height <= height && extent.lines <= lines;
    };
    if (fits(whole)) return;
    // The longest start that fits with its ellipsis; names are short, so
    // trying each length from the longest costs a few layouts.
    const std::string text = name.c_str();
    for (size_t length = text.empty() ? 0 : CodePointStart(text, text.size() - 1); length > 0;
         length = CodePointStart(text, length - 1)) {
        const TString label = labelOf(TString((text.substr(0, length) + ellipsis).c_str()));
        if (fits(label)) return;
    }
    field.SetLabel(labelOf(ellipsis));
}

void SetNameLabelByName(const TString& window, const TString& name, const TString& label) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TModalWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr;
    auto* field = top != nullptr ? KindCast<TText>(top->FindChild(window, kAnyDepth)) : nullptr;
    if (field == nullptr) return;
    const std::string text = label.c_str();
    const size_t mark = text.find(kNameMark);
    if (mark == std::string::npos) {
        SetNameLabel(*field, name);
        return;
    }
    SetNameLabel(*field, name, [&](const TString& escaped) {
        return TString((text.substr(0, mark) + escaped.c_str() + text.substr(mark + 1)).c_str());
    });
}

} // namespace game
