#pragma once

// What the renderer needs of a texture. The texture classes implement it: a surface
// texture owns a device texture, a proxy texture draws a rectangle of another
// texture, an animated texture shows its current frame.

#include <cstdint>
#include <memory>

// Only the renderer's side sees the device: the framework and the game use
// these headers without the port layer.
namespace port::gfx {
class Texture;
} // namespace port::gfx

namespace ZB50 {

// Where a texture lies inside its device texture: (u, v) maps to
// (u * uScale + uOffset, v * vScale + vOffset).
struct TTexCoordRect {
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float uScale = 1.0f;
    float vScale = 1.0f;
    bool rotated = false;
};

// Lock modes of TTextureHandle::Lock.
enum TLockMode : int {
    kLockWritePart = 0,
    kLockRead = 1,
    kLockWriteAll = 2,
};

class TTextureHandle {
public:
    virtual ~TTextureHandle() = default;

    // Size in pixels (loads the texture first when needed).
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;

    virtual bool IsLoaded() const { return true; }
    virtual void Load() {}
    // Kept in system memory only and never drawn.
    virtual bool IsSlow() const { return false; }

    // Surface textures own a device texture (null while it is not made, e.g. after a
    // device loss), allocated at a size that may exceed the logical one.
    virtual bool IsSurface() const { return false; }
    virtual std::shared_ptr<port::gfx::Texture> GetDeviceTexture() { return {}; }
    virtual int GetAllocatedWidth() { return GetWidth(); }
    virtual int GetAllocatedHeight() { return GetHeight(); }
    virtual bool IsRenderTarget() const { return false; }

    // Proxy textures: the texture whose pixels they draw.
    virtual bool IsProxy() const { return false; }
    virtual std::shared_ptr<TTextureHandle> GetProxyTarget() { return {}; }

    // Animated textures: the current frame, empty when there is none.
    virtual bool IsAnimated() const { return false; }
    virtual std::shared_ptr<TTextureHandle> GetCurrentFrame() { return {}; }

    // True when the texture is a sub-rectangle of a larger device texture.
    virtual bool GetTexCoordRect(TTexCoordRect& rect) {
        (void)rect;
        return false;
    }

    // Engine pixels (0xAARRGGBB words, rows top to bottom, pitch in pixels); the
    // renderer mutex is held while locked. False when refused or already locked.
    virtual bool Lock(std::uint32_t*& pixels, int& pitch, int mode) {
        (void)pixels, (void)pitch, (void)mode;
        return false;
    }
    virtual void Unlock() {}
};

using TTextureRef = std::shared_ptr<TTextureHandle>;

// The placeholder that stands for "no texture recorded yet" in state records; no
// request ever equals it.
const TTextureRef& PlaceholderTexture();

} // namespace ZB50
