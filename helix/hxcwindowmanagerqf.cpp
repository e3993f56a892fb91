/*
 * Forwards game code's window requests to the engine's window manager. Wrapped windows are first
 * turned into engine windows with hxEngineWindowOf, and engine results go back in new wrappers.
 * The engine manager is looked up on each use and may be absent; requests then do nothing or
 * answer false.
 */
#include "helix/hxcwindowmanagerqf.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/modalwindow.h"
#include "engine/ui/window.h"
#include "engine/ui/windowmanager.h"
#include "helix/hxcmodalwindowqf.h"
#include "helix/hxcscriptqf.h"
#include "helix/hxiwindowbase.h"
#include "helix/hxnew.h"

using namespace ZB50;

namespace {

// May be null, so callers check it. The pointer is not kept between calls.
TWindowManager* Manager() {
    return TWindowManager::GetInstance();
}

} // namespace

// Made on the first call and shared by later ones. The caller does not own it and must not delete
// it.
hxIWindowManager* hxWindowManagerGet() {
    static hxCWindowManagerQF manager;
    return &manager;
}

// Goes through two engine objects, manager and UI script, either of which may be missing. Null is
// then handed to the script wrapper.
std::shared_ptr<hxIScript> hxCWindowManagerQF::scriptGet() {
    TWindowManager* manager = Manager();
    TUiScript* script = manager != nullptr ? manager->GetScript() : nullptr;
    return hxNewShared<hxCScriptQF>(script != nullptr ? script->GetLuaScript() : nullptr);
}

void hxCWindowManagerQF::messageHandlerAdd(hxIMessageHandler& handler) {
    TWindowManager* manager = Manager();
    TMessageHandler* engine = handler.engineHandlerGet();
    if (manager != nullptr && engine != nullptr) manager->AddMessageHandler(engine);
}

// True only when the engine manager itself reports the removal; a handler without an engine part
// gives false.
bool hxCWindowManagerQF::messageHandlerRemove(hxIMessageHandler& handler) {
    TWindowManager* manager = Manager();
    TMessageHandler* engine = handler.engineHandlerGet();
    return manager != nullptr && engine != nullptr && manager->RemoveMessageHandler(engine);
}

void hxCWindowManagerQF::eventListenerAdd(const std::shared_ptr<hxIWindowBase>& window) {
    TWindowManager* manager = Manager();
    TWindow* engine = hxEngineWindowOf(window.get());
    if (manager != nullptr && engine != nullptr) manager->AddEventListener(engine);
}

void hxCWindowManagerQF::eventListenerRemove(const std::shared_ptr<hxIWindowBase>& window) {
    TWindowManager* manager = Manager();
    TWindow* engine = hxEngineWindowOf(window.get());
    if (manager != nullptr && engine != nullptr) manager->RemoveEventListener(engine);
}

// With no manager or no top modal window, the wrapper is made over null.
std::shared_ptr<hxIModalWindow> hxCWindowManagerQF::topModalGet() {
    TWindowManager* manager = Manager();
    return hxNewShared<hxCModalWindowQF>(manager != nullptr ? manager->GetTopModal() : nullptr);
}

// The window's kind is checked before the push. A plain window, or none, is logged and the stack
// stays unchanged; the log shows the window's name, or "none" without an engine window.
void hxCWindowManagerQF::modalPush(std::shared_ptr<hxIWindowBase> window) {
    TWindowManager* manager = Manager();
    if (manager == nullptr) return;
    TWindow* engine = hxEngineWindowOf(window.get());
    TModalWindow* modal = KindCast<TModalWindow>(engine);
    if (modal == nullptr) {
        // The stack holds modal windows only; an empty level would end the game.
        LogLine(FormatTyped("ERROR: modalPush refuses a window that is no modal window [%s]",
                            engine != nullptr ? engine->GetName() : TString("none")));
        return;
    }
    manager->PushModal(modal);
}

void hxCWindowManagerQF::modalPop(const hxStr& name) {
    if (TWindowManager* manager = Manager()) manager->DoPopModal(name);
}

void hxCWindowManagerQF::invalidate() {
    if (TWindowManager* manager = Manager()) manager->Invalidate();
}

void hxCWindowManagerQF::windowDestroy(std::shared_ptr<hxIWindowBase> window) {
    TWindowManager* manager = Manager();
    TWindow* engine = hxEngineWindowOf(window.get());
    if (manager != nullptr && engine != nullptr) manager->SafeDestroyWindow(engine);
}

std::shared_ptr<hxIScreen> hxCWindowManagerQF::screenGet() {
    return hxNewShared<hxCScreenQF>();
}

// Unlike the listener calls, this does not require an engine window: a null one is passed on, and
// the engine decides the result. Only a missing manager gives false here. luaStringRun works the
// same way.
bool hxCWindowManagerQF::scriptFileRun(std::shared_ptr<hxIWindowBase> window, hxStr fileName) {
    TWindowManager* manager = Manager();
    return manager != nullptr && manager->RunScriptFile(hxEngineWindowOf(window.get()), fileName);
}

bool hxCWindowManagerQF::luaStringRun(std::shared_ptr<hxIWindowBase> window, hxStr text) {
    TWindowManager* manager = Manager();
    return manager != nullptr && manager->DoLuaString(hxEngineWindowOf(window.get()), text);
}
