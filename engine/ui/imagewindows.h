#pragma once

// Buttons show their states, and sliders their thumb, in image windows. The
// image window class installs its maker here; until one is installed a
// button keeps no state images and a slider's thumb is a plain window sized
// to its texture, so both still take input on their rectangles.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ZB50 {

class TTexture;
class TWindow;

// Image draw flags.
constexpr uint32_t kImageFlipH = 0x11;
constexpr uint32_t kImageFlipV = 0x12;

class TImageWindows {
public:
    virtual ~TImageWindows() = default;
    // A new image window as buttons and sliders want it (the option set).
    virtual TWindow* CreateImage() = 0;
    // Shows the texture at the scale; the window takes the texture's size
    // times the scale. An empty texture leaves the size alone.
    virtual void SetTexture(TWindow* image, const std::shared_ptr<TTexture>& texture, float scale) = 0;
    virtual void SetDrawFlags(TWindow* image, uint32_t flags) = 0;
    virtual void SetRotate(TWindow* image, bool rotate) = 0;

    // Not owned; null removes the maker.
    static void Install(TImageWindows* maker);
    static TImageWindows* Get();
};

// The texture of a name (TTexture::Get); empty for an empty or missing name.
std::shared_ptr<TTexture> GetWidgetTexture(const TString& name);
// A copy of a texture's pixels (32-bit, blue, green, red, alpha in memory,
// row after row) through a read lock; false when it is missing or unreadable.
bool CopyTexturePixels(const TString& name, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

} // namespace ZB50
