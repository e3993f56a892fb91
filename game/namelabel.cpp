#include "game/namelabel.h"

#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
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

// The label laid out in the field: its width and height.
struct TExtent {
    float width = 0.0f;
    int height = 0;
};

TExtent Measure(TText& field, const TString& label) {
    field.SetLabel(label);
    const TTextGraphic* graphic = field.GetGraphic();
    if (graphic == nullptr) return {};
    return {graphic->GetRightEdge() - graphic->GetLeftEdge(), graphic->GetTotalHeight()};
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
    // A field too small for its text with a one-letter name holds that height.
    const int height = std::max(graphic->GetHeight(), Measure(field, labelOf("W")).height);
    auto fits = [&](const TString& label) {
        const TExtent extent = Measure(field, label);
        return extent.width <= width + 0.5f && extent.height <= height;
    };
    if (fits(whole)) return;
    // The longest start that fits with its ellipsis; names are short, so
    // trying each length from the longest costs a few layouts.
    const std::string text = name.c_str();
    for (size_t length = CodePointStart(text, text.size() - 1); length > 0;
         length = CodePointStart(text, length - 1)) {
        const TString label = labelOf(TString((text.substr(0, length) + ellipsis).c_str()));
        if (fits(label)) return;
    }
    field.SetLabel(labelOf(ellipsis));
}

void SetNameLabelByName(const TString& window, const TString& name, const TString& stringKey) {
    TWindowManager* windows = TWindowManager::GetInstance();
    TModalWindow* top = windows != nullptr ? windows->GetTopModal() : nullptr;
    auto* field = top != nullptr ? KindCast<TText>(top->FindChild(window, kAnyDepth)) : nullptr;
    if (field == nullptr) return;
    TStringTable* strings = TPlatform::GetInstance() != nullptr ? TPlatform::GetInstance()->GetStringTable() : nullptr;
    if (stringKey.IsEmpty() || strings == nullptr) {
        SetNameLabel(*field, name);
        return;
    }
    SetNameLabel(*field, name, [&](const TString& escaped) { return strings->GetString(stringKey, escaped); });
}

} // namespace game
