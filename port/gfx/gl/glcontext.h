#pragma once
// An OpenGL context in a hidden SDL window, for tests and benchmarks. The game's
// window framework makes its own window and context; it should ask for the same
// attributes (SetGlAttributes) before creating its window.

#include <memory>
#include <string>

struct SDL_Window;

namespace port::gfx::gl {

// OpenGL 2.1 compatibility, double buffered, 8-bit RGBA, 24-bit depth, 8-bit stencil.
// Call after SDL's video subsystem is up and before the window is created.
void SetGlAttributes();

class OffscreenContext {
public:
    // Starts SDL video (the driver SDL picks, or "offscreen" when that fails), makes
    // a hidden window of the size (shown when visible is set) and makes its context
    // current. Null with the reason in error on failure. vsync is off. SDL video is
    // left initialised when the context goes, and the driver stays loaded.
    static std::unique_ptr<OffscreenContext> Create(int width, int height, std::string& error,
                                                    bool visible = false);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    // Makes the context current again on this thread, after another context
    // (the game's window framework, say) took its place or left none.
    bool MakeCurrent();

    SDL_Window* Window() const { return window_; }
    const char* VideoDriver() const;

private:
    OffscreenContext() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
};

} // namespace port::gfx::gl
