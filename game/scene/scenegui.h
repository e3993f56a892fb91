#pragma once

// What the tutorial, the cursor and the scene objects ask of the
// hidden-object scene's GUI panel (the window "HiddenGUI"), which implements
// this. Looked up each time, so a scene without its panel just skips the step.

#include "helix/hxstr.h"

class hxCCursorManager;
namespace ZB50 {
class TWindow;
}

class hxISceneGui {
public:
    static constexpr const char* kWindowName = "HiddenGUI";

    virtual ~hxISceneGui() = default;
    // Opens the tutorial dialogue with the text.
    virtual void TutorialTextShow(const hxStr& text) = 0;
    // Closes the tutorial dialogue when it is open.
    virtual void CloseTutorialDialogue() = 0;
    // The panel's cursor manager; null before the scene asked for it.
    virtual hxCCursorManager* cursorManagerGet() = 0;

    // The window named "HiddenGUI" under the screen when it implements this;
    // null otherwise.
    static hxISceneGui* Find();
};

// The screen's descendant of that name at any depth, or null.
ZB50::TWindow* ScreenDescendantFind(const char* name);
