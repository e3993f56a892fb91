#pragma once

// A modal-window product over an engine modal window, which it does not own:
// the window manager's modal stack does once it is pushed.

#include "engine/ui/modalwindow.h"
#include "helix/hxcwindowhasa.h"
#include "helix/hximodalwindow.h"

class hxCModalWindowQF : public hxCWindowHasA<ZB50::TModalWindow, hxIModalWindow> {
public:
    explicit hxCModalWindowQF(ZB50::TModalWindow* window) : hxCWindowHasA(window) {}

    void defaultFocusSet(std::shared_ptr<hxIWindowBase> window) override;
};
