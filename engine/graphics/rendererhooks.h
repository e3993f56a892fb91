#pragma once

// The renderer's links to services built elsewhere: the platform object (clock,
// view-port scale, letterbox offset, display info, DirectX-error hook) and the
// window manager's root window.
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
};

TRendererHooks& RendererHooks();

// Helpers over the hooks with their neutral answers.
std::uint32_t RendererTime();
bool RendererViewportScale(float& scale);
TPoint RendererLetterboxOffset();

} // namespace ZB50
