#pragma once

// The storage behind a surface texture: what its load decided (names, sizes,
// flags, texture-coordinate extents, kept pixels) and the device texture. The
// base only holds the record and runs the image load; TDxTextureData
// (dxtexturedata.h) owns the texture on the port/gfx device.

#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <vector>

// Only the renderer's side sees the device: the framework and the game use
// these headers without the port layer.
namespace port::gfx {
class Texture;
} // namespace port::gfx

namespace ZB50 {

class TMutex;
class TTexture;

// TTextureData::flags bits.
enum TTextureFlags : std::uint8_t {
    kTexPadded = 0x01, // the image is smaller than the allocated texture
    kTexRenderTarget = 0x02,
    kTexAlpha = 0x04,
    kTexAlphaFromFile = 0x08, // alpha follows what the file has
    kTexMipmap = 0x10,
    kTexSlow = 0x20, // system memory only, never drawn
    kTexDynamic = 0x40,
    kTexKeepSurface = 0x80, // pixels kept for restoring after a device loss
};

// TTextureData::flags2 bits.
enum TTextureFlags2 : std::uint8_t {
    kTexBlank = 0x01, // made, not loaded from a file
    kTexLocked = 0x02,
    kTexNoRotate = 0x04, // may not be turned when packed into an atlas
};

class TTextureData {
public:
    TTextureData() = default;
    virtual ~TTextureData() = default;
    TTextureData(const TTextureData&) = delete;
    TTextureData& operator=(const TTextureData&) = delete;

    // Drops the device objects; sizes, flags and kept pixels stay.
    virtual void ReleaseDeviceObjects() {}
    // Re-creates blank and keep-surface storage after a device loss, with the
    // pixels they had.
    virtual void Restore() {}
    // Engine pixels (0xAARRGGBB, rows of width pixels) into level 0.
    virtual bool Upload(int width, int height, const std::uint32_t* pixels) {
        (void)width, (void)height, (void)pixels;
        return false;
    }
    // Device storage for a width x height image (rounded up as the device needs).
    virtual bool Create(int width, int height, bool clear) {
        (void)width, (void)height, (void)clear;
        return false;
    }
    // Pixels of rect (the whole image when null) to (x, y) of target.
    virtual void CopyTo(int x, int y, const TRect* rect, TTexture* target) {
        (void)x, (void)y, (void)rect, (void)target;
    }
    // Zeroes the image area.
    virtual void Clear() {}
    virtual bool Lock(std::uint32_t*& pixels, int& pitch, int mode) {
        (void)pixels, (void)pitch, (void)mode;
        return false;
    }
    virtual void Unlock() {}
    virtual void PreLoad() {}
    // Refused on this platform (logged).
    virtual bool LoadPvr(const TString& fileName, const TString& maskName);
    // The device texture; null while there is none.
    virtual std::shared_ptr<port::gfx::Texture> GetDeviceTexture() const { return {}; }

    // The image load with its name options and mask (imagefile.cpp).
    bool LoadImage(const TString& fileName, const TString& maskName);
    // The bytes the last LoadImage's readers judged their files to need (the
    // files they accepted), with the pixels kept: what the load may hold.
    std::uint64_t loadPrice = 0;

    TString fileName; // with its options; empty for a blank texture
    TString maskName;
    std::int32_t width = 0, height = 0;
    std::int32_t allocatedWidth = 0, allocatedHeight = 0;
    std::vector<std::uint32_t> keptPixels; // with kTexKeepSurface; a blank's only while the device is lost
    float uOffset = 0.0f, vOffset = 0.0f;
    float uExtent = 1.0f, vExtent = 1.0f;
    std::uint8_t flags = 0;
    std::uint8_t flags2 = 0;
};

// Holds the renderer's mutex for a scope when a renderer exists (device work
// never overlaps a frame); does nothing without one.
class TRendererMutexHold {
public:
    TRendererMutexHold();
    ~TRendererMutexHold();
    TRendererMutexHold(const TRendererMutexHold&) = delete;
    TRendererMutexHold& operator=(const TRendererMutexHold&) = delete;

private:
    TMutex* mMutex = nullptr;
};

// The storage a surface texture gets: a TDxTextureData unless a creator is
// installed (tests and tools may install their own; null puts the default back).
using TTextureDataCreator = std::unique_ptr<TTextureData> (*)();
void SetTextureDataCreator(TTextureDataCreator creator);
std::unique_ptr<TTextureData> CreateTextureData();

} // namespace ZB50
