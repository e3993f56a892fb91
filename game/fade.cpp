#include "game/fade.h"

#include "helix/hxiimage.h"

void CFade::Reset(const ZB50::TString& nextTarget) {
    SetTimer(kTickMs, 1);
    level = 0.0f;
    direction = false;
    if (overlay) overlay->alphaSet(0.0f);
    target = nextTarget;
}

void CFade::CloseDown() {}
