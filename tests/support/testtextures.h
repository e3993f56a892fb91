#pragma once
// Small textures for the renderer tests: surface textures over a device texture,
// proxies of a page, animated and slow textures. The real texture classes come
// with the texture code; these implement only what the renderer asks.

#include "engine/graphics/texturehandle.h"
#include "engine/platform/log.h"
#include "port/gfx/device.h"
#include "tests/support/logcapture.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace ZB50::testing {

using test::LogCapture;

class SurfaceTexture : public TTextureHandle {
public:
    // A8R8G8B8 of w x h; render targets live in the default pool. allocW/allocH
    // stand for padded allocations.
    static std::shared_ptr<SurfaceTexture> Make(port::gfx::Device& device, int w, int h,
                                                bool renderTarget = false, int allocW = 0, int allocH = 0) {
        using namespace port::gfx;
        auto t = std::make_shared<SurfaceTexture>();
        t->width = w;
        t->height = h;
        // Zero means no padding. Make(device, 5, 3, false, 8, 4) reports a size of 5 x 3 over a
        // device texture of 8 x 4.
        t->allocW = allocW ? allocW : w;
        t->allocH = allocH ? allocH : h;
        t->renderTarget = renderTarget;
        device.CreateTexture(t->allocW, t->allocH, 1, renderTarget ? usage::kRenderTarget : 0,
                             format::kA8R8G8B8, renderTarget ? pool::kDefault : pool::kManaged, t->texture);
        return t;
    }
    // Fills the whole allocation, padding included, so sampling past the visible part meets the
    // same colour. A failed lock leaves the texture unchanged.
    void FillWith(std::uint32_t color) {
        std::uint32_t* p = nullptr;
        int pitch = 0;
        if (!Lock(p, pitch, kLockWriteAll)) return;
        for (int y = 0; y < allocH; ++y)
            for (int x = 0; x < allocW; ++x)
                p[y * pitch + x] = color;
        Unlock();
    }
    std::uint32_t Pixel(int x, int y) {
        std::uint32_t* p = nullptr;
        int pitch = 0;
        // A failed lock shows as this marker colour. The coordinates are not checked against the
        // allocation.
        if (!Lock(p, pitch, kLockRead)) return 0xDEADBEEF;
        // The value is copied out before Unlock, after which the locked pointer must no longer be
        // used.
        const std::uint32_t v = p[y * pitch + x];
        Unlock();
        return v;
    }

    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    bool IsLoaded() const override { return loaded; }
    // Loading is only a flag: a test clears loaded to pose as an unloaded texture, and this call
    // sets it at once.
    void Load() override { loaded = true; }
    bool IsSlow() const override { return slow; }
    bool IsSurface() const override { return true; }
    std::shared_ptr<port::gfx::Texture> GetDeviceTexture() override { return texture; }
    int GetAllocatedWidth() override { return allocW; }
    int GetAllocatedHeight() override { return allocH; }
    bool IsRenderTarget() const override { return renderTarget; }
    bool Lock(std::uint32_t*& pixels, int& pitch, int mode) override {
        // One lock at a time: a second is refused until Unlock, as is any lock without a device
        // texture.
        if (!texture || locked) return false;
        port::gfx::LockedRect lr;
        if (port::gfx::Failed(texture->LockRect(0, lr, mode == kLockRead ? port::gfx::lock::kReadOnly : 0)))
            return false;
        pixels = static_cast<std::uint32_t*>(lr.bits);
        // The device gives the pitch in bytes, callers index by 32-bit pixels: 256 bytes become
        // 64.
        pitch = lr.pitch / 4;
        locked = true;
        return true;
    }
    void Unlock() override {
        // An Unlock without a lock does nothing, so the device sees matched pairs.
        if (!locked) return;
        texture->UnlockRect(0);
        locked = false;
    }

    std::shared_ptr<port::gfx::Texture> texture;
    int width = 0, height = 0, allocW = 0, allocH = 0;
    bool renderTarget = false, loaded = true, slow = false, locked = false;
};

// A rectangle of a page (an atlas entry).
class ProxyTexture : public TTextureHandle {
public:
    // The parameter hides the member of the same name, so the move empties the parameter. Size and
    // rectangle are stored independently; neither is worked out from the other or from the page.
    ProxyTexture(std::shared_ptr<TTextureHandle> page, TTexCoordRect rect, int w, int h)
        : page(std::move(page)), rect(rect), width(w), height(h) {}
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    bool IsProxy() const override { return true; }
    std::shared_ptr<TTextureHandle> GetProxyTarget() override { return page; }
    bool GetTexCoordRect(TTexCoordRect& out) override {
        out = rect;
        return true;
    }
    std::shared_ptr<TTextureHandle> page;
    TTexCoordRect rect;
    int width, height;
};

// Reports 1 x 1 whatever the frame's size. The test picks the current frame by assigning it, and
// until then GetCurrentFrame returns null.
class AnimatedTexture : public TTextureHandle {
public:
    int GetWidth() override { return 1; }
    int GetHeight() override { return 1; }
    bool IsAnimated() const override { return true; }
    std::shared_ptr<TTextureHandle> GetCurrentFrame() override { return frame; }
    std::shared_ptr<TTextureHandle> frame;
};

} // namespace ZB50::testing
