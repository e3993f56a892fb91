/*
 * Opens an SDL window with an OpenGL context and ties the lifetime of both to one object. Create
 * works in a fixed order: video subsystem, attributes, window, context, then the settings that
 * need a current context.
 */
#include "port/gfx/gl/glcontext.h"

#include "port/os/leakcheck.h"

#include <SDL.h>

namespace port::gfx::gl {

// SDL keeps these values and applies them to windows and contexts created later, so a window that
// already exists is not changed.
void SetGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

std::unique_ptr<OffscreenContext> OffscreenContext::Create(int width, int height, std::string& error,
                                                           bool visible) {
    // Override priority lets the hint below win over a driver chosen through the environment.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // No display: fall back to the driver that needs none.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return nullptr;
        }
    }
    SetGlAttributes();
    // Owned from here on, so an early return below destroys whatever was already made.
    std::unique_ptr<OffscreenContext> c(new OffscreenContext);
    const Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    c->window_ =
        SDL_CreateWindow("gfx", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!c->window_) {
        error = std::string("SDL window: ") + SDL_GetError();
        return nullptr;
    }
    c->context_ = SDL_GL_CreateContext(c->window_);
    if (!c->context_) {
        error = std::string("OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_MakeCurrent(c->window_, c->context_);
    // Applies to the current context, so it has to follow SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(0);
    os::KeepGraphicsDriverLoaded();
    return c;
}

OffscreenContext::~OffscreenContext() {
    // The context goes before the window it was made for; both tests allow for a Create that
    // stopped halfway.
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    // SDL video stays up until the process ends: shutting it down unloads the GL
    // driver, whose still-referenced allocations leak checkers then report.
}

bool OffscreenContext::MakeCurrent() {
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

const char* OffscreenContext::VideoDriver() const {
    return SDL_GetCurrentVideoDriver();
}

} // namespace port::gfx::gl
