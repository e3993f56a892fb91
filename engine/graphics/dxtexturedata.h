#pragma once

// Texture storage on the port/gfx device: format choice, power-of-two and
// square sizes, pools and usages, conversion to and from the device format with
// a one-texel border, locks under the renderer's mutex, clears, copies and the
// restore after a device loss.

#include "engine/graphics/texturedata.h"
#include "port/gfx/device.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ZB50 {

// The process-wide formats for textures with alpha, opaque ones and render
// targets.
struct TTextureFormats {
    std::uint32_t alpha = port::gfx::format::kUnknown;
    std::uint32_t opaque = port::gfx::format::kUnknown;
    std::uint32_t renderTarget = port::gfx::format::kUnknown;
};

// Picks the first supported candidate for each use; true when all three exist.
// The device set-up calls it; a texture made before that picks on the
// renderer's device itself.
bool SelectTextureFormats(const port::gfx::Device& device);
// The same choice on an answer to "does the device take this format as a
// texture with this usage", for callers that only hold the device's answers.
using TTextureFormatCheck = std::function<bool(std::uint32_t usage, std::uint32_t format)>;
bool SelectTextureFormats(const TTextureFormatCheck& accepts);
const TTextureFormats& GetTextureFormats();

class TDxTextureData : public TTextureData {
public:
    TDxTextureData() = default;
    ~TDxTextureData() override;

    void ReleaseDeviceObjects() override;
    void Restore() override;
    bool Upload(int width, int height, const std::uint32_t* pixels) override;
    bool Create(int width, int height, bool clear) override;
    void CopyTo(int x, int y, const TRect* rect, TTexture* target) override;
    void Clear() override;
    bool Lock(std::uint32_t*& pixels, int& pitch, int mode) override;
    void Unlock() override;
    void PreLoad() override;
    std::shared_ptr<port::gfx::Texture> GetDeviceTexture() const override { return mTexture; }

    int GetLevelCount() const { return mLevelCount; }

private:
    std::shared_ptr<port::gfx::Texture> mTexture;
    int mLevelCount = 0;
    std::vector<std::uint32_t> mConversion; // handed out when the format is not A8R8G8B8
    bool mHasConversion = false;
    bool mReadOnly = false;
    int mLockWidth = 0, mLockHeight = 0;

    void KeepPaintedPixels();
};

// What the platform object's texture-data factory forwards to.
std::unique_ptr<TTextureData> CreateDxTextureData();

// Engine pixels to and from a device format (16, 24 or 32 bits per pixel).
// Rows of width pixels go into a level of levelWidth x levelHeight with a
// one-texel border right of and below a smaller image. False for a format the
// conversions do not know.
bool ConvertToDeviceFormat(std::uint32_t format, bool alpha, int width, int height,
                           const std::uint32_t* pixels, int levelWidth, int levelHeight, void* bits,
                           int pitchBytes);
bool ExtractSurface(std::uint32_t format, bool alpha, int width, int height, const void* bits, int pitchBytes,
                    std::uint32_t* out, int outPitch);

} // namespace ZB50
