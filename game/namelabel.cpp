#include "game/namelabel.h"

#include "engine/ui/markup.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/text.h"
#include "engine/ui/textgraphic.h"
#include "engine/ui/windowmanager.h"

#include <algorithm>
#include <string>
#include <vector>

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
    return {graphic->GetRightEdge() - graphic->GetLeftEdge(), graphic->GetTotalHeight(),
            graphic->GetLineCount()};
}

// Where each of the name's first code points starts, in bytes, with the
// name's end (or the start of the first code point past the bound) last: a
// cut never splits a character, and a name of any length costs its first
// maxLetters characters.
std::vector<size_t> LetterStarts(const std::string& text, size_t maxLetters) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        starts.push_back(at);
        if (starts.size() > maxLetters) return starts;
    }
    starts.push_back(text.size());
    return starts;
}

} // namespace

void SetNameLabel(TText& field, const TString& name, const TNameLabelMaker& make) {
    auto labelOf = [&](const TString& shown) {
        const TString escaped = EscapeMarkup(shown);
        return make ? make(escaped) : escaped;
    };
    // A name longer than a typed one (a store written by another build or
    // by hand) shows its first letters only: what is laid out, and so the
    // time the cut takes, is bounded whatever the store holds.
    const std::string text = name.c_str();
    const std::vector<size_t> starts = LetterStarts(text, kMaxNameLetters);
    const bool bounded = starts.back() < text.size();
    const TTextGraphic* graphic = field.GetGraphic();
    if (graphic == nullptr) {
        field.SetLabel(bounded ? labelOf(TString((text.substr(0, starts.back()) + kEllipsis).c_str()))
                               : labelOf(name));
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
    if (!bounded && fits(labelOf(name))) return;
    // The longest start that fits with its ellipsis: a start's label grows
    // with it, so a binary search over the letters finds it in a few layouts.
    // A name cut by the bound may show all it kept; one that did not fit
    // whole, one letter less.
    size_t low = 0;
    size_t high = bounded ? starts.size() - 1 : std::max<size_t>(starts.size(), 2) - 2;
    while (low < high) {
        const size_t middle = low + (high - low + 1) / 2;
        const TString label = labelOf(TString((text.substr(0, starts[middle]) + ellipsis).c_str()));
        if (fits(label)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    if (low > 0) {
        field.SetLabel(labelOf(TString((text.substr(0, starts[low]) + ellipsis).c_str())));
        return;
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
