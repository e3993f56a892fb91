#pragma once

// The screen fade "Fade" (child "fadeLogic" of the modal window that
// "scripts/fade.lua" makes): fades the picture to black or back and, at the
// end of a fade to black with a target, closes the open screens and runs the
// target.
//
// This is the part the level flow relies on; the ticks, the overlay and the
// closing sequence come with the fade's own screen work.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <memory>

class hxIImage;

class CFade : public hxCWindowQF {
    ZB_WINDOW_CLASS(CFade, hxCWindowQF)

public:
    // Fully black.
    static constexpr float kFullLevel = 256.0f;
    // The fade's tick.
    static constexpr int32_t kTickMs = 16;

    CFade() = default;

    // Starts a fade to black that ends with the target (may be empty).
    void Reset(const ZB50::TString& nextTarget);
    // Carries the target out at once, without fading.
    void CloseDown();

    // The Lua layout file to run when a fade to black ends.
    ZB50::TString target;
    std::shared_ptr<hxIImage> overlay;
    // 0 clear, 256 fully black.
    float level = 0.0f;
    // True fades from black to clear, false from clear to black.
    bool direction = true;
};
