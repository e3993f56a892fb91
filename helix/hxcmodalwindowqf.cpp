/*
 * Passes default focus changes to the wrapped modal window; both wrappers share DefaultFocusSet,
 * which does nothing when there is no window.
 */
#include "helix/hxcmodalwindowqf.h"

#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"

using namespace ZB50;

namespace {

TModalWindow* RootScreen() {
    TWindowManager* manager = TWindowManager::GetInstance();
    return manager != nullptr ? manager->GetRootWindow() : nullptr;
}

void DefaultFocusSet(TModalWindow* modal, const std::shared_ptr<hxIWindowBase>& window) {
    if (modal != nullptr) modal->SetDefaultFocus(hxEngineWindowOf(window.get()));
}

} // namespace

hxCModalWindowQF::hxCModalWindowQF(TModalWindow* modal) : hxCWindowBaseQF(modal) {}

void hxCModalWindowQF::defaultFocusSet(std::shared_ptr<hxIWindowBase> window) {
    DefaultFocusSet(windowGet(), window);
}

// The root is looked up here once, so a screen built before the root exists has to be built anew
// to reach it.
hxCScreenQF::hxCScreenQF() : hxCWindowBaseQF(RootScreen()) {}

void hxCScreenQF::defaultFocusSet(std::shared_ptr<hxIWindowBase> window) {
    DefaultFocusSet(windowGet(), window);
}
