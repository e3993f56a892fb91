#pragma once

// The screen fade "Fade" (child "fadeLogic" of the modal window "fadeDialog"
// that "scripts/fade.lua" makes): fades the picture, and with it the sound, to
// black or back. A fade to black that ends with a target closes the open
// screens, runs the target into a new modal window and records it as the
// player's current level.

#include "engine/platform/tstring.h"
#include "engine/ui/windowclass.h"
#include "helix/hxcwindowqf.h"

#include <cstdint>
#include <memory>

class hxIImage;

class CFade : public hxCWindowQF {
    ZB_WINDOW_CLASS(CFade, hxCWindowQF)

public:
    // Fully black.
    static constexpr float kFullLevel = 256.0f;
    // The fade's tick.
    static constexpr int32_t kTickMs = 16;
    // A full fade lasts this long at the 16 ms tick.
    static constexpr float kFadeMs = 450.0f;
    static constexpr float kStep = kFullLevel * static_cast<float>(kTickMs) / kFadeMs;
    // The modal window the fade lives in, popped when a fade ends.
    static constexpr const char* kModalName = "fadeDialog";
    // The target that ends the game: it records no level and pushes nothing.
    static constexpr const char* kOutroScript = "scripts/outro.lua";

    // Builds the black overlay.
    CFade();
    ~CFade() override;

    // Starts a fade to black that ends with the target (may be empty).
    void Reset(const ZB50::TString& nextTarget);
    // A fade to black without a target.
    virtual void Restart();
    // Carries the target out at once: closes the screens above the menu,
    // runs the target and records it.
    void CloseDown();

    bool timerHandle() override;
    void drawHandle() override;

    // The Lua layout file to run when a fade to black ends; a "-" and what
    // follows it only name the new window.
    ZB50::TString target;
    std::shared_ptr<hxIImage> overlay;
    // 0 clear, 256 fully black.
    float level = 0.0f;
    // True fades from black to clear, false from clear to black.
    bool direction = true;
};
