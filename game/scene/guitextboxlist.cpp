/*
 * Keeps the words of the item list as engine text windows and finds them again by their text.
 * entrySet() and singleTextSet() both go through boxAdd(), which creates the window, hands it to
 * the GUI window and stores its box in entries. Lookups run over entries in the order of adding
 * and ignore a trailing count. Entries are only appended, so the caller clears the list before
 * filling it anew.
 */
#include "game/scene/guitextboxlist.h"

#include "helix/hxgetters.h"
#include "helix/hxienginefactory.h"
#include "helix/hxitext.h"
#include "helix/hxiwindowmanager.h"

#include <string>

namespace {
const hxCColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const hxCColour kGrey(0.5f, 0.5f, 0.5f, 1.0f);

// The length of the text without a trailing " (N)"; the whole length
// without one.
size_t WordLength(const std::string& text) {
    if (text.size() < 4 || text.back() != ')') return text.size();
    // "Lamp (3)" has 8 characters: open goes from 7 to 6, the "(" is at 5 and the blank at 4, so
    // the length is 4. The test open < 3 keeps " (3)" whole, as no word would be left.
    size_t open = text.size() - 1;
    while (open > 0 && text[open - 1] >= '0' && text[open - 1] <= '9')
        --open;
    // At least one digit, then "(" with a blank before it.
    if (open == text.size() - 1 || open < 3 || text[open - 1] != '(' || text[open - 2] != ' ')
        return text.size();
    return open - 2;
}
} // namespace

hxCGUITextBox::~hxCGUITextBox() {
    if (!text) return;
    // Leaves its parent even when there is no window manager to destroy it.
    text->orphan();
    if (hxIWindowManager* windows = hxWindowManagerGet()) windows->windowDestroy(text);
}

hxCGUITextBoxList::hxCGUITextBoxList(const hxPoint& origin, int32_t cellWidth, int32_t stride)
    : origin(origin), cellWidth(cellWidth), stride(stride) {}

hxCGUITextBoxList::~hxCGUITextBoxList() {
    clear();
}

hxPoint hxCGUITextBoxList::cellGet(int32_t index) const {
    // A stride below 1 would divide by zero: one word per row then.
    const int32_t perRow = stride > 0 ? stride : 1;
    // With stride 3, index 4 lands in column 1 of row 1: one cellWidth right and 20 down.
    return hxPoint(origin.x + (index % perRow) * cellWidth, origin.y + (index / perRow) * kRowHeight);
}

void hxCGUITextBoxList::entrySet(const hxStr& text, const std::shared_ptr<hxIWindowBase>& gui, int32_t index,
                                 int32_t fontPointSize, bool struck) {
    // The index picks the place only; the box goes to the end of entries.
    boxAdd(text, gui, cellWidth, fontPointSize, struck, cellGet(index));
}

void hxCGUITextBoxList::singleTextSet(const hxStr& text, const std::shared_ptr<hxIWindowBase>& gui,
                                      int32_t fontPointSize) {
    boxAdd(text, gui, kSingleTextWidth, fontPointSize, false, hxPoint(origin.x, origin.y + kSingleTextDrop));
}

void hxCGUITextBoxList::boxAdd(const hxStr& text, const std::shared_ptr<hxIWindowBase>& gui, int32_t width,
                               int32_t fontPointSize, bool struck, const hxPoint& at) {
    hxIEngineFactory* factory = hxEngineFactoryGet();
    if (factory == nullptr) return;
    hxTextDesc desc;
    // The description holds pointers to the caller's text and to the constant colours, which must
    // live until textCreate() returns.
    desc.label = &text;
    desc.width = width;
    desc.height = kBoxHeight;
    desc.flags = kBoxFlags;
    desc.font = kFont;
    desc.size = fontPointSize;
    desc.colour = struck ? &kGrey : &kWhite;
    std::shared_ptr<hxIText> window = factory->textCreate(desc);
    if (!window) return;
    if (gui) gui->childAdopt(window);
    window->posSet(at.x, at.y);
    entries.push_back(std::make_unique<hxCGUITextBox>(std::move(window)));
}

void hxCGUITextBoxList::clear() {
    entries.clear();
}

bool hxCGUITextBoxList::Matches(const hxStr& shown, const hxStr& word) {
    const std::string text(shown.c_str());
    // Only the shown text loses its count: "Lamp (3)" matches "Lamp", but the word "Lamp (3)" does
    // not match it. Case counts.
    return text.substr(0, WordLength(text)) == word.c_str();
}

// The box stays owned by entries, so the pointer is good until clear().
hxCGUITextBox* hxCGUITextBoxList::boxFind(const hxStr& text) const {
    for (const std::unique_ptr<hxCGUITextBox>& box : entries)
        if (box->text && Matches(box->text->textGet(), text)) return box.get();
    return nullptr;
}

bool hxCGUITextBoxList::positionOf(const hxStr& text, hxPoint& point) const {
    const hxCGUITextBox* box = boxFind(text);
    if (box == nullptr) return false;
    const hxPoint topLeft = box->text->posGet();
    point = hxPoint(topLeft.x + box->text->widthGet() / 2, topLeft.y + box->text->heightGet() / 2);
    return true;
}

void hxCGUITextBoxList::colourSet(const hxCColour& colour, const hxStr& text) {
    if (hxCGUITextBox* box = boxFind(text)) box->text->colourSet(colour);
}
