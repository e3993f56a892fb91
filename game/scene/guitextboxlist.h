#pragma once

// The item list of a hidden-object scene: a grid of words in the bottom
// panel, one engine text window per entry, adopted by the GUI window. Found
// entries are grey; a collection level shows one wide text instead. The
// scene asks where a word stands (the found flyer goes there) and recolours
// a word while its object fades.

#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>
#include <vector>

class hxIText;
class hxIWindowBase;

// One word: its text window. Deleting the box takes the window out of its
// parent and destroys it after the current event.
struct hxCGUITextBox {
    explicit hxCGUITextBox(std::shared_ptr<hxIText> text) : text(std::move(text)) {}
    ~hxCGUITextBox();
    hxCGUITextBox(const hxCGUITextBox&) = delete;
    hxCGUITextBox& operator=(const hxCGUITextBox&) = delete;

    std::shared_ptr<hxIText> text;
};

class hxCGUITextBoxList {
public:
    static constexpr int32_t kBoxHeight = 90;
    static constexpr int32_t kBoxFlags = 1;
    static constexpr int32_t kRowHeight = 20;
    static constexpr int32_t kSingleTextWidth = 750;
    static constexpr int32_t kSingleTextDrop = 8;
    static constexpr char kFont[] = "fonts/HOGList.mvec";

    hxCGUITextBoxList(const hxPoint& origin, int32_t cellWidth, int32_t stride);
    virtual ~hxCGUITextBoxList();
    hxCGUITextBoxList(const hxCGUITextBoxList&) = delete;
    hxCGUITextBoxList& operator=(const hxCGUITextBoxList&) = delete;

    // Appends the word of entry index in its grid cell; struck words are grey.
    void entrySet(const hxStr& text, const std::shared_ptr<hxIWindowBase>& gui, int32_t index,
                  int32_t fontPointSize, bool struck);
    // Appends one wide text under the origin (collection levels).
    void singleTextSet(const hxStr& text, const std::shared_ptr<hxIWindowBase>& gui, int32_t fontPointSize);
    void clear();
    // The centre of the first box showing the text; false (point untouched)
    // when none does.
    bool positionOf(const hxStr& text, hxPoint& point) const;
    void colourSet(const hxCColour& colour, const hxStr& text);

    // Whether a box's text stands for the word: a trailing count " (N)" is
    // not part of the word.
    static bool Matches(const hxStr& shown, const hxStr& word);
    // The grid place of entry index.
    hxPoint cellGet(int32_t index) const;

    hxPoint origin;
    int32_t cellWidth;
    int32_t stride;
    std::vector<std::unique_ptr<hxCGUITextBox>> entries;

private:
    void boxAdd(const hxStr& text, const std::shared_ptr<hxIWindowBase>& gui, int32_t width,
                int32_t fontPointSize, bool struck, const hxPoint& at);
    hxCGUITextBox* boxFind(const hxStr& text) const;
};
