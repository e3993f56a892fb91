#pragma once

// A window's timer task as game code sees it. The wrapper owns neither the
// task nor the window; it watches the window, so once the window is gone
// (or for a window outside any modal window, which has no task) it answers
// an empty clock.

#include "engine/ui/animtask.h"
#include "engine/ui/window.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxianimtask.h"

class hxCAnimTaskQF : public hxIBaseComponentWrapper<ZB50::TAnimTask>, public hxIAnimTask {
public:
    // The timer task of the window (null: over nothing).
    explicit hxCAnimTaskQF(ZB50::TWindow* window);

    // The TClock behind the task's clock; empty on the engine time.
    std::shared_ptr<hxIClock> clockGet() override;

private:
    hxIBaseComponentWrapper<ZB50::TWindow> mWindow;
};
