#pragma once

// The window manager as game code sees it: the script, the modal stack, the
// root screen, message handlers, mouse listeners and deferred destruction.

#include "helix/hxstr.h"

#include <memory>

namespace ZB50 {
class TMessageHandler;
}

class hxIModalWindow;
class hxIScreen;
class hxIScript;
class hxIWindowBase;

// A message handler to register with the window manager: it hands out the
// engine handler that does the work.
class hxIMessageHandler {
public:
    virtual ZB50::TMessageHandler* engineHandlerGet() = 0;
    virtual ~hxIMessageHandler() = default;
};

class hxIWindowManager {
public:
    // The script that runs the user interface.
    virtual std::shared_ptr<hxIScript> scriptGet() = 0;
    virtual void messageHandlerAdd(hxIMessageHandler& handler) = 0;
    // True when it was registered.
    virtual bool messageHandlerRemove(hxIMessageHandler& handler) = 0;
    // The window receives every mouse event wherever the pointer is.
    virtual void eventListenerAdd(const std::shared_ptr<hxIWindowBase>& window) = 0;
    virtual void eventListenerRemove(const std::shared_ptr<hxIWindowBase>& window) = 0;
    // The root screen when no modal window is pushed.
    virtual std::shared_ptr<hxIModalWindow> topModalGet() = 0;
    virtual void modalPush(std::shared_ptr<hxIWindowBase> window) = 0;
    // Pops modal windows down to and including the one whose name or id
    // text matches; nothing when none does.
    virtual void modalPop(const hxStr& name) = 0;
    // The next frame redraws.
    virtual void invalidate() = 0;
    // Destroyed after the current event.
    virtual void windowDestroy(std::shared_ptr<hxIWindowBase> window) = 0;
    virtual std::shared_ptr<hxIScreen> screenGet() = 0;
    // Runs the Lua file (text) with the window as the current parent of the
    // windows it creates.
    virtual bool scriptFileRun(std::shared_ptr<hxIWindowBase> window, hxStr fileName) = 0;
    virtual bool luaStringRun(std::shared_ptr<hxIWindowBase> window, hxStr text) = 0;
    virtual ~hxIWindowManager() = default;
};
