#pragma once

// A modal window, and the root screen, which is one.

#include "helix/hxiwindowbase.h"

#include <memory>

class hxIModalWindow : public hxIWindowBase {
public:
    // The window that gets the focus when this modal window is on top; when
    // it is on top now, the focus moves there at once.
    virtual void defaultFocusSet(std::shared_ptr<hxIWindowBase> window) = 0;
};

class hxIScreen : public hxIModalWindow {};
