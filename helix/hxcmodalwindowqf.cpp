#include "helix/hxcmodalwindowqf.h"

using namespace ZB50;

void hxCModalWindowQF::defaultFocusSet(std::shared_ptr<hxIWindowBase> window) {
    if (TModalWindow* modal = wrappedGet())
        modal->SetDefaultFocus(window ? window->engineWindowGet() : nullptr);
}
