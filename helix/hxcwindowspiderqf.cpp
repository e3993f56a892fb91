#include "helix/hxcwindowspiderqf.h"

#include "helix/hxcwindowqf.h"

bool hxCWindowSpiderQF::Visit(ZB50::TWindow* window) {
    // A view on the stack: the visitor must not keep it past the call.
    hxCWindowQF view(window);
    return windowVisit(view);
}
