/*
 * Shows a texture as a window and plugs that window into the ui layer. Init reads the style, loads
 * the texture and hands it to SetTexture, which sizes the window through Resize; Draw later paints
 * with the stored scale, alpha, flags and turn. InstallImageWindows registers a maker through
 * which other ui code creates and changes these windows. The display size comes from a callback,
 * and without one autoscale leaves the scale at 1.
 */
#include "engine/graphics/image.h"

#include "engine/graphics/renderer.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/screen.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <utility>

namespace ZB50 {

namespace {

TImageDisplaySource& DisplaySource() {
    static TImageDisplaySource source;
    return source;
}

void Invalidate() {
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

int32_t Rounded(float value) {
    return static_cast<int32_t>(value + 0.5f);
}

// Buttons and sliders reach image windows through the ui layer's seam.
class TImageWindowMaker : public TImageWindows {
public:
    TWindow* CreateImage() override { return new TImage(true); }
    void SetTexture(TWindow* image, const std::shared_ptr<TTexture>& texture, float scale) override {
        // A null pointer or a window of another class fails the cast, and the call does nothing.
        if (auto* window = dynamic_cast<TImage*>(image)) window->SetTexture(texture, scale);
    }
    void SetDrawFlags(TWindow* image, uint32_t flags) override {
        if (auto* window = dynamic_cast<TImage*>(image)) window->SetDrawFlags(static_cast<int32_t>(flags));
    }
    void SetRotate(TWindow* image, bool rotate) override {
        if (auto* window = dynamic_cast<TImage*>(image)) window->SetRotate(rotate);
    }
};

} // namespace

void InstallImageWindows() {
    // Static because Install is given its address, which has to stay valid after this function
    // returns.
    static TImageWindowMaker maker;
    TImageWindows::Install(&maker);
}

void SetImageDisplaySource(TImageDisplaySource source) {
    DisplaySource() = std::move(source);
}

bool GetImageDisplaySize(int& width, int& height) {
    // The root window may be smaller than the display (a dialog's own screen):
    // without the platform's answer the size is unknown.
    return DisplaySource() && DisplaySource()(width, height);
}

// For an image named a, both options give a?alpha,mipmap, and mipmap alone gives a?mipmap, with
// the closing comma kept.
TString ImageTextureName(const TString& image, bool alpha, bool mipmap) {
    TString name = image;
    if (alpha) name += TString("?alpha,");
    if (mipmap) {
        if (!alpha) name += TString("?");
        name += TString("mipmap,");
    }
    return name;
}

// An 800x600 texture on a 1600x900 display gets 900 / 600 = 1.5. A 1600x1200 one on 800x450 has a
// height ratio of 0.375, so the width ratio, 0.5, is used.
float ImageAutoScale(int textureWidth, int textureHeight, int displayWidth, int displayHeight) {
    const float rx = textureWidth != 0 ? float(displayWidth) / float(textureWidth) : 1.0f;
    const float ry = textureHeight != 0 ? float(displayHeight) / float(textureHeight) : 1.0f;
    return ry > 1.0f ? ry : rx;
}

TImage::TImage(bool marked) {
    if (marked) SetFlagsDirect(GetFlags() | kWindowMarked);
    SetFlagsDirect(GetFlags() | kWindowOpaque);
}

TImage::~TImage() = default;

TWindow* TImage::Create() {
    return new TImage(true);
}

// A 100x50 texture at scale 1.5 gives 150x75, or 75x150 when turned. Without a texture the old
// size stays.
void TImage::Resize() {
    if (!texture) return;
    const int32_t w = Rounded(float(texture->GetWidth()) * scale);
    const int32_t h = Rounded(float(texture->GetHeight()) * scale);
    if (rotated)
        SetSize(h, w);
    else
        SetSize(w, h);
}

void TImage::SetTexture(const TTexturePtr& newTexture, float newScale) {
    texture = newTexture;
    scale = newScale;
    Resize();
    Invalidate();
}

void TImage::SetDrawFlags(int32_t flags) {
    drawFlags = flags;
    Invalidate();
}

void TImage::SetAlpha(float newAlpha) {
    alpha = newAlpha;
    const bool opaque = alpha == 1.0f && texture && !texture->HasAlpha();
    SetFlags(opaque ? GetFlags() | kWindowOpaque : GetFlags() & ~kWindowOpaque);
    Invalidate();
}

void TImage::SetRotate(bool turn) {
    if (turn == rotated) return;
    rotated = turn;
    Resize();
    Invalidate();
}

void TImage::Init(TWindowStyle* style) {
    TWindowStyle empty;
    TWindowStyle& s = style != nullptr ? *style : empty;
    const TString image = s.GetString("image", TString());
    const TString mask = s.GetString("mask", TString());
    float newScale = static_cast<float>(s.GetNumber("scale", 1.0));
    const bool withAlpha = s.GetBool("alpha", false);
    const bool mipmap = s.GetBool("mipmap", false);
    if (s.GetBool("hflip", false)) drawFlags |= kImageFlipH;
    if (s.GetBool("vflip", false)) drawFlags |= kImageFlipV;
    // Set directly, since SetTexture below resizes with the turn already known.
    if (s.GetBool("rotate", false)) rotated = true;
    const bool autoScale = s.GetBool("autoscale", false);

    if (withAlpha) SetFlags(GetFlags() & ~kWindowOpaque);
    const TString name = ImageTextureName(image, withAlpha, mipmap);
    TTexturePtr loaded;
    // Tests image and not name, which holds option text even when image is empty.
    if (!image.IsEmpty() && !mask.IsEmpty()) {
        loaded = TTexture::Get(name, mask);
    } else if (!image.IsEmpty()) {
        loaded = TTexture::Get(name);
        if (loaded && loaded->HasAlpha()) SetFlags(GetFlags() & ~kWindowOpaque);
    }
    // A style scale other than 1 wins over autoscale.
    if (loaded && newScale == 1.0f && autoScale) {
        int width = 0, height = 0;
        if (GetImageDisplaySize(width, height))
            newScale = ImageAutoScale(loaded->GetWidth(), loaded->GetHeight(), width, height);
    }
    SetTexture(loaded, newScale);
    TWindow::Init(style);
}

void TImage::Draw() {
    if (!texture) return;
    TRenderer* renderer = TRenderer::GetInstance();
    const bool began = renderer->Begin2d();
    TDrawSpec spec = MakeDrawSpec(0.0f, 0.0f, alpha, scale, 0);
    // Anchored at the origin (0, 0): the texture's top-left lies on the window's.
    spec.flags |= drawFlags | kDrawOrigin;
    // The turn swings the picture about its anchor, so the anchor moves to the bottom-left corner,
    // (0, 50) for a 100x50 texture. At scale 1 the picture then fills the 50x100 window that
    // Resize set.
    if (rotated) {
        spec.origin = TVec2(0.0f, static_cast<float>(texture->GetHeight()));
        spec.matrix.Rotate(kImageQuarterTurn);
    }
    texture->Draw(spec);
    if (began) renderer->End2d();
}

} // namespace ZB50
