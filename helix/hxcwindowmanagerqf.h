#pragma once

// The window manager for game code: every operation goes to the engine's
// window manager instance. Stateless, so any number of these behave alike.

#include "helix/hxiwindowmanager.h"

class hxCWindowManagerQF : public hxIWindowManager {
public:
    std::shared_ptr<hxIScript> scriptGet() override;
    void messageHandlerAdd(hxIMessageHandler& handler) override;
    bool messageHandlerRemove(hxIMessageHandler& handler) override;
    void eventListenerAdd(const std::shared_ptr<hxIWindowBase>& window) override;
    void eventListenerRemove(const std::shared_ptr<hxIWindowBase>& window) override;
    std::shared_ptr<hxIModalWindow> topModalGet() override;
    void modalPush(std::shared_ptr<hxIWindowBase> window) override;
    void modalPop(const hxStr& name) override;
    void invalidate() override;
    void windowDestroy(std::shared_ptr<hxIWindowBase> window) override;
    std::shared_ptr<hxIScreen> screenGet() override;
    bool scriptFileRun(std::shared_ptr<hxIWindowBase> window, hxStr fileName) override;
    bool luaStringRun(std::shared_ptr<hxIWindowBase> window, hxStr text) override;
};
