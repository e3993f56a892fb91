#pragma once

// The renderer's links to services built elsewhere: the platform object (clock,
// view-port scale, letterbox offset, display info, DirectX-error hook), the window
// manager's root window, and the font code that writes the statistics overlay.
// Each link is optional; an unset one answers the neutral value noted beside it.

#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <functional>

namespace ZB50 {

struct TRendererHooks {
    std::function<std::uint32_t()> getTimer;            // engine time in ms; unset: 0
    std::function<bool(float& scale)> getViewportScale; // true while embedded; unset: false
    std::function<void(float scale)> setViewportScale;
    std::function<TPoint()> getLetterboxOffset;                     // unset: (0, 0)
    std::function<bool()> isDisplayMultisampled;                    // unset: false
    std::function<bool(int& width, int& height)> getRootWindowSize; // unset: false
    std::function<TPoint()> getCursorPosition;                      // client pixels; unset: (0, 0)
    std::function<void()> onDxError;                                // out of video memory
    // Writes the overlay's rich text (with "<br>" and "<tab pos='N'>") at a position:
    // 512 x 512 box, default font, size 16, white.
    std::function<void(const TString& text, float x, float y)> drawOverlayText;
};

TRendererHooks& RendererHooks();

// Helpers over the hooks with their neutral answers.
std::uint32_t RendererTime();
bool RendererViewportScale(float& scale);
TPoint RendererLetterboxOffset();

} // namespace ZB50
