#pragma once

// Modal windows as game code sees them, and the root screen, which is one.
// Neither wrapper owns its window.

#include "engine/ui/modalwindow.h"
#include "helix/hxcwindowbaseqf.h"
#include "helix/hximodalwindow.h"

class hxCModalWindowQF : public hxCWindowBaseQF<hxIModalWindow, ZB50::TModalWindow> {
public:
    // Null: a wrapper over nothing.
    explicit hxCModalWindowQF(ZB50::TModalWindow* modal);

    void defaultFocusSet(std::shared_ptr<hxIWindowBase> window) override;
};

class hxCScreenQF : public hxCWindowBaseQF<hxIScreen, ZB50::TModalWindow> {
public:
    // Over the window manager's root screen as it is now; over nothing when
    // there is no window manager or no root screen yet.
    hxCScreenQF();

    void defaultFocusSet(std::shared_ptr<hxIWindowBase> window) override;
};
