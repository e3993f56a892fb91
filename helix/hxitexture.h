#pragma once

// A texture: size, name, pixel access.

#include "helix/hxstr.h"

#include <cstdint>
#include <memory>

namespace ZB50 {
class TTexture;
}

class hxITexture {
public:
    virtual int32_t heightGet() = 0;
    virtual int32_t widthGet() = 0;
    // The asset name.
    virtual hxStr nameGet() = 0;
    // The address of the held engine texture pointer.
    virtual void* implGet() = 0;
    virtual void unlockTex() = 0;
    // 32-bit ARGB pixels until unlockTex; false when the texture is already
    // locked or cannot be locked.
    virtual bool lockTex(uint32_t** pixels, uint32_t* pitch) = 0;
    // Fills the texture from width times height 4-byte pixels R, G, B, A.
    virtual void createFromABGRData(const uint8_t* data) = 0;
    // The held engine texture (may be empty).
    virtual std::shared_ptr<ZB50::TTexture> engineTextureGet() const = 0;
    virtual ~hxITexture() = default;
};
