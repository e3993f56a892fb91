/*
 * Holds the one set of platform links, made at first use, and wraps three of them so that callers
 * get a neutral answer while a link is unset.
 */
#include "engine/graphics/rendererhooks.h"

namespace ZB50 {

TRendererHooks& RendererHooks() {
    static TRendererHooks hooks;
    return hooks;
}

std::uint32_t RendererTime() {
    auto& h = RendererHooks();
    return h.getTimer ? h.getTimer() : 0u;
}

bool RendererViewportScale(float& scale) {
    auto& h = RendererHooks();
    scale = 1.0f;
    return h.getViewportScale ? h.getViewportScale(scale) : false;
}

TPoint RendererLetterboxOffset() {
    auto& h = RendererHooks();
    return h.getLetterboxOffset ? h.getLetterboxOffset() : TPoint();
}

} // namespace ZB50
