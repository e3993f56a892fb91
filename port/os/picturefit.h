#pragma once
// Where the back buffer's picture sits on a window surface of another size: the
// whole picture scaled to fit, aspect kept, centred, black bars on the rest. Full
// screen covers the desktop while the game keeps drawing at its own size; the
// device presents through this rectangle and the framework maps the pointer back
// through it, so clicks land in picture pixels.
//
// The surface size of a window is read through GetDrawableSize, which tests can
// override: the off-screen video driver cannot go full screen.

struct SDL_Window;

namespace port::os {

class PictureFit {
public:
    PictureFit() = default;
    // A picture of pictureWidth x pictureHeight on a drawable of drawableWidth x drawableHeight.
    PictureFit(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight);

    // The picture's rectangle on the drawable, top-left origin.
    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // True when picture and drawable have the same size (nothing to scale or map).
    bool IsIdentity() const;

    // Drawable pixel to picture pixel. Points in a bar land outside the picture
    // (negative, or at least its size), so they hit nothing in it.
    void ToPicture(int drawableX, int drawableY, int& pictureX, int& pictureY) const;
    // Picture pixel to the drawable pixel under its centre.
    void ToDrawable(int pictureX, int pictureY, int& drawableX, int& drawableY) const;

private:
    int pictureWidth_ = 0, pictureHeight_ = 0;
    int drawableWidth_ = 0, drawableHeight_ = 0;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

// The window's surface size in pixels as it is, which in full screen may
// differ from what SDL reports (the override, when one is set).
void GetDrawableSize(SDL_Window* window, int& width, int& height);
// One question to the display a frame: the framework measures the surface as a
// frame starts (MeasureFrameSurface) and the device's present and back-buffer fit
// take that figure (FrameSurfaceSize) rather than asking again, which in full
// screen is a round trip each. Without a figure for that window it measures.
// Main thread only.
void MeasureFrameSurface(SDL_Window* window, int& width, int& height);
void FrameSurfaceSize(SDL_Window* window, int& width, int& height);
// Fakes a display of this size: GetDrawableSize answers it for every window and
// the framework takes it for the desktop. 0 x 0 removes it.
void SetDrawableSizeOverride(int width, int height);
bool HasDrawableSizeOverride();

} // namespace port::os
