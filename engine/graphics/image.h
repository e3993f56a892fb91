#pragma once

// The window that shows one texture ("Bitmap" in layout scripts, the picture
// of buttons and sliders): sized to the texture times a scale, drawn at its
// top-left corner with an opacity, optional flips and an optional quarter
// turn, and opaque exactly when the texture covers it fully.

#include "engine/graphics/texture.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/window.h"

#include <cstdint>
#include <functional>

namespace ZB50 {

class TWindowStyle;

// drawFlags for the style's "hflip" and "vflip" (kImageFlipH, kImageFlipV,
// shared with buttons): the flip plus mirroring inside the image's own extent.
static_assert(kImageFlipH == (kDrawFlipH | kDrawFlipInPlace) &&
              kImageFlipV == (kDrawFlipV | kDrawFlipInPlace));
// A quarter turn, in radians.
constexpr float kImageQuarterTurn = 1.5707964f;

// The display's size in pixels, which "autoscale" fills (the platform's
// display info); false when unknown.
using TImageDisplaySource = std::function<bool(int& width, int& height)>;
// The platform installs it at start-up; empty: unknown (no autoscale).
void SetImageDisplaySource(TImageDisplaySource source);
bool GetImageDisplaySize(int& width, int& height);

class TImage : public TWindow {
public:
    // marked: sets the window's kWindowMarked bit (every creator here does).
    explicit TImage(bool marked);
    ~TImage() override;

    // The "Bitmap" window class's creator; its address is the class id.
    static TWindow* Create();
    ZB_CREATABLE_CLASS_IDENTITY(TImage, TWindow)
    void Init(TWindowStyle* style) override;
    void Draw() override;

    // Sizes the window to the texture times the scale (turned when rotated).
    void SetTexture(const TTexturePtr& texture, float scale = 1.0f);
    const TTexturePtr& GetTexture() const { return texture; }
    float GetScale() const { return scale; }
    void SetDrawFlags(int32_t flags);
    int32_t GetDrawFlags() const { return drawFlags; }
    // Opaque only at exactly 1.0 over a texture without alpha.
    void SetAlpha(float alpha);
    float GetAlpha() const { return alpha; }
    void SetRotate(bool rotated);
    bool IsRotated() const { return rotated; }

private:
    void Resize();

    TTexturePtr texture;
    float scale = 1.0f;
    float alpha = 1.0f;
    int32_t drawFlags = 0;
    bool rotated = false;
};

// Makes buttons and sliders show their images in TImage windows.
void InstallImageWindows();

// The texture name with the image style's load options: "?alpha," for alpha,
// "mipmap," for mipmaps (after "?" when alpha did not open the options).
TString ImageTextureName(const TString& image, bool alpha, bool mipmap);
// The "autoscale" factor for a texture on a display: the height ratio when it
// is above 1.0, else the width ratio (a zero texture side gives 1.0).
float ImageAutoScale(int textureWidth, int textureHeight, int displayWidth, int displayHeight);

} // namespace ZB50
