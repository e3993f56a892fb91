#include "port/os/picturefit.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
// Last: the window system's headers define short macro names.
#include <EGL/egl.h>
#include <GL/glx.h>

namespace port::os {
namespace {

std::atomic<int> gOverrideWidth{0}, gOverrideHeight{0};
// The surface measured as the current frame started, and its window's id (0: none).
std::atomic<std::uint32_t> gFrameWindowId{0};
std::atomic<int> gFrameWidth{0}, gFrameHeight{0};

// Rounds a / b to the nearest integer for a > 0, b > 0.
int RoundedQuotient(std::int64_t a, std::int64_t b) {
    return int((2 * a + b) / (2 * b));
}

// Floor of a / b for b > 0 (pointer positions in a bar can be negative).
int FloorQuotient(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return int(a % b != 0 && a < 0 ? q - 1 : q);
}

// The size of the GL surface current on this thread as the display system
// knows it; false without one.
bool CurrentSurfaceSize(int& width, int& height) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE) {
        EGLint w = 0, h = 0;
        if (eglQuerySurface(display, surface, EGL_WIDTH, &w) != EGL_TRUE ||
            eglQuerySurface(display, surface, EGL_HEIGHT, &h) != EGL_TRUE)
            return false;
        width = w;
        height = h;
        return w > 0 && h > 0;
    }
    const GLXDrawable drawable = glXGetCurrentDrawable();
    Display* x = glXGetCurrentDisplay();
    if (drawable == 0 || x == nullptr) return false;
    unsigned w = 0, h = 0;
    glXQueryDrawable(x, drawable, GLX_WIDTH, &w);
    glXQueryDrawable(x, drawable, GLX_HEIGHT, &h);
    width = int(w);
    height = int(h);
    return w > 0 && h > 0;
}

} // namespace

PictureFit::PictureFit(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight)
    : pictureWidth_(pictureWidth), pictureHeight_(pictureHeight), drawableWidth_(drawableWidth),
      drawableHeight_(drawableHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) {
        width_ = pictureWidth_ = std::max(0, pictureWidth);
        height_ = pictureHeight_ = std::max(0, pictureHeight);
        drawableWidth_ = width_;
        drawableHeight_ = height_;
        return;
    }
    // Integer comparison of the two aspects, so equal aspects never get a one-pixel bar.
    if (std::int64_t(drawableWidth) * pictureHeight <= std::int64_t(drawableHeight) * pictureWidth) {
        width_ = drawableWidth;
        height_ = std::max(1, RoundedQuotient(std::int64_t(pictureHeight) * drawableWidth, pictureWidth));
    } else {
        height_ = drawableHeight;
        width_ = std::max(1, RoundedQuotient(std::int64_t(pictureWidth) * drawableHeight, pictureHeight));
    }
    x_ = (drawableWidth - width_) / 2;
    y_ = (drawableHeight - height_) / 2;
}

bool PictureFit::IsIdentity() const {
    return pictureWidth_ == drawableWidth_ && pictureHeight_ == drawableHeight_;
}

void PictureFit::ToPicture(int drawableX, int drawableY, int& pictureX, int& pictureY) const {
    if (IsIdentity() || width_ <= 0 || height_ <= 0) {
        pictureX = drawableX;
        pictureY = drawableY;
        return;
    }
    // The picture pixel under the drawable pixel's centre.
    pictureX =
        FloorQuotient((2 * std::int64_t(drawableX - x_) + 1) * pictureWidth_, 2 * std::int64_t(width_));
    pictureY =
        FloorQuotient((2 * std::int64_t(drawableY - y_) + 1) * pictureHeight_, 2 * std::int64_t(height_));
}

void PictureFit::ToDrawable(int pictureX, int pictureY, int& drawableX, int& drawableY) const {
    if (IsIdentity() || pictureWidth_ <= 0 || pictureHeight_ <= 0) {
        drawableX = pictureX;
        drawableY = pictureY;
        return;
    }
    // The drawable pixel under the picture pixel's centre.
    drawableX =
        x_ + FloorQuotient((2 * std::int64_t(pictureX) + 1) * width_, 2 * std::int64_t(pictureWidth_));
    drawableY =
        y_ + FloorQuotient((2 * std::int64_t(pictureY) + 1) * height_, 2 * std::int64_t(pictureHeight_));
}

void GetDrawableSize(SDL_Window* window, int& width, int& height) {
    const int w = gOverrideWidth, h = gOverrideHeight;
    if (w > 0 && h > 0) {
        width = w;
        height = h;
        return;
    }
    width = height = 0;
    if (window == nullptr) return;
    // In full screen SDL answers the display's size whether or not the window
    // grew to it (without a window manager it keeps its size), so the surface
    // itself is asked; it costs a round trip to the display, so only there.
    const bool fullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    if (fullScreen && SDL_GL_GetCurrentWindow() == window && CurrentSurfaceSize(width, height)) return;
    SDL_GL_GetDrawableSize(window, &width, &height);
}

void MeasureFrameSurface(SDL_Window* window, int& width, int& height) {
    GetDrawableSize(window, width, height);
    // Window ids are never reused, so a figure cannot outlive its window's meaning.
    gFrameWindowId = window != nullptr ? SDL_GetWindowID(window) : 0;
    gFrameWidth = width;
    gFrameHeight = height;
}

void FrameSurfaceSize(SDL_Window* window, int& width, int& height) {
    if (window != nullptr && gFrameWindowId != 0 && SDL_GetWindowID(window) == gFrameWindowId) {
        width = gFrameWidth;
        height = gFrameHeight;
        return;
    }
    GetDrawableSize(window, width, height);
}

void SetDrawableSizeOverride(int width, int height) {
    gFrameWindowId = 0; // measured before the fake display
    const bool set = width > 0 && height > 0;
    gOverrideWidth = set ? width : 0;
    gOverrideHeight = set ? height : 0;
}

bool HasDrawableSizeOverride() {
    return gOverrideWidth > 0 && gOverrideHeight > 0;
}

} // namespace port::os
